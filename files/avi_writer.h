// AVI movies: the output file object, the movie writer that renders each viewpoint of the
// walk into a frame and writes it (stored as 24-bit pictures, or through a video
// compressor), and the routines over the installed compressors that the export options
// list.
#pragma once

#include <cstdint>

#include "document/walk_window.h"
#include "framework/v_file_stream.h"
#include "plat/avi.h"
#include "plat/bitmap.h"
#include "plat/video_compressors.h"

class V_Array;
class V_Offscreen;

// The messages, shown with Alert.
inline constexpr const char* kAviOpenMessage = "An error occurred while opening the file.";
inline constexpr const char* kAviRateMessage = "Frame rate must be greater than zero";
inline constexpr const char* kAviMemoryCompressingMessage =
    "There is not enough memory available.  Try again without compression.";
inline constexpr const char* kAviMemoryMessage = "There is not enough memory available.";
inline constexpr const char* kAviReadOnlyMessage = "This file is read-only; you cannot write to it.";
inline constexpr const char* kAviUnexpectedMessage = "An unexpected error!  Perhaps you should quit and restart?";
inline constexpr const char* kAviInterrogateMessage =
    "Could not interrogate the video driver.  Perhaps you should try a different video mode";

// The file an AVI export writes. No bytes go through the stream operations: the writer
// uses the AVI handle that Open makes and Close finishes.
// Use: NewObject<V_AviFile>(), Init, Open(1), the export, Close, Destroy.
class V_AviFile : public V_FileStream {
public:
    // V_FileStream::Init with these values; status 0.
    int32_t Init(int32_t dialogKind, uint32_t fileType, uint32_t creator, std::string_view filter,
                 std::string_view title);
    // Mode 1 starts a new version of the file (folder + name + "." + extension), written
    // beside it until Close; any other mode opens it read-only. A failure shows
    // kAviOpenMessage with the system's reason and sets the status to -1.
    // Answers the status.
    int32_t Open(int32_t mode);
    // Finishes the file and puts it in the target's place (when the status is 0, the
    // status becomes what finishing answered; SystemError then says why it failed).
    // Answers the status.
    int32_t Close();
    // Closes without putting anything in the target's place (a cancelled or failed
    // export): the target stays as it was. Answers the status.
    int32_t Discard();
    // Closes first when still open.
    void Destroy() override;

    [[nodiscard]] plat::PAVIFILE Handle() const { return handle; }
    [[nodiscard]] int32_t Status() const { return status; }

protected:
    int32_t status = 0;
    plat::PAVIFILE handle = nullptr;
};

// The movie writer (see V_MovieWriter for the calling order and the status rule). Frames
// are the walk pane drawn into an offscreen at the screen's depth and fetched at 24 bits.
class V_AviWriter : public V_MovieWriter {
public:
    // `file` must be a V_AviFile that opened; otherwise the status is -1. Frame rate,
    // compressor handler and quality (outside 0..10000: 5000) from the options; a rate
    // of 0 or less shows kAviRateMessage and sets the status to -1.
    [[nodiscard]] int32_t Init(V_PrefTransfer* options, V_Stream* file) override;
    // Disposes the offscreen, releases the streams and frees the writer.
    void Destroy() override;
    // The offscreen and the frame buffer (header and one 24-bit image) for the bounds;
    // when either cannot be had, or a frame would pass 2^31 bytes, kAviMemoryMessage and
    // status -1. The depth is not used.
    [[nodiscard]] int32_t Begin(const plat::Rect& rect, int32_t depth, int32_t frames) override;
    // Draws viewpoint 0, makes the stream and writes the frame, then each later viewpoint
    // through WriteFrame, until the count is done, a step fails or the user cancels; the
    // streams are released at the end.
    [[nodiscard]] int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer) override;
    // Writes the frame in the offscreen as the next sample, a key frame every 7th
    // (0, 7, 14, ...). A frame whose pixels cannot be fetched is not written.
    [[nodiscard]] int32_t WriteFrame(V_Port* port) override;
    // Disposes the offscreen and frees the frame buffer; answers the status.
    [[nodiscard]] int32_t End() override;

    // The video stream (compressed through the chosen compressor when there is one) with
    // the first frame's format. Failures: their message (ReportError), status -1, no
    // stream.
    void CreateStream();
    void ReleaseStreams();
    // The message for an AVI error code (none for 0).
    void ReportError(int32_t code) const;

    [[nodiscard]] int32_t Rate() const { return rate; }
    [[nodiscard]] uint32_t Handler() const { return handler; }
    [[nodiscard]] int32_t Quality() const { return quality; }
    [[nodiscard]] int64_t ImageSize() const { return imageSize; }

protected:
    // Fetches the offscreen's whole picture at 24 bits into the frame buffer: true when
    // every row came. Virtual so that tests can make a read fail.
    virtual bool FetchFrame();

    plat::Rect bounds{};
    int32_t frameCount = 0;
    int32_t rate = 0;
    int32_t bitsPerPixel = 24;
    V_Offscreen* offscreen = nullptr;  // owned
    uint8_t* frameBuffer = nullptr;    // owned: BITMAPINFOHEADER, then the image
    int32_t frameIndex = 0;
    uint32_t handler = 0;  // the compressor's four-character code; 0: stored frames
    int32_t quality = 0;
    int32_t keyFrameEvery = 7;
    V_AviFile* file = nullptr;  // not owned
    plat::PAVISTREAM plainStream = nullptr;
    plat::PAVISTREAM compressedStream = nullptr;
    plat::PAVISTREAM target = nullptr;  // one of the two
    int64_t imageSize = 0;
};

// The writer the walk window's movie export makes (installed as its hook).
[[nodiscard]] V_MovieWriter* MakeAviWriter();

// An entry of a compressor list.
struct V_CompressorEntry {
    plat::ICINFO info;
    int32_t usable;  // 1: takes frames of the size last checked
};
static_assert(sizeof(V_CompressorEntry) == 572);

// Empties the list (of V_CompressorEntry) and appends every installed compressor of the
// type that opens, usable. Answers the entries.
int32_t ListCompressors(V_Array* list, uint32_t type);
// Asks each entry whether it takes uncompressed frames of the rectangle's size at `bits`
// per pixel. 1 when any usable flag changed (one that does not open, or is no video
// compressor, always counts as a change), 0 when none did, -1 when the format cannot be
// had.
int32_t CheckCompressorsForSize(V_Array* list, const plat::Rect& rect, int32_t bits);
// The compressor's default quality (0..10000), or -1 when it has none.
int32_t CompressorDefaultQuality(const V_CompressorEntry* entry);
// The description in the program's code page ('?' for characters it lacks), ending in
// 0. 0, or -1 for a null argument or a buffer too small.
int32_t CompressorDescription(const V_CompressorEntry* entry, char* buffer, int32_t size);
