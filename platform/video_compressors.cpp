// The video compressor table and its one shipped compressor, Motion JPEG through
// libjpeg-turbo.
#include "plat/video_compressors.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

namespace plat {

namespace {

// ---- Motion JPEG -------------------------------------------------------------------------

constexpr int32_t kMotionJpegMaxSide = 65500;  // the library's own limit on a side

// Accepts uncompressed 24-bit frames with sides from 1 to kMotionJpegMaxSide. A negative biHeight
// marks a top-down frame and is measured by its absolute value, so -480 passes like 480.
// MotionJpegCompress repeats this test, so CompressRows can rely on these bounds.
intptr_t MotionJpegQuery(const BITMAPINFOHEADER& in)
{
    const int32_t height = in.biHeight < 0 ? -in.biHeight : in.biHeight;
    if (in.biSize < sizeof(BITMAPINFOHEADER) || in.biCompression != BI_RGB || in.biBitCount != 24 ||
        in.biPlanes != 1 || in.biWidth < 1 || in.biWidth > kMotionJpegMaxSide || height < 1 ||
        height > kMotionJpegMaxSide)
        return ICERR_BADFORMAT;
    return ICERR_OK;
}

// The error manager with the jump back into CompressRows.
struct JumpingErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces the library's default error exit, which would end the process. It must not return.
// info->err points at manager, the first member of JumpingErrors, so the cast reaches the jump
// buffer behind it.
[[noreturn]] void JumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JumpingErrors*>(info->err)->jump, 1);
}

// Runs the whole compression of one frame. Every local here is plain data, so the jump
// back from the library's error exit skips no destructor; the output block is the
// library's (malloc) and is handed to the caller through *outBytes.
int CompressRows(const BITMAPINFOHEADER* in, const uint8_t* bits, int quality, unsigned char** outBytes,
                 unsigned long* outSize)
{
    jpeg_compress_struct info;
    JumpingErrors errors;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    *outBytes = nullptr;
    *outSize = 0;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(*outBytes);
        *outBytes = nullptr;
        return -1;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, outBytes, outSize);
    const int32_t height = in->biHeight < 0 ? -in->biHeight : in->biHeight;
    info.image_width = static_cast<JDIMENSION>(in->biWidth);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;  // the frame's bytes are blue, green, red
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and gives (15 + 3) &
    // ~3 = 16, while a width of 4 stays at 12.
    const size_t pitch = (static_cast<size_t>(in->biWidth) * 3 + 3) & ~size_t{3};
    while (info.next_scanline < info.image_height) {
        // The picture's top row first: in a bottom-up frame that is the last row.
        const size_t row = in->biHeight < 0 ? info.next_scanline : static_cast<size_t>(height) - 1 - info.next_scanline;
        // In a bottom-up frame of height 4, scanline 0 reads row 3 and scanline 3 reads row 0. The
        // cast only fits the library's non-const parameter; the pixels are read, not written.
        JSAMPROW line = const_cast<JSAMPROW>(bits + row * pitch);
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return 0;
}

intptr_t MotionJpegCompress(const BITMAPINFOHEADER& in, const void* bits, uint32_t quality, std::vector<uint8_t>& out,
                            bool& key)
{
    if (MotionJpegQuery(in) != ICERR_OK || bits == nullptr)
        return ICERR_BADFORMAT;
    // 0..10000 onto the library's 1..100.
    int q = static_cast<int>((quality > 10000 ? 10000 : quality) / 100);
    // A quality of 7500 gives 75, but values below 100 divide to 0 and are raised to 1.
    if (q < 1)
        q = 1;
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    if (CompressRows(&in, static_cast<const uint8_t*>(bits), q, &bytes, &size) != 0)
        return ICERR_ERROR;
    intptr_t result = ICERR_OK;
    try {
        out.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        // The exception becomes a code here so that the free below still runs.
        result = ICERR_MEMORY;
    }
    std::free(bytes);
    // Each JPEG frame decodes without its neighbours, so it is a key frame.
    key = true;
    return result;
}

VideoCompressor MotionJpeg()
{
    VideoCompressor c;
    c.fccHandler = kHandlerMotionJpeg;
    c.flags = VIDCF_QUALITY;
    c.name = u"MJPG";
    c.description = u"Motion JPEG";
    c.query = MotionJpegQuery;
    c.defaultQuality = 7500;
    c.compress = MotionJpegCompress;
    return c;
}

// ---- The table ---------------------------------------------------------------------------

constexpr size_t kShipped = 1;

// Built on first use. Adding an entry can move the others in memory, so references into the table
// must not be kept across a change.
std::vector<VideoCompressor>& Table()
{
    static std::vector<VideoCompressor> table{MotionJpeg()};
    return table;
}

// Copies at most capacity - 1 characters, so 16 keeps 15. A null source gives an empty string. The
// capacity must be at least 1, as the terminator is written regardless.
void CopyName(char16_t* to, size_t capacity, const char16_t* from)
{
    size_t i = 0;
    for (; from != nullptr && from[i] != 0 && i + 1 < capacity; ++i)
        to[i] = from[i];
    to[i] = 0;
}

ICINFO InfoOf(const VideoCompressor& c)
{
    ICINFO info;
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof(ICINFO);
    info.fccType = c.fccType;
    info.fccHandler = c.fccHandler;
    info.dwFlags = c.flags;
    info.dwVersion = 1;
    info.dwVersionICM = 0x0104;
    CopyName(info.szName, 16, c.name);
    CopyName(info.szDescription, 128, c.description);
    return info;
}

}  // namespace

// An open handle holds its own copy of the table entry, so later changes to the table do not reach
// it.
struct ICInstance {
    VideoCompressor compressor;
    uint32_t mode = 0;
};

// The index counts only entries that match fccType, and 0 matches every type. With types A, B, A
// in the table, asking for A with index 1 gives the third entry.
bool ICInfo(uint32_t fccType, uint32_t index, ICINFO* out)
{
    if (out == nullptr)
        return false;
    uint32_t seen = 0;
    for (const VideoCompressor& c : Table()) {
        if (fccType != 0 && c.fccType != fccType)
            continue;
        if (seen++ == index) {
            *out = InfoOf(c);
            return true;
        }
    }
    return false;
}

HIC ICOpen(uint32_t fccType, uint32_t fccHandler, uint32_t mode)
{
    for (const VideoCompressor& c : Table()) {
        if ((fccType != 0 && c.fccType != fccType) || c.fccHandler != fccHandler)
            continue;
        // An entry that is listed but does not open ends the search; later entries with the same
        // handler are not tried.
        if (!c.opens)
            return nullptr;
        return new (std::nothrow) ICInstance{c, mode};
    }
    return nullptr;
}

// Copies as much as the caller's size allows and returns that byte count, so a shorter structure
// gets a prefix and is not overrun. A null handle or pointer gives 0.
intptr_t ICGetInfo(HIC hic, ICINFO* out, uint32_t size)
{
    if (hic == nullptr || out == nullptr)
        return 0;
    const ICINFO info = InfoOf(hic->compressor);
    const uint32_t n = size < sizeof info ? size : static_cast<uint32_t>(sizeof info);
    std::memcpy(out, &info, n);
    return static_cast<intptr_t>(n);
}

intptr_t ICSendMessage(HIC hic, uint32_t message, uintptr_t p1, uintptr_t p2)
{
    (void)p2;
    if (hic == nullptr)
        return ICERR_BADPARAM;
    const VideoCompressor& c = hic->compressor;
    switch (message) {
    case ICM_COMPRESS_QUERY:
        if (p1 == 0)
            return ICERR_BADPARAM;
        return c.query != nullptr ? c.query(*reinterpret_cast<const BITMAPINFOHEADER*>(p1)) : ICERR_UNSUPPORTED;
    case ICM_GETDEFAULTQUALITY:
        if ((c.flags & VIDCF_QUALITY) == 0)
            return ICERR_UNSUPPORTED;
        if (p1 == 0)
            return ICERR_BADPARAM;
        *reinterpret_cast<uint32_t*>(p1) = c.defaultQuality;
        return ICERR_OK;
    default: return ICERR_UNSUPPORTED;
    }
}

intptr_t ICClose(HIC hic)
{
    if (hic == nullptr)
        return ICERR_BADPARAM;
    delete hic;
    return ICERR_OK;
}

intptr_t ICCompressFrame(HIC hic, const BITMAPINFOHEADER& input, const void* bits, uint32_t quality,
                         std::vector<uint8_t>& out, bool& key)
{
    if (hic == nullptr || hic->mode != ICMODE_COMPRESS)
        return ICERR_BADPARAM;
    if (hic->compressor.compress == nullptr)
        return ICERR_UNSUPPORTED;
    // Cleared first so that the caller gets false when the compressor fails before setting it.
    key = false;
    return hic->compressor.compress(input, bits, quality, out, key);
}

// Width, height and the sign of the height come from the input, while the compression becomes the
// handler code. biSizeImage is 0 because the byte count differs from frame to frame.
BITMAPINFOHEADER ICCompressedFormat(HIC hic, const BITMAPINFOHEADER& input)
{
    BITMAPINFOHEADER format = input;
    format.biSize = sizeof(BITMAPINFOHEADER);
    format.biCompression = hic != nullptr ? hic->compressor.fccHandler : input.biCompression;
    format.biSizeImage = 0;
    format.biClrUsed = 0;
    format.biClrImportant = 0;
    return format;
}

namespace test {

void AddVideoCompressor(const VideoCompressor& compressor) { Table().push_back(compressor); }

// Cuts the table back to its first kShipped entries, so that constant must equal the number Table
// starts with.
void RemoveVideoCompressors() { Table().resize(kShipped); }

}  // namespace test

}  // namespace plat
