// AVI files, written: a file holds at most one video stream, whose frames are written
// one after another, stored as they come or compressed on the way by a video compressor
// (plat/video_compressors.h).
//
// Layout (all values little-endian; every chunk padded to an even size):
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'               main header (56 bytes)
//       LIST 'strl'          for the stream:
//         'strh'             stream header (56 bytes)
//         'strf'             the frames' BITMAPINFOHEADER
//         'JUNK' / 'indx'    room kept for the stream's super index, filled in when the
//                            file grew past one segment
//       LIST 'odml'
//         'dmlh'             the frame count of the whole file (248 bytes)
//     LIST 'movi'            frame chunks '00db' (stored) or '00dc' (compressed), and an
//                            'ix00' index when the file goes on
//     'idx1'                 the frames of this first segment, with the writer's key flags
//   RIFF 'AVIX'              further segments, when the first would pass the segment limit
//     LIST 'movi'            frame chunks and the segment's 'ix00'
// The headers and every size are written in place when the file is released. A segment
// is closed before a chunk would take it past the limit (1 GiB; tests lower it), so all
// offsets inside a segment fit 32 bits.
//
// Counted references, as the interface they stand in for: a stream holds its file, a
// compressed stream holds the stream it feeds. The file is finished and closed when its
// last reference goes.
#pragma once

#include <cstdint>

namespace plat {

// Results: 0, or an error code (negative as int32_t).
constexpr int32_t AVIERR_OK = 0;
constexpr int32_t MakeAviError(int32_t code) { return static_cast<int32_t>(0x80044000u | static_cast<uint32_t>(code)); }
constexpr int32_t AVIERR_UNSUPPORTED = MakeAviError(101);
constexpr int32_t AVIERR_BADFORMAT = MakeAviError(102);
constexpr int32_t AVIERR_MEMORY = MakeAviError(103);
constexpr int32_t AVIERR_BADPARAM = MakeAviError(106);
constexpr int32_t AVIERR_BADSIZE = MakeAviError(107);
constexpr int32_t AVIERR_FILEWRITE = MakeAviError(110);
constexpr int32_t AVIERR_FILEOPEN = MakeAviError(111);
constexpr int32_t AVIERR_COMPRESSOR = MakeAviError(112);
constexpr int32_t AVIERR_NOCOMPRESSOR = MakeAviError(113);
constexpr int32_t AVIERR_READONLY = MakeAviError(114);

// AVIFileOpen modes.
constexpr uint32_t OF_READ = 0x0000;
constexpr uint32_t OF_WRITE = 0x0001;
constexpr uint32_t OF_CREATE = 0x1000;

// Sample flags (AVIStreamWrite, the 'idx1' entries).
constexpr uint32_t AVIIF_KEYFRAME = 0x10;
// AVICOMPRESSOPTIONS::dwFlags.
constexpr uint32_t AVICOMPRESSF_KEYFRAMES = 0x04;
constexpr uint32_t AVICOMPRESSF_VALID = 0x08;

constexpr uint32_t streamtypeVIDEO = 0x73646976;  // 'vids'

struct AVIRECT {
    int32_t left, top, right, bottom;
};

struct AVISTREAMINFOA {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwFlags;
    uint32_t dwCaps;
    uint16_t wPriority;
    uint16_t wLanguage;
    uint32_t dwScale;  // frames per second = dwRate / dwScale
    uint32_t dwRate;
    uint32_t dwStart;
    uint32_t dwLength;
    uint32_t dwInitialFrames;
    uint32_t dwSuggestedBufferSize;
    uint32_t dwQuality;
    uint32_t dwSampleSize;
    AVIRECT rcFrame;
    uint32_t dwEditCount;
    uint32_t dwFormatChangeCount;
    char szName[64];
};

struct AVICOMPRESSOPTIONS {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t dwKeyFrameEvery;  // with AVICOMPRESSF_KEYFRAMES: a key frame at least this often
    uint32_t dwQuality;        // 0..10000
    uint32_t dwBytesPerSecond;
    uint32_t dwFlags;
    void* lpFormat;
    uint32_t cbFormat;
    void* lpParms;
    uint32_t cbParms;
    uint32_t dwInterleaveEvery;
};

struct AviFile;
struct AviStream;
using PAVIFILE = AviFile*;
using PAVISTREAM = AviStream*;

// Nothing to set up; kept as the pair callers bracket their use with.
void AVIFileInit();
void AVIFileExit();

// Opens `path` (a host path). OF_WRITE | OF_CREATE starts a new version of the file: it is
// written beside the file and put in its place only when the last release finishes it
// whole (plat/file_layer.h FileReplacement), so nothing shows under the name before, an
// existing file stays as it was until then, and a killed run's leftover is removed by the
// next export to that name (so are earlier builds' "~<name>-export<n>.<extension>" once
// nothing has written them for a minute and no process has them open). It answers
// AVIERR_FILEOPEN, errno set, when the new version
// cannot be made. An existing file that
// may not be written, or any other mode, opens read-only: streams cannot be made in it
// (AVIERR_READONLY) and it is left as it is. `handler` must be null.
[[nodiscard]] int32_t AVIFileOpen(PAVIFILE* out, const char* path, uint32_t mode, const void* handler);
// The file's one video stream, from the header given (type, handler, scale, rate,
// suggested buffer size and frame rectangle are kept). AVIERR_READONLY, AVIERR_MEMORY,
// AVIERR_UNSUPPORTED for a second stream or a type other than video.
[[nodiscard]] int32_t AVIFileCreateStream(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFOA* info);
// A stream that compresses what is written to it with the options' compressor before
// handing it to `source`. AVIERR_NOCOMPRESSOR when none has the handler,
// AVIERR_MEMORY.
[[nodiscard]] int32_t AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                              const void* handlerClass);
// The frames' format, a BITMAPINFOHEADER (with its colour table), before the first
// frame. A compressed stream checks that its compressor takes it (AVIERR_BADFORMAT).
[[nodiscard]] int32_t AVIStreamSetFormat(PAVISTREAM stream, int32_t position, const void* format, int32_t size);
// One sample at `start` (the next one; -1 also means the next), `bytes` of it. A stored
// stream's samples must hold the format's image size. Flags as given (a compressed
// stream adds AVIIF_KEYFRAME to frames its compressor made key frames).
// AVIERR_FILEWRITE when the file refused the bytes.
[[nodiscard]] int32_t AVIStreamWrite(PAVISTREAM stream, int32_t start, int32_t samples, const void* buffer,
                                     int32_t bytes, uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten);
// Drop one reference; answer the references left.
uint32_t AVIStreamRelease(PAVISTREAM stream);
// Drop the caller's reference to the file. While streams hold it: the references left.
// The last one finishes the file (headers, indexes, sizes) and puts it in the target's
// place: 0, or AVIERR_FILEWRITE when a write, the sync or the rename failed (the target is
// then as it was; errno says why).
int32_t AVIFileRelease(PAVIFILE file);
// The new version is dropped when the last reference goes: the target stays as it was.
void AVIFileDiscard(PAVIFILE file);
// The system's error number (errno) of the file's first failed write or of its
// finishing; 0 when none failed.
[[nodiscard]] int AVIFileError(PAVIFILE file);

namespace test {
// Bytes a RIFF segment may hold before the file goes on in the next one (0: the default,
// 1 GiB).
void SetAviSegmentLimit(uint64_t bytes);
}  // namespace test

}  // namespace plat
