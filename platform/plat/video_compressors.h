// The video compressor manager: a table of installed frame compressors that callers list,
// open (to query or to compress), ask about a frame format and close. The table ships one
// compressor, Motion JPEG ('MJPG', every frame a key frame, through libjpeg-turbo); tests
// install fakes beside it.
//
// Formats are BITMAPINFOHEADERs (plat/bitmap.h); a frame's pixels are its rows in the
// header's order (bottom-up for a positive height), each padded to 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "plat/bitmap.h"

namespace plat {

// Four-character codes, the first character in the low byte (as they lie in a file).
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
constexpr uint32_t ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');
constexpr uint32_t kHandlerMotionJpeg = MakeFourCC('M', 'J', 'P', 'G');

// ICINFO::dwFlags.
constexpr uint32_t VIDCF_QUALITY = 0x0001;  // the compressor honours a quality
constexpr uint32_t VIDCF_TEMPORAL = 0x0004;  // frames depend on earlier ones

// ICOpen modes.
constexpr uint32_t ICMODE_COMPRESS = 1;
constexpr uint32_t ICMODE_QUERY = 4;

// Messages (ICSendMessage). ICM_COMPRESS_QUERY: p1 the input BITMAPINFOHEADER*, p2 null
// (any output) -> ICERR_OK when the compressor takes that input. ICM_GETDEFAULTQUALITY:
// p1 a uint32_t* receiving the quality (0..10000) -> ICERR_OK.
constexpr uint32_t ICM_COMPRESS_QUERY = 0x4006;
constexpr uint32_t ICM_GETDEFAULTQUALITY = 0x501E;

constexpr intptr_t ICERR_OK = 0;
constexpr intptr_t ICERR_UNSUPPORTED = -1;
constexpr intptr_t ICERR_BADFORMAT = -2;
constexpr intptr_t ICERR_MEMORY = -3;
constexpr intptr_t ICERR_BADPARAM = -6;
constexpr intptr_t ICERR_ERROR = -100;

// 568 bytes; names are 16-bit wide strings ending in 0.
struct ICINFO {
    uint32_t dwSize;
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwFlags;
    uint32_t dwVersion;
    uint32_t dwVersionICM;
    char16_t szName[16];
    char16_t szDescription[128];
    char16_t szDriver[128];
};
static_assert(sizeof(ICINFO) == 568);

struct ICInstance;
using HIC = ICInstance*;

// Compressor `index` (from 0) of the type (0: any): fills out's size, type, handler and
// flags. false past the last one.
[[nodiscard]] bool ICInfo(uint32_t fccType, uint32_t index, ICINFO* out);
// An instance of the compressor with that handler (the type 0 matches any), or null when
// there is none or it does not open. ICClose frees it.
[[nodiscard]] HIC ICOpen(uint32_t fccType, uint32_t fccHandler, uint32_t mode);
// Copies up to `size` bytes of the compressor's ICINFO; answers the bytes copied (0 for a
// null instance or record).
intptr_t ICGetInfo(HIC hic, ICINFO* out, uint32_t size);
// ICERR_UNSUPPORTED for messages the compressor does not answer.
intptr_t ICSendMessage(HIC hic, uint32_t message, uintptr_t p1, uintptr_t p2);
// ICERR_OK; a null instance is ICERR_BADPARAM.
intptr_t ICClose(HIC hic);

// Compresses one frame of the `input` format with the quality (0..10000), replacing `out`
// with the compressed bytes; `key` says whether the result stands alone. The instance
// must be open in ICMODE_COMPRESS. ICERR_OK, or an error with `out` unspecified.
intptr_t ICCompressFrame(HIC hic, const BITMAPINFOHEADER& input, const void* bits, uint32_t quality,
                         std::vector<uint8_t>& out, bool& key);
// The format of compressed frames for that input (size, width, height, planes, bits and
// the handler as compression).
[[nodiscard]] BITMAPINFOHEADER ICCompressedFormat(HIC hic, const BITMAPINFOHEADER& input);

// A compressor of the table. Null members: answers ICERR_UNSUPPORTED (query and compress)
// or none (default quality).
struct VideoCompressor {
    uint32_t fccType = ICTYPE_VIDEO;
    uint32_t fccHandler = 0;
    uint32_t flags = 0;
    const char16_t* name = u"";
    const char16_t* description = u"";
    bool opens = true;  // false: ICOpen answers null
    intptr_t (*query)(const BITMAPINFOHEADER& input) = nullptr;
    uint32_t defaultQuality = 0;  // answered when flags hold VIDCF_QUALITY
    intptr_t (*compress)(const BITMAPINFOHEADER& input, const void* bits, uint32_t quality,
                         std::vector<uint8_t>& out, bool& key) = nullptr;
};

namespace test {
// Appends a compressor to the table (after those there); RemoveVideoCompressors takes out
// every one that was added, leaving the shipped ones.
void AddVideoCompressor(const VideoCompressor& compressor);
void RemoveVideoCompressors();
}  // namespace test

}  // namespace plat
