// Animator movie files: an FLI file when the frames are exactly 320 x 200, an FLC file for
// every other size (1 to 65535 pixels a side). The first frame is a full picture, every
// later one a delta against the frame before it, and a ring frame after the last returns
// to the first so that a player can loop. Multi-byte values are little-endian.
//
// Header, 128 bytes (FLC / FLI):
//   0  u32  file size
//   4  u16  0xAF12 / 0xAF11
//   6  u16  frames, the ring frame not counted
//   8  u16  width / 320          10  u16  height / 200         12  u16  8 bits a pixel
//   14 u16  3 once every frame and the ring frame are in, else 0 / 0
//   16 u32  1000 / rate (ms a frame) / 70 / rate (1/70 s a frame)
//   22 u32  1 / 0                26  4    "FLIB" / 0
//   38 u16  aspect x / 0         40  u16  aspect y / 0   (FlcAspectRatio)
//   80 u32  offset of the first frame / 0     84 u32  offset of the second frame / 0
//   everything else zero.
// Frame: u32 size (header included), u16 0xF1FA, u16 chunk count, 8 zero bytes, chunks.
// Chunk: u32 size (header and pad byte included), u16 type, data, a zero pad byte when the
// size would be odd. Types written: 4 palette (8-bit components), 15 byte run (first
// frame), 12 line delta (FLI), 7 word delta (FLC).
//
// Pixels come from the frame offscreens as 8-bit device-independent rows, so a frame is
// always 256 colours; the platform's fixed 8-bit table makes a movie of a deeper screen
// hold one palette chunk in all.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/walk_window.h"
#include "plat/bitmap.h"
#include "plat/geometry.h"

class V_Offscreen;

// The messages, verbatim.
inline constexpr const char* kFlcRateMessage = "Frame rate must be greater than zero";
inline constexpr const char* kFlcTooManyFramesMessage =
    "There are too many frames.  Animator files have a maximum of 4000 frames.";
inline constexpr const char* kFlcSizeMessage = "Animator files can be 1 to 65535 pixels wide and high.";
inline constexpr const char* kFlcMemoryMessage = "There is not enough memory allocated to complete this operation.";
inline constexpr const char* kFlcInterrogateMessage =
    "Cannot interrogate the driver for bitmap data.  You may need to get newer video drivers, or "
    "perhaps run in VGA mode.";
inline constexpr const char* kFlcFramesRemainingFormat = "Frames Remaining: %ld";

inline constexpr int32_t kFlcMaxFrames = 4000;
inline constexpr int32_t kFlcMaxSide = 65535;
// Pixels fetched at a time, per band buffer.
inline constexpr int32_t kFlcBandBytes = 65000;

inline constexpr uint16_t kFlcMagic = 0xAF12;
inline constexpr uint16_t kFliMagic = 0xAF11;
inline constexpr uint16_t kFlcFrameMagic = 0xF1FA;
inline constexpr uint16_t kFlcChunkPalette = 4;
inline constexpr uint16_t kFlcChunkByteRun = 15;
inline constexpr uint16_t kFlcChunkLineDelta = 12;
inline constexpr uint16_t kFlcChunkWordDelta = 7;

// The FLC aspect fields: width : height in lowest terms found by trying common divisors
// from the square root of the larger side down (320 x 200 gives 8 : 5, 640 x 480 4 : 3).
struct V_FlcAspect {
    int32_t x, y;
    friend bool operator==(const V_FlcAspect&, const V_FlcAspect&) = default;
};
[[nodiscard]] V_FlcAspect FlcAspectRatio(const plat::Rect& bounds);

class V_FlcWriter : public V_MovieWriter {
public:
    // Frame rate and colour flag from the options. A rate of 0 or less: its message, -1.
    int32_t Init(V_PrefTransfer* options, V_Stream* file) override;
    void Destroy() override;
    // FLI or FLC by the size; the offscreens, header blocks and band buffers; the
    // placeholder header written. Refuses more than 4000 frames, a side of 0 or above
    // 65535 and what memory cannot hold, each with its message and -1.
    int32_t Begin(const plat::Rect& rect, int32_t depth, int32_t frames) override;
    // Every viewpoint's frame, then the ring frame; a cancel in the progress window
    // becomes the status and leaves out the ring frame.
    int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer) override;
    // A delta frame of the current offscreen against the previous one (the port is not
    // read: the frame is in the current offscreen).
    int32_t WriteFrame(V_Port* port) override;
    // The final header at the file start; a failed writer leaves the placeholder.
    int32_t End() override;

    // ---- Encoders, writing into the frame being built; each answers its packet count ----
    // Byte packets: mode 0 (byte run) a run +n and its byte, a literal -n and its bytes;
    // mode 1 (line delta) each packet led by a column-skip byte (firstSkip, then 0), a run
    // -n and its byte, a literal +n and its bytes. At most 127 bytes a packet.
    int32_t EncodeBytePackets(int32_t mode, int32_t firstSkip, int32_t count, const uint8_t* bytes);
    // The same over 16-bit words (two pixels, little-endian) with column-skip bytes.
    int32_t EncodeWordPackets(int32_t firstSkip, int32_t count, const uint8_t* words);
    // One line of a line-delta chunk (FLI).
    void EncodeLineLC(int32_t width, const uint8_t* line, const uint8_t* previous);
    // One line of a word-delta chunk (FLC).
    void EncodeLineSS2(int32_t width, const uint8_t* line, const uint8_t* previous);
    // A palette chunk of the colours that differ from the previous frame's; none when all
    // are equal.
    void WritePaletteDelta(const plat::RGBQUAD* colours, const plat::RGBQUAD* previous);

    // The bytes of the frame being built (tests read what an encoder wrote).
    [[nodiscard]] const std::vector<uint8_t>& FrameBytes() const { return frame; }
    void ClearFrameBytes() { frame.clear(); }
    [[nodiscard]] bool IsFli() const { return flc == 0; }
    [[nodiscard]] int32_t BandRows() const { return bandRows; }

protected:
    ~V_FlcWriter() override = default;
    // Reads `rows` device-independent rows from startRow (bottom-up order) of the
    // offscreen's bitmap, with its colour table into `info`. Answers the rows read.
    // Tests replace it to make a read fail.
    virtual int32_t ReadRows(V_Offscreen* offscreen, plat::BITMAPINFO* info, uint8_t* rows,
                             int32_t startRow, int32_t rowCount);

private:
    // What one delta chunk keeps from line to line.
    struct DeltaLines {
        int32_t skipped = 0;   // FLI: unchanged lines before the first written one
        int32_t written = 0;   // lines stored
        int32_t pending = 0;   // unchanged lines not yet stored
    };

    void WriteFirstFrame();
    // Draws viewpoint i into the current offscreen; the draw's answer becomes the status.
    void DrawViewpoint(V_Pane* pane, V_SceneObserver* observer, int32_t i);
    void SwapFrames();
    // Fetches lines [first, first + count) of an offscreen into a band buffer.
    bool ReadBand(V_Offscreen* offscreen, plat::BITMAPINFO* info, uint8_t* buffer, int32_t first, int32_t count);
    // Line y of a band that starts at line `first` and holds `count` lines (rows bottom-up).
    [[nodiscard]] const uint8_t* BandLine(const uint8_t* buffer, int32_t first, int32_t count, int32_t y) const;
    // Appends the frame being built to the stream; a failed write becomes the status.
    void FlushFrame();
    // Frees the offscreens, header blocks and band buffers, each pointer nulled.
    void Release();
    void Show(const char* message) const;

    void Put8(uint32_t v) { frame.push_back(static_cast<uint8_t>(v)); }
    void Put16(uint32_t v);
    void Put32(uint32_t v);
    void Patch8(size_t at, uint32_t v) { frame[at] = static_cast<uint8_t>(v); }
    void Patch16(size_t at, uint32_t v);
    void Patch32(size_t at, uint32_t v);
    void PadChunk(size_t chunkStart);
    void PutColour(const plat::RGBQUAD& c);

    // Fields in the design's order.
    V_Stream* stream = nullptr;
    plat::Rect bounds{};
    int32_t frameCount = 0;
    int32_t rate = 0;
    int32_t depth = 0;  // kept, not used
    // (status: the base's)
    int32_t chunkCount = 0;
    int32_t flc = 0;
    int32_t grey = 0;
    int32_t fileStart = 0;
    std::unique_ptr<uint8_t[]> header;  // 128 bytes
    V_Offscreen* offscreens[2] = {};
    V_Offscreen* current = nullptr;
    V_Offscreen* previous = nullptr;
    std::unique_ptr<uint8_t[]> infoBlocks[2];
    plat::BITMAPINFO* currentInfo = nullptr;
    plat::BITMAPINFO* previousInfo = nullptr;
    std::unique_ptr<uint8_t[]> bands[2];  // current, previous
    int32_t bandRows = 0;

    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // The frame being built; written to the stream whole.
    std::vector<uint8_t> frame;
    DeltaLines lines{};
    std::vector<int32_t> ss2Queue;  // words whose long-skip packets wait for a segment
    int32_t firstFrameOffset = 0;
    int32_t secondFrameOffset = 0;
};

// A new FLI/FLC writer (gMakeFlcWriterHook).
[[nodiscard]] V_MovieWriter* MakeFlcWriter();
