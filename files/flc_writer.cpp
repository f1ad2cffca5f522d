// The FLI/FLC movie writer: frames rendered into two offscreens that swap roles, read back
// in bands of 8-bit rows, and encoded as a full first frame, deltas and a ring frame.
#include "files/flc_writer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/preferences.h"
#include "framework/alert.h"
#include "framework/offscreen.h"
#include "framework/offscreen_section.h"
#include "framework/port.h"
#include "framework/progress.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "plat/gdi.h"
#include "views/scene_observer.h"

namespace {

// Writes a movie as 8-bit FLI (exactly 320x200) or FLC through Init, Begin, WriteFrames and End,
// in that order. Begin sets up two offscreens, two colour tables and two row bands and writes a
// provisional header. WriteFrames draws each viewpoint into current, encodes it into the frame
// buffer and swaps current with previous, so that a later frame can be stored as its difference
// from the one before. FlushFrame sends a finished frame to the stream. Failures are kept in
// status, which the main steps test before working, and End rewrites the header with the movie's
// size.
constexpr int32_t kHeaderBytes = 128;
// A 40-byte bitmap header and 256 four-byte colours, 1064 bytes; Colours relies on the table
// starting at byte 40.
constexpr int32_t kInfoBytes = 40 + 256 * 4;
// A packet's count is a signed byte whose sign tells runs from literals, so 127 fits both ways.
constexpr int32_t kMaxPacket = 127;
// A skip-lines word holds -k with its top two bits set, so k is at most 16384 a word.
constexpr int32_t kMaxSkipLinesPerWord = 16384;

// Writes byte by byte, low byte first, so the target needs no alignment; the header has 32-bit
// fields at offsets such as 22.
void Store16(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Store32(uint8_t* at, uint32_t v)
{
    Store16(at, v & 0xFFFF);
    Store16(at + 2, v >> 16);
}

const plat::RGBQUAD* Colours(const plat::BITMAPINFO* info)
{
    return reinterpret_cast<const plat::RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + 40);
}

}  // namespace

// ---- Aspect ------------------------------------------------------------------------------------

V_FlcAspect FlcAspectRatio(const plat::Rect& bounds)
{
    int32_t w = bounds.right - bounds.left;
    int32_t h = bounds.bottom - bounds.top;
    if (w == h)
        return {1, 1};
    const int32_t larger = std::max(w, h);
    // Divides out common factors from the square root of the larger side downwards. 640x480 starts
    // at 25, is divided by 20 to 32x24 and by 8 to 4x3, and no smaller factor fits, so the answer
    // is 4:3.
    int32_t e = std::min(static_cast<int32_t>(std::sqrt(static_cast<double>(larger))), std::min(w, h));
    while (e > 1) {
        if (w % e == 0 && h % e == 0) {
            w /= e;
            h /= e;
            e = std::min(e - 1, std::min(w, h));
        } else {
            --e;
        }
    }
    return {w, h};
}

// ---- Byte helpers ------------------------------------------------------------------------------

void V_FlcWriter::Put16(uint32_t v)
{
    Put8(v);
    Put8(v >> 8);
}

void V_FlcWriter::Put32(uint32_t v)
{
    Put16(v & 0xFFFF);
    Put16(v >> 16);
}

void V_FlcWriter::Patch16(size_t at, uint32_t v) { Store16(frame.data() + at, v); }

void V_FlcWriter::Patch32(size_t at, uint32_t v) { Store32(frame.data() + at, v); }

void V_FlcWriter::PadChunk(size_t chunkStart)
{
    // Chunks have an even length and the stored size includes the padding: 13 bytes become 14.
    // Call this when the chunk's content is complete, as the size is taken from the end of the
    // buffer.
    if (((frame.size() - chunkStart) & 1) != 0)
        Put8(0);
    Patch32(chunkStart, static_cast<uint32_t>(frame.size() - chunkStart));
}

void V_FlcWriter::PutColour(const plat::RGBQUAD& c)
{
    // The plain mean of the three parts: (255, 128, 1) becomes 128 three times.
    if (grey != 0) {
        const auto g = static_cast<uint32_t>((c.rgbRed + c.rgbGreen + c.rgbBlue) / 3);
        Put8(g);
        Put8(g);
        Put8(g);
        return;
    }
    Put8(c.rgbRed);
    Put8(c.rgbGreen);
    Put8(c.rgbBlue);
}

void V_FlcWriter::Show(const char* message) const { (void)::Alert(message); }

// ---- Encoders ----------------------------------------------------------------------------------

int32_t V_FlcWriter::EncodeBytePackets(int32_t mode, int32_t firstSkip, int32_t count, const uint8_t* bytes)
{
    // Packs bytes into runs and literals at the end of the frame buffer and answers the number of
    // packets. Mode 0 is the byte-run form, without skips and with a positive count for a run;
    // mode 1 is the line-delta form, with a skip byte before each packet and the signs the other
    // way round. In mode 0 the bytes 5 5 5 7 become 3 5, -1 7; in mode 1 with a first skip of 4
    // they become 4 -3 5, 0 1 7.
    if (count <= 0)
        return 0;
    int32_t packets = 0;
    int32_t skip = firstSkip;
    auto lead = [&] {
        if (mode == 1) {
            Put8(static_cast<uint32_t>(skip));
            // The caller's skip belongs to the first packet; the later ones follow on without a
            // gap.
            skip = 0;
        }
        ++packets;
    };
    auto putRun = [&](int32_t n, uint8_t value) {
        lead();
        Put8(static_cast<uint32_t>(mode == 0 ? n : -n));
        Put8(value);
    };
    auto putLiteral = [&](const uint8_t* from, int32_t n) {
        lead();
        Put8(static_cast<uint32_t>(mode == 0 ? -n : n));
        frame.insert(frame.end(), from, from + n);
    };

    // The first byte is already pending when the loop starts at 1. kEmpty means that a full packet
    // has just gone out and nothing is pending, so the next byte starts afresh.
    enum { kEmpty, kLiteral, kRun } state = kLiteral;
    int32_t start = 0;  // first byte of the pending literal
    int32_t length = 1;
    for (int32_t i = 1; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (state) {
        case kEmpty:
            state = kLiteral;
            start = i;
            length = 1;
            break;
        case kLiteral:
            if (b == bytes[i - 1]) {
                // The last literal byte equals b and moves into the run, so the literal goes out
                // without it. With a length of 1 nothing is left to write.
                if (length >= 2)
                    putLiteral(bytes + start, length - 1);
                state = kRun;
                length = 2;
            } else if (++length == kMaxPacket) {
                putLiteral(bytes + start, length);
                state = kEmpty;
            }
            break;
        case kRun:
            if (b == bytes[i - 1]) {
                if (++length == kMaxPacket) {
                    putRun(length, b);
                    state = kEmpty;
                }
            } else {
                putRun(length, bytes[i - 1]);
                state = kLiteral;
                start = i;
                length = 1;
            }
            break;
        }
    }
    // The tail is still pending here, except in kEmpty, where the last byte completed a full
    // packet.
    if (state == kLiteral)
        putLiteral(bytes + start, length);
    else if (state == kRun)
        putRun(length, bytes[count - 1]);
    return packets;
}

int32_t V_FlcWriter::EncodeWordPackets(int32_t firstSkip, int32_t count, const uint8_t* words)
{
    // The same steps as EncodeBytePackets on 16-bit words: the skip is in bytes, the count in
    // words, and a positive count is a literal. A run stores its word once: the bytes 2 1 2 1 2 1
    // after a skip of 6 become 6 -3 2 1.
    if (count <= 0)
        return 0;
    // Low byte first, as Put16 writes it, so a run gives back the source bytes in their order.
    auto word = [words](int32_t i) { return static_cast<uint32_t>(words[2 * i] | (words[2 * i + 1] << 8)); };
    int32_t packets = 0;
    int32_t skip = firstSkip;
    auto lead = [&](int32_t n) {
        Put8(static_cast<uint32_t>(skip));
        Put8(static_cast<uint32_t>(n));
        skip = 0;
        ++packets;
    };
    auto putRun = [&](int32_t n, uint32_t value) {
        lead(-n);
        Put16(value);
    };
    auto putLiteral = [&](int32_t from, int32_t n) {
        lead(n);
        frame.insert(frame.end(), words + 2 * from, words + 2 * (from + n));
    };

    enum { kEmpty, kLiteral, kRun } state = kLiteral;
    int32_t start = 0;
    int32_t length = 1;
    for (int32_t i = 1; i < count; ++i) {
        const uint32_t w = word(i);
        switch (state) {
        case kEmpty:
            state = kLiteral;
            start = i;
            length = 1;
            break;
        case kLiteral:
            if (w == word(i - 1)) {
                if (length >= 2)
                    putLiteral(start, length - 1);
                state = kRun;
                length = 2;
            } else if (++length == kMaxPacket) {
                putLiteral(start, length);
                state = kEmpty;
            }
            break;
        case kRun:
            if (w == word(i - 1)) {
                if (++length == kMaxPacket) {
                    putRun(length, w);
                    state = kEmpty;
                }
            } else {
                putRun(length, word(i - 1));
                state = kLiteral;
                start = i;
                length = 1;
            }
            break;
        }
    }
    if (state == kLiteral)
        putLiteral(start, length);
    else if (state == kRun)
        putRun(length, word(count - 1));
    return packets;
}

void V_FlcWriter::EncodeLineLC(int32_t lineWidth, const uint8_t* line, const uint8_t* before)
{
    // Encodes one line of an FLI delta. The counters in lines carry over from line to line:
    // unchanged lines above the first written one count as skipped, later ones wait in pending
    // until another changed line follows, so unchanged lines at the bottom cost nothing.
    int32_t skip = 0;
    uint8_t remembered = 0;
    size_t countAt = 0;
    int32_t packets = 0;
    bool lineOpen = false;

    auto emit = [&](int32_t from, int32_t n) {
        if (!lineOpen) {
            // Between changed lines this form has no code for skipping lines, so each waiting line
            // is written with zero packets and counts as written.
            for (; lines.pending > 0; --lines.pending) {
                Put8(0);
                ++lines.written;
            }
            countAt = frame.size();
            // Holds the place of the packet count, which is known when the line ends.
            Put8(0);
            lineOpen = true;
        }
        // A long skip is split: 254 bytes skipped and one unchanged byte copied cover 255, so a
        // skip of 300 leaves 45 for the next packet. One split is enough, because this encoder
        // runs for 320-pixel lines alone, where at most 64 can remain.
        if (skip >= 255) {
            Put8(254);
            Put8(1);
            Put8(remembered);
            skip -= 255;
            ++packets;
        }
        packets += EncodeBytePackets(1, skip, n, line + from);
        skip = 0;
    };

    bool inSegment = false;
    int32_t segmentStart = 0;
    int32_t unchangedRun = 0;
    for (int32_t c = 0; c < lineWidth; ++c) {
        const bool same = line[c] == before[c];
        if (!inSegment) {
            if (!same) {
                inSegment = true;
                segmentStart = c;
                unchangedRun = 0;
            } else if (++skip == 255) {
                // The 255th unchanged byte is the one the split packet copies, so its value is
                // kept for emit.
                remembered = line[c];
            }
        } else if (!same) {
            unchangedRun = 0;
        } else if (++unchangedRun == 2) {
            // Two unchanged columns close the segment and start the next skip.
            emit(segmentStart, c - 1 - segmentStart);
            // With columns 10 to 12 changed and 13 and 14 not, c is 14 and the segment has 14 - 1
            // - 10 = 3 bytes. A single unchanged byte stays inside the segment, as a new packet
            // would cost two bytes for its skip and count.
            inSegment = false;
            skip = 2;
        }
    }
    // A segment still open at the end of the line can have one trailing unchanged byte, which is
    // cut off here.
    if (inSegment)
        emit(segmentStart, lineWidth - unchangedRun - segmentStart);

    if (lineOpen) {
        Patch8(countAt, static_cast<uint32_t>(packets));
        ++lines.written;
    } else if (lines.written == 0) {
        ++lines.skipped;
    } else {
        ++lines.pending;
    }
}

void V_FlcWriter::EncodeLineSS2(int32_t lineWidth, const uint8_t* line, const uint8_t* before)
{
    // Encodes one line of an FLC delta in 16-bit words. An odd width leaves a last pixel that no
    // word covers; if it changed, it travels in a word of its own ahead of the packets.
    const int32_t words = lineWidth / 2;
    const bool odd = (lineWidth & 1) != 0;
    const bool lastChanged = odd && line[lineWidth - 1] != before[lineWidth - 1];
    int32_t skip = 0;  // in bytes
    size_t countAt = 0;
    int32_t packets = 0;
    bool lineOpen = false;
    // Packets that carry a skip of 256 bytes or more: skip 254 and one copied word each.
    std::vector<int32_t>& queued = ss2Queue;
    // A line that ends in a long unchanged stretch leaves entries here that must not reach the
    // next line.
    queued.clear();

    auto openLine = [&] {
        // A player reads the words in this order: skipped lines, last pixel, packet count. 20000
        // waiting lines take two words, -16384 and -3616.
        while (lines.pending > 0) {
            const int32_t k = std::min(lines.pending, kMaxSkipLinesPerWord);
            Put16(static_cast<uint32_t>(-k) & 0xFFFF);
            lines.pending -= k;
        }
        if (lastChanged)
            Put16(0x8000u | line[lineWidth - 1]);
        countAt = frame.size();
        Put16(0);
        lineOpen = true;
    };
    auto emit = [&](int32_t from, int32_t n) {
        if (!lineOpen)
            openLine();
        // The queued skips lie to the left of the remaining skip, so their packets must go out
        // first.
        for (const int32_t w : queued) {
            Put8(254);
            Put8(1);
            Put8(line[2 * w]);
            Put8(line[2 * w + 1]);
            ++packets;
        }
        queued.clear();
        packets += EncodeWordPackets(skip, n, line + 2 * from);
        skip = 0;
    };

    bool inSegment = false;
    int32_t segmentStart = 0;
    for (int32_t w = 0; w < words; ++w) {
        const bool same = line[2 * w] == before[2 * w] && line[2 * w + 1] == before[2 * w + 1];
        if (!inSegment) {
            if (!same) {
                inSegment = true;
                segmentStart = w;
            } else if ((skip += 2) == 256) {
                // 254 bytes skipped and one unchanged word copied cover 256 bytes. After 300
                // unchanged words, or 600 bytes, two entries are queued and skip is 88.
                queued.push_back(w);
                skip = 0;
            }
        } else if (same) {
            // One unchanged word closes the segment, since the skip and count of a new packet take
            // no more room than the word would.
            emit(segmentStart, w - segmentStart);
            inSegment = false;
            skip = 2;
        }
    }
    if (inSegment)
        emit(segmentStart, words - segmentStart);

    if (lineOpen) {
        Patch16(countAt, static_cast<uint32_t>(packets));
        ++lines.written;
    } else if (lastChanged) {
        // No word changed but the last pixel did: openLine writes its word and a packet count that
        // stays 0.
        openLine();
        ++lines.written;
    } else {
        ++lines.pending;
    }
}

void V_FlcWriter::WritePaletteDelta(const plat::RGBQUAD* colours, const plat::RGBQUAD* before)
{
    size_t chunkStart = 0;
    size_t countAt = 0;
    int32_t skip = 0;
    int32_t open = 0;  // colours in the open packet, 0 when none is open
    int32_t packets = 0;
    // Each packet is a skip, a count and that many colours. If colours 3, 4 and 10 changed, the
    // packets are skip 3 with 2 colours and skip 5 with 1 colour.
    for (int32_t i = 0; i < 256; ++i) {
        const plat::RGBQUAD& c = colours[i];
        const plat::RGBQUAD& p = before[i];
        // Compares the colours as read, before PutColour makes them grey, so a changed colour is
        // written even if its grey is the same.
        if (c.rgbRed == p.rgbRed && c.rgbGreen == p.rgbGreen && c.rgbBlue == p.rgbBlue) {
            if (open != 0) {
                Patch8(countAt, static_cast<uint32_t>(open));
                open = 0;
                // The unchanged colour that closes the packet is itself the first of the next
                // skip.
                skip = 1;
            } else {
                ++skip;
            }
            continue;
        }
        if (open == 0) {
            // The chunk is opened by the first changed colour, so an unchanged palette adds
            // nothing to the frame.
            if (packets == 0) {
                chunkStart = frame.size();
                Put32(0);
                Put16(kFlcChunkPalette);
                Put16(0);
            }
            Put8(static_cast<uint32_t>(skip));
            countAt = frame.size();
            Put8(0);
            skip = 0;
            ++packets;
        }
        ++open;
        PutColour(c);
    }
    if (open != 0)
        Patch8(countAt, static_cast<uint32_t>(open));  // 256 colours: 0
    if (packets > 0) {
        ++chunkCount;
        PadChunk(chunkStart);
        Patch16(chunkStart + 6, static_cast<uint32_t>(packets));
    }
}

// ---- Pixels ------------------------------------------------------------------------------------

int32_t V_FlcWriter::ReadRows(V_Offscreen* offscreen, plat::BITMAPINFO* info, uint8_t* rows, int32_t startRow,
                              int32_t rowCount)
{
    V_SectionOut out(*offscreen);
    // Zero rows differ from the count ReadBand asked for, which makes it report a failure.
    if (!out.Taken())
        return 0;
    // With DIB_RGB_COLORS this call also fills the colour table behind info. The palette code
    // depends on that, so a band has to be read before Colours is used.
    return plat::GetDIBits(out.DC(), offscreen->GetBitmap(), static_cast<unsigned>(startRow),
                           static_cast<unsigned>(rowCount), rows, info, plat::DIB_RGB_COLORS);
}

bool V_FlcWriter::ReadBand(V_Offscreen* offscreen, plat::BITMAPINFO* info, uint8_t* buffer, int32_t first,
                           int32_t count)
{
    // Rows come bottom-up: picture lines [first, first + count) are the rows from
    // height - first - count up.
    if (offscreen == nullptr || info == nullptr || buffer == nullptr)
        return false;
    return ReadRows(offscreen, info, buffer, height - first - count, count) == count;
}

const uint8_t* V_FlcWriter::BandLine(const uint8_t* buffer, int32_t first, int32_t count, int32_t y) const
{
    return buffer + static_cast<size_t>(count - 1 - (y - first)) * static_cast<size_t>(stride);
}

// ---- Life --------------------------------------------------------------------------------------

int32_t V_FlcWriter::Init(V_PrefTransfer* options, V_Stream* file)
{
    if (status != 0)
        return status;
    // Without options the movie runs at 10 frames a second in colour.
    rate = options != nullptr ? options->frameRate : 10;
    grey = options != nullptr && options->colourFlag == 0 ? 1 : 0;
    // Begin divides by the rate, so zero has to be refused here.
    if (rate <= 0) {
        Show(kFlcRateMessage);
        return Fail(-1);
    }
    if (file == nullptr)
        return Fail(-1);
    stream = file;
    // The movie may start anywhere in the stream; its size and frame offsets are counted from this
    // position.
    fileStart = file->Position();
    header.reset();
    chunkCount = 0;
    Release();
    return 0;
}

void V_FlcWriter::Release()
{
    // Init, End and the failure paths all come through here, so each pointer is cleared after its
    // object goes and a second call finds nothing to free. current, previous and the info pointers
    // only refer to objects held in the arrays. The header stays, as Destroy and Init drop it
    // themselves.
    for (V_Offscreen*& o : offscreens) {
        if (o != nullptr)
            o->Dispose();
        o = nullptr;
    }
    current = previous = nullptr;
    for (auto& block : infoBlocks)
        block.reset();
    currentInfo = previousInfo = nullptr;
    for (auto& band : bands)
        band.reset();
    frame.clear();
    // clear alone would keep the memory.
    frame.shrink_to_fit();
    ss2Queue.clear();
    ss2Queue.shrink_to_fit();
}

void V_FlcWriter::Destroy()
{
    header.reset();
    Release();
    V_MovieWriter::Destroy();
}

int32_t V_FlcWriter::Begin(const plat::Rect& rect, int32_t newDepth, int32_t frames)
{
    if (status != 0)
        return status;
    bounds = rect;
    depth = newDepth;
    frameCount = frames;
    // The header stores the number of frames in 16 bits.
    if (frames > kFlcMaxFrames) {
        Show(kFlcTooManyFramesMessage);
        return Fail(-1);
    }
    // Taken in 64 bits, so that far-apart edges cannot overflow before the range check.
    const int64_t w = static_cast<int64_t>(rect.right) - rect.left;
    const int64_t h = static_cast<int64_t>(rect.bottom) - rect.top;
    // The header keeps each side in 16 bits.
    if (w < 1 || h < 1 || w > kFlcMaxSide || h > kFlcMaxSide) {
        Show(kFlcSizeMessage);
        return Fail(-1);
    }
    if (frames < 1)
        return Fail(-1);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    // Bitmap rows fill whole groups of 4 bytes: 321 pixels take 324.
    stride = (width + 3) & ~3;
    // From here on flc decides the header layout, the type of the delta chunk and the line
    // encoder.
    flc = width == 320 && height == 200 ? 0 : 1;

    // A step can fail after earlier ones succeeded, so the allocations below leave through here
    // and Release frees the part that exists.
    auto noMemory = [this] {
        Show(kFlcMemoryMessage);
        Release();
        return Fail(-1);
    };
    const plat::Rect frameRect{0, 0, width, height};
    for (V_Offscreen*& o : offscreens) {
        o = NewObject<V_Offscreen>();
        if (o == nullptr)
            return noMemory();
        if (o->Create(frameRect, -1, nullptr) != 0 || o->GetBitmap() == nullptr)
            return noMemory();
        // The frame alone: the pane draws its picture, without cross hair or ticks.
        (void)o->SetKind(kPortPicture);
    }
    for (auto& block : infoBlocks) {
        block.reset(new (std::nothrow) uint8_t[kInfoBytes]());
        if (!block)
            return noMemory();
        plat::BITMAPINFOHEADER info{};
        info.biSize = 40;
        info.biWidth = width;
        info.biHeight = height;  // positive: rows bottom-up
        info.biPlanes = 1;
        info.biBitCount = 8;
        info.biCompression = plat::BI_RGB;
        std::memcpy(block.get(), &info, sizeof info);
    }

    // At least one row a band: past 65000 pixels a row the quotient is 0.
    bandRows = std::max(1, std::min(kFlcBandBytes / width, height));
    // If the full bands cannot be had, the second pass tries bands of a single row, which need
    // more reads but the least memory. When that fails too, there is nothing smaller to try.
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        const size_t bytes = static_cast<size_t>(bandRows) * static_cast<size_t>(stride);
        bands[0].reset(new (std::nothrow) uint8_t[bytes]);
        bands[1].reset(new (std::nothrow) uint8_t[bytes]);
        if (bands[0] && bands[1])
            break;
        bands[0].reset();
        bands[1].reset();
        if (bandRows == 1)
            return noMemory();
        bandRows = 1;
    }

    // Zeroed, so fields not stored below go out as 0, among them the movie size at byte 0, which
    // End fills in.
    header.reset(new (std::nothrow) uint8_t[kHeaderBytes]());
    if (!header)
        return noMemory();
    uint8_t* h8 = header.get();
    if (flc != 0) {
        Store16(h8 + 4, kFlcMagic);
        Store16(h8 + 6, static_cast<uint32_t>(frameCount));
        Store16(h8 + 8, static_cast<uint32_t>(width));
        Store16(h8 + 10, static_cast<uint32_t>(height));
        Store16(h8 + 12, 8);
        // Milliseconds a frame, rounded down: a rate of 15 gives 66.
        Store32(h8 + 16, static_cast<uint32_t>(1000 / rate));
        Store32(h8 + 22, 1);
        std::memcpy(h8 + 26, "FLIB", 4);
        const V_FlcAspect aspect = FlcAspectRatio(rect);
        Store16(h8 + 38, static_cast<uint32_t>(aspect.x));
        Store16(h8 + 40, static_cast<uint32_t>(aspect.y));
    } else {
        Store16(h8 + 4, kFliMagic);
        Store16(h8 + 6, static_cast<uint32_t>(frameCount));
        Store16(h8 + 8, 320);
        Store16(h8 + 10, 200);
        Store16(h8 + 12, 8);
        // FLI counts time in ticks of 1/70 second: a rate of 10 gives 7.
        Store32(h8 + 16, static_cast<uint32_t>(70 / rate));
    }
    // This takes up the header's place in the stream so that the frames land behind it; End writes
    // the final values over it.
    const int32_t written = stream->ReadWrite(h8, kHeaderBytes);
    if (written != 0) {
        Release();
        return Fail(written);
    }

    // Set last, since WriteFrames takes a null current as a sign that Begin did not finish.
    current = offscreens[0];
    previous = offscreens[1];
    currentInfo = reinterpret_cast<plat::BITMAPINFO*>(infoBlocks[0].get());
    previousInfo = reinterpret_cast<plat::BITMAPINFO*>(infoBlocks[1].get());
    return 0;
}

// ---- Frames ------------------------------------------------------------------------------------

void V_FlcWriter::SwapFrames()
{
    // Offscreen and colour table change places together, because each table holds the colours read
    // from its own offscreen and WritePaletteDelta compares the two.
    std::swap(current, previous);
    std::swap(currentInfo, previousInfo);
}

void V_FlcWriter::DrawViewpoint(V_Pane* pane, V_SceneObserver* observer, int32_t i)
{
    (void)observer->GoToViewpoint(i);
    // An error from drawing goes into status, which the callers test before they encode the
    // picture.
    const int32_t drawn = pane->DrawInto(current);
    if (drawn != 0)
        (void)Fail(drawn);
}

void V_FlcWriter::FlushFrame()
{
    if (status != 0)
        return;
    // Stream positions are 32-bit, so a frame that would end beyond INT32_MAX is refused; this
    // also keeps the size within the cast below.
    if (frame.size() > static_cast<size_t>(INT32_MAX - stream->Position())) {
        Show(kFlcMemoryMessage);
        (void)Fail(-1);
        return;
    }
    const int32_t written = stream->ReadWrite(frame.data(), static_cast<int32_t>(frame.size()));
    // Empties the buffer but keeps its memory for the next frame.
    frame.clear();
    if (written != 0)
        (void)Fail(written);
}

int32_t V_FlcWriter::WriteFrames(V_Pane* pane, V_SceneObserver* observer)
{
    if (status != 0)
        return status;
    if (pane == nullptr || observer == nullptr || current == nullptr)
        return Fail(-1);
    char text[64];
    auto showRemaining = [&text](int32_t n) {
        std::snprintf(text, sizeof text, kFlcFramesRemainingFormat, static_cast<long>(n));
        SetProgressSubText(text);
    };

    // One step for each picture and one for the ring frame.
    SetProgressRange(frameCount + 1);
    firstFrameOffset = stream->Position() - fileStart;
    showRemaining(frameCount);
    DrawViewpoint(pane, observer, 0);
    if (status == 0)
        WriteFirstFrame();
    // The picture just written becomes previous, the one the next frame is compared with.
    SwapFrames();
    SetProgressPosition(1);
    if (status == 0) {
        const int32_t cancelled = StepProgress(0);
        if (cancelled != 0)
            (void)Fail(cancelled);
    }
    // A looping player can come back to this offset and not to the first frame, as the ring frame
    // has already restored the first picture.
    secondFrameOffset = stream->Position() - fileStart;

    for (int32_t i = 1; i < frameCount && status == 0; ++i) {
        showRemaining(frameCount - i);
        DrawViewpoint(pane, observer, i);
        if (status == 0)
            (void)WriteFrame(current);
        SwapFrames();
        SetProgressPosition(i + 1);
        // Cancelling is recorded like a failure, which ends the loop and skips the ring frame.
        if (status == 0) {
            const int32_t cancelled = StepProgress(0);
            if (cancelled != 0)
                (void)Fail(cancelled);
        }
    }

    showRemaining(0);
    if (status == 0) {
        // The ring frame: from the last picture back to the first.
        DrawViewpoint(pane, observer, 0);
        if (status == 0)
            (void)WriteFrame(current);
        // The answer of the last step is not used: all frames are out, so there is nothing left to
        // cancel.
        SetProgressPosition(frameCount + 1);
        (void)StepProgress(0);
    }
    // Changes the header in memory alone; End writes it to the stream. The offsets go in after the
    // ring frame has succeeded, and an FLI header does not get them.
    if (status == 0 && flc != 0 && header) {
        Store16(header.get() + 14, 3);
        Store32(header.get() + 80, static_cast<uint32_t>(firstFrameOffset));
        Store32(header.get() + 84, static_cast<uint32_t>(secondFrameOffset));
    }
    return status;
}

void V_FlcWriter::WriteFirstFrame()
{
    frame.clear();
    // The 16-byte frame header. Its size and chunk count are patched in when the frame is
    // complete.
    Put32(0);
    Put16(kFlcFrameMagic);
    Put16(0);
    Put32(0);
    Put32(0);
    chunkCount = 1;  // the byte-run chunk

    const int32_t firstBand = std::min(bandRows, height);
    uint8_t* band = bands[0].get();
    // The first band is read before the palette is written, because reading it is what fills the
    // colour table.
    if (!ReadBand(current, currentInfo, band, 0, firstBand)) {
        Show(kFlcMemoryMessage);
        (void)Fail(-1);
        frame.clear();
        return;
    }

    // The whole palette.
    Put32(778);
    // The 778 bytes are 4 for the size, 2 for the type, 2 for the packet count, 1 each for skip
    // and colour count, and 3 x 256 for the colours.
    Put16(kFlcChunkPalette);
    Put16(1);
    Put8(0);
    Put8(0);  // 256 colours
    const plat::RGBQUAD* colours = Colours(currentInfo);
    for (int32_t i = 0; i < 256; ++i)
        PutColour(colours[i]);
    chunkCount = 2;

    const size_t chunkStart = frame.size();
    Put32(0);
    Put16(kFlcChunkByteRun);
    int32_t bandFirst = 0;
    int32_t bandCount = firstBand;
    for (int32_t y = 0; y < height; ++y) {
        // The band is used up, so the next is read over it. The last may be shorter: 480 lines in
        // bands of 100 end with one of 80.
        if (y == bandFirst + bandCount) {
            bandFirst = y;
            bandCount = std::min(bandRows, height - y);
            if (!ReadBand(current, currentInfo, band, bandFirst, bandCount)) {
                Show(kFlcMemoryMessage);
                (void)Fail(-1);
                frame.clear();
                return;
            }
        }
        const size_t countAt = frame.size();
        Put8(0);
        const int32_t packets = EncodeBytePackets(0, 0, width, BandLine(band, bandFirst, bandCount, y));
        Patch8(countAt, static_cast<uint32_t>(packets));
    }
    PadChunk(chunkStart);
    Patch32(0, static_cast<uint32_t>(frame.size()));
    Patch16(6, static_cast<uint32_t>(chunkCount));
    FlushFrame();
}

int32_t V_FlcWriter::WriteFrame(V_Port*)
{
    // The port argument is not looked at: the frame is always the difference between current and
    // previous.
    if (status != 0)
        return status;
    if (current == nullptr || previous == nullptr || !bands[0] || !bands[1])
        return Fail(-1);
    frame.clear();
    Put32(0);
    Put16(kFlcFrameMagic);
    Put16(0);
    Put32(0);
    Put32(0);
    chunkCount = 0;

    // Release also drops the offscreens, so no further frame can be encoded after a failure here;
    // the caller sees it in status.
    auto fail = [this](const char* message) {
        Show(message);
        (void)Fail(-1);
        frame.clear();
        Release();
        return status;
    };
    uint8_t* band = bands[0].get();
    uint8_t* before = bands[1].get();
    const int32_t firstBand = std::min(bandRows, height);
    if (!ReadBand(current, currentInfo, band, 0, firstBand))
        return fail(kFlcInterrogateMessage);
    // previousInfo still holds the colours read when that picture was current, so the palettes can
    // be compared before previous is read again below.
    WritePaletteDelta(Colours(currentInfo), Colours(previousInfo));

    const size_t chunkStart = frame.size();
    Put32(0);
    Put16(flc != 0 ? kFlcChunkWordDelta : kFlcChunkLineDelta);
    if (flc == 0)
        Put16(0);  // lines skipped at the top
    Put16(0);      // lines that follow
    // The line counters start at zero for each frame, and the encoders then update them line by
    // line.
    lines = DeltaLines{};

    int32_t bandFirst = 0;
    int32_t bandCount = firstBand;
    bool haveBefore = false;
    for (int32_t y = 0; y < height; ++y) {
        if (y == bandFirst + bandCount) {
            bandFirst = y;
            bandCount = std::min(bandRows, height - y);
            if (!ReadBand(current, currentInfo, band, bandFirst, bandCount))
                return fail(kFlcInterrogateMessage);
            haveBefore = false;
        }
        if (!haveBefore) {
            // The older picture is read again from its offscreen, as a band need not hold all of
            // it. Both bands must cover the same lines, or BandLine would pair different ones.
            if (!ReadBand(previous, previousInfo, before, bandFirst, bandCount))
                return fail(kFlcMemoryMessage);
            haveBefore = true;
        }
        const uint8_t* line = BandLine(band, bandFirst, bandCount, y);
        const uint8_t* old = BandLine(before, bandFirst, bandCount, y);
        if (flc != 0)
            EncodeLineSS2(width, line, old);
        else
            EncodeLineLC(width, line, old);
    }

    if (lines.written > 0) {
        ++chunkCount;
        if (flc == 0) {
            // The FLI chunk has the skipped top lines at byte 6 and the line count at byte 8; the
            // FLC chunk has its line count at byte 6.
            Patch16(chunkStart + 6, static_cast<uint32_t>(lines.skipped));
            Patch16(chunkStart + 8, static_cast<uint32_t>(lines.written));
        } else {
            Patch16(chunkStart + 6, static_cast<uint32_t>(lines.written));
        }
        PadChunk(chunkStart);
    } else {
        // No line changed, so the chunk's opening bytes are taken back. The frame still goes out,
        // as a bare 16-byte header if the palette is the same too, which keeps the number of
        // frames in step with the movie header.
        frame.resize(chunkStart);
    }
    Patch32(0, static_cast<uint32_t>(frame.size()));
    Patch16(6, static_cast<uint32_t>(chunkCount));
    FlushFrame();
    return status;
}

int32_t V_FlcWriter::End()
{
    if (status != 0)
        return status;
    if (stream == nullptr || !header)
        return Fail(-1);
    // The end is noted before the header is rewritten, both to work out the movie's size and to
    // put the stream back behind the last frame afterwards.
    const int32_t end = stream->Position();
    Store32(header.get(), static_cast<uint32_t>(end - fileStart));
    int32_t result = stream->ReadWriteAt(header.get(), kHeaderBytes, fileStart);
    stream->SetPosition(end);
    // Released before the result is looked at, so that the memory goes even when rewriting the
    // header failed.
    Release();
    if (result != 0)
        return Fail(result);
    return 0;
}

V_MovieWriter* MakeFlcWriter() { return NewObject<V_FlcWriter>(); }
