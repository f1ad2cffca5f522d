// Shared by the movie writer tests: a headless 8-bit screen (pixels reach the file
// exactly), a pane that paints a given picture for each viewpoint, an observer with n
// viewpoints, alerts caught from the message box, and a small reader of FLI/FLC files that
// undoes every chunk type the writer makes, independently of the writer's code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "document/preferences.h"
#include "files/flc_writer.h"
#include "framework/offscreen.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"
#include "plat/msgbox.h"
#include "scene/scene.h"
#include "tests/framework/frame_testing.h"
#include "views/scene_observer.h"

namespace movie_testing {

// A picture of colour-table indexes, rows top-down.
struct Picture {
    // The pixels lie row after row with no padding, so a picture is whole only while the vector
    // holds width * height bytes.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // In a picture 4 wide, (1, 2) is byte 2 * 4 + 1 = 9. Nothing is range-checked, so x and y must
    // lie inside the picture.
    uint8_t& At(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    friend bool operator==(const Picture&, const Picture&) = default;
};
inline Picture Flat(int32_t w, int32_t h, uint8_t index)
{
    return Picture{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, index)};
}

inline std::vector<std::string> g_alerts;
// Pictures by viewpoint index; the pane paints the observer's current one.
inline std::vector<Picture> g_pictures;
// Counts calls of PicturePane::Update, including those that return before painting because the
// target or the observer does not fit.
inline int32_t g_draws = 0;
// Called with the viewpoint index after each draw.
inline std::function<void(int32_t)> g_onDraw;

// The destructor is protected, so a pane is made with NewObject and ended with Destroy. The
// observer is a bare pointer that must be set before drawing and outlive the last draw.
class PicturePane : public V_Pane {
public:
    void Update(int32_t, int32_t, int32_t) override
    {
        auto* target = dynamic_cast<V_Offscreen*>(drawTarget);
        ++g_draws;
        if (target == nullptr || observer == nullptr)
            return;
        const int32_t index = observer->viewpointIndex;
        // The index wraps round the list: with 3 pictures, viewpoint 4 shows picture 1. The list
        // must not be empty, since its size is the divisor.
        const Picture& p = g_pictures.at(static_cast<size_t>(index) % g_pictures.size());
        uint8_t** rows = target->GetRowTable();
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(target->BitsPerPixel(), 8);
        // Copying through the row table keeps this independent of how the offscreen orders or pads
        // its rows. The smaller of picture and section limits both directions, and whatever the
        // picture does not cover keeps its old pixels.
        for (int32_t y = 0; y < p.height && y < target->SectionHeight(); ++y)
            std::memcpy(rows[y], p.pixels.data() + static_cast<size_t>(y) * p.width,
                        static_cast<size_t>(std::min(p.width, target->SectionWidth())));
        // Runs only once the pixels are in the target, so a hook may look at the finished frame or
        // change state for the next one.
        if (g_onDraw)
            g_onDraw(index);
    }
    V_SceneObserver* observer = nullptr;

protected:
    ~PicturePane() override = default;
};

// One parsed chunk: its type and its data (after the 6-byte header, pad byte included).
struct Chunk {
    uint16_t type = 0;
    std::vector<uint8_t> data;
};
struct Frame {
    // Where the frame header starts, counted from the beginning of the file; size takes in that
    // 16-byte header as well as the chunks.
    uint32_t offset = 0;
    uint32_t size = 0;
    std::vector<Chunk> chunks;
};
struct Movie {
    std::vector<uint8_t> header;
    std::vector<Frame> frames;
    // The pictures after each frame, as indexes, and the palette (r, g, b) after each.
    std::vector<Picture> pictures;
    // Each entry is 768 bytes, three for each of 256 colours, with the same index as the frame and
    // picture it belongs to.
    std::vector<std::vector<uint8_t>> palettes;
    std::string error;  // empty when the file parsed
};

// Low byte first, read through at(), so running off the end throws std::out_of_range, which
// ParseMovie relies on. The bytes 10 01 (hex) give 0x0110, or 272.
inline uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | (Le16(b, at + 2) << 16); }

// Reads the file and plays every frame. Throws std::out_of_range on a chunk that runs
// past its data, which the caller reports as a failure.
inline Movie ParseMovie(const std::vector<uint8_t>& file)
{
    Movie m;
    // Rules out a throw from the header reads below, which happen before the try block is entered.
    if (file.size() < 128) {
        m.error = "short file";
        return m;
    }
    m.header.assign(file.begin(), file.begin() + 128);
    const bool fli = Le16(file, 4) == kFliMagic;
    const int32_t w = static_cast<int32_t>(Le16(file, 8)), h = static_cast<int32_t>(Le16(file, 10));
    // Picture and palette live outside the frame loop because delta chunks name only what changes;
    // the rest must carry over from the frame before.
    Picture pic = Flat(w, h, 0);
    std::vector<uint8_t> palette(768, 0);
    size_t pos = 128;
    try {
        while (pos < file.size()) {
            Frame f;
            f.offset = static_cast<uint32_t>(pos);
            f.size = Le32(file, pos);
            // The lower limit of 16 also guarantees that pos moves forward, so a frame size of 0
            // cannot keep the loop going for ever.
            if (Le16(file, pos + 4) != kFlcFrameMagic || f.size < 16 || pos + f.size > file.size()) {
                m.error = "bad frame at " + std::to_string(pos);
                return m;
            }
            const uint32_t chunks = Le16(file, pos + 6);
            size_t c = pos + 16;
            for (uint32_t k = 0; k < chunks; ++k) {
                Chunk ch;
                const uint32_t size = Le32(file, c);
                ch.type = static_cast<uint16_t>(Le16(file, c + 4));
                // A size under 6 would put the end of the copied range before its start. The other
                // test keeps the chunk inside its frame, which is already known to lie inside the
                // file.
                if (size < 6 || c + size > pos + f.size) {
                    m.error = "bad chunk";
                    return m;
                }
                ch.data.assign(file.begin() + static_cast<ptrdiff_t>(c + 6), file.begin() + static_cast<ptrdiff_t>(c + size));
                const std::vector<uint8_t>& d = ch.data;
                size_t i = 0;
                // Both readers share the cursor i and check against this chunk's own data, so a
                // packet that asks for too much throws instead of reading into the next chunk.
                auto byte = [&] { return d.at(i++); };
                auto word = [&] {
                    const uint32_t v = Le16(d, i);
                    i += 2;
                    return v;
                };
                // A packet is a number of colours to skip, a count and then the r, g, b triples.
                // The colour index runs on between packets: skip 2, count 3 sets colours 2 to 4,
                // and a following skip of 5 starts at 10.
                if (ch.type == kFlcChunkPalette) {
                    const uint32_t packets = word();
                    size_t colour = 0;
                    for (uint32_t p = 0; p < packets; ++p) {
                        colour += byte();
                        uint32_t n = byte();
                        // A byte cannot hold 256, so 0 stands for it: skip 0, count 0 replaces the
                        // whole table with 768 bytes.
                        if (n == 0)
                            n = 256;
                        for (uint32_t q = 0; q < n; ++q, ++colour)
                            for (int rgb = 0; rgb < 3; ++rgb)
                                palette.at(colour * 3 + rgb) = byte();
                    }
                } else if (ch.type == kFlcChunkByteRun) {
                    // Covers all rows from the top, each coded by itself. A row ends when x
                    // reaches the width, which is why the packet count can be ignored.
                    for (int32_t y = 0; y < h; ++y) {
                        (void)byte();  // packet count: only its low 8 bits are kept
                        int32_t x = 0;
                        while (x < w) {
                            // Here a positive count repeats one byte and a negative one copies
                            // bytes as they are. For width 8, the bytes 05 07 FD 01 02 03 give
                            // five 7s, then 1, 2, 3.
                            const auto n = static_cast<int8_t>(byte());
                            if (n > 0) {
                                const uint8_t v = byte();
                                for (int32_t r = 0; r < n; ++r)
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = v;
                            } else {
                                for (int32_t r = 0; r < -n; ++r)
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = byte();
                            }
                        }
                    }
                } else if (ch.type == kFlcChunkLineDelta) {
                    // The first word is the top changed line and the second the number of lines
                    // from there on; lines outside that band keep the previous frame's pixels.
                    int32_t y = static_cast<int32_t>(word());
                    const uint32_t count = word();
                    for (uint32_t l = 0; l < count; ++l, ++y) {
                        const uint32_t packets = byte();
                        int32_t x = 0;
                        for (uint32_t p = 0; p < packets; ++p) {
                            x += byte();
                            const auto n = static_cast<int8_t>(byte());
                            // The signs mean the opposite of the byte-run chunk: positive copies,
                            // negative repeats. From x = 0, the packet 03 02 09 08 leaves three
                            // pixels alone, sets pixels 3 and 4 to 9 and 8, and ends at x = 5.
                            if (n > 0) {
                                for (int32_t r = 0; r < n; ++r)
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = byte();
                            } else {
                                const uint8_t v = byte();
                                for (int32_t r = 0; r < -n; ++r)
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = v;
                            }
                        }
                    }
                } else if (ch.type == kFlcChunkWordDelta) {
                    // Counts only lines that carry a packet count. The skip and last-pixel words
                    // below continue without lowering it, as they come in front of such a line.
                    uint32_t count = word();
                    int32_t y = 0;
                    while (count > 0) {
                        const uint32_t op = word();
                        // Both top bits set means a line skip, stored as a negative 16-bit number:
                        // 0xFFFD moves down 0x10000 - 0xFFFD = 3 lines.
                        if ((op & 0xC000) == 0xC000) {
                            y += static_cast<int32_t>(0x10000 - op);
                            continue;
                        }
                        // The low byte is the last pixel of the current line, needed for odd
                        // widths because packets write pixels in pairs. y stays put, since the
                        // same line's packet count is still to come: 0x8005 sets that pixel to 5.
                        if ((op & 0xC000) == 0x8000) {
                            pic.pixels.at(static_cast<size_t>(y) * w + (w - 1)) = static_cast<uint8_t>(op);
                            continue;
                        }
                        int32_t x = 0;
                        // An op of 0 is a line without packets; it still moves y on and uses up
                        // one of the counted lines.
                        for (uint32_t p = 0; p < op; ++p) {
                            x += byte();
                            const auto n = static_cast<int8_t>(byte());
                            if (n > 0) {
                                // The count is in pairs while the skip before it is in single
                                // pixels, so n = 3 copies six bytes.
                                for (int32_t r = 0; r < 2 * n; ++r)
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = byte();
                            } else {
                                // The pair is read once, in order, and then repeated: n = -2 with
                                // the bytes 4 and 6 writes 4 6 4 6.
                                const uint8_t a = byte(), b = byte();
                                for (int32_t r = 0; r < -n; ++r) {
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = a;
                                    pic.pixels.at(static_cast<size_t>(y) * w + x++) = b;
                                }
                            }
                        }
                        ++y;
                        --count;
                    }
                } else {
                    m.error = "unknown chunk " + std::to_string(ch.type);
                    return m;
                }
                (void)fli;
                f.chunks.push_back(std::move(ch));
                // Steps by the stored size rather than by what was decoded, so an unread pad byte
                // does not shift the next chunk.
                c += size;
            }
            if (c != pos + f.size) {
                m.error = "frame size does not match its chunks";
                return m;
            }
            pos += f.size;
            // The three lists grow together, only after the whole frame has decoded, so one index
            // serves them all. The picture and palette are copied because later frames go on
            // changing them.
            m.frames.push_back(std::move(f));
            m.pictures.push_back(pic);
            m.palettes.push_back(palette);
        }
    } catch (const std::out_of_range&) {
        // Frames completed before the bad one stay in the result, so a caller has to look at error
        // and not just at the number of frames.
        m.error = "data runs past its chunk";
    }
    return m;
}

// Reads back the whole stream from offset 0, then restores the position. The stream is left in
// writing mode, whatever mode it came in with.
inline std::vector<uint8_t> StreamBytes(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const int32_t kept = s.Position();
    (void)s.SetMode(kStreamReading);
    if (length > 0) {
        EXPECT_EQ(s.ReadWriteAt(bytes.data(), length, 0), 0);
    }
    (void)s.SetMode(kStreamWriting);
    (void)s.SetPosition(kept);
    return bytes;
}

// The headless 8-bit screen, a scene observer, the picture pane and the export options.
class MovieTest : public frame_testing::FrameTest {
protected:
    void SetUp() override
    {
        // Set ahead of the base SetUp so that the depth is already in place when that runs;
        // PicturePane::Update insists on 8 bits.
        screenDepth = 8;
        FrameTest::SetUp();
        g_alerts.clear();
        g_pictures.clear();
        g_draws = 0;
        g_onDraw = nullptr;
        // The text is copied into a string, so it can be examined after the message box call is
        // over; 1 is the answer the caller gets.
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
        gObserverBeepHook = [](int32_t) {};
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        observer = NewObject<V_SceneObserver>();
        ASSERT_EQ(observer->Init(scene), 0);
        pane = NewObject<PicturePane>();
        pane->Init(0);
        pane->observer = observer;
        options = NewObject<V_PrefTransfer>();
        options->Reset();
        options->frameRate = 10;
        options->colourFlag = 1;
    }
    void TearDown() override
    {
        // The pane goes before the observer it points to, and the observer before the scene it was
        // initialised with.
        pane->Destroy();
        options->Destroy();
        observer->Destroy();
        scene->Destroy();
        // A hook may have captured locals of the test that has just ended, so it must not survive
        // into the next one.
        g_onDraw = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        FrameTest::TearDown();
    }

    // n viewpoints, yaw i for viewpoint i.
    void Viewpoints(int32_t n)
    {
        observer->ClearViewpoints();
        for (int32_t i = 0; i < n; ++i) {
            auto* v = NewObject<V_Viewpoint>();
            // The yaw carries its whole number in the upper 16 bits: viewpoint 3 gets 0x30000.
            v->Set(0, 0, 0, 0, 0, i << 16);
            ASSERT_GE(observer->viewpoints->AppendItem(v), 0);
        }
    }

    // Writes a movie of the pictures (one viewpoint each) through the writer's operations
    // as the export driver calls them. Answers End's result.
    int32_t Write(V_MovieWriter* writer, const std::vector<Picture>& pictures, V_Stream& out)
    {
        // Must be filled before WriteFrames, because the pane takes its pixels from this list.
        // With one viewpoint per picture, the index does not wrap.
        g_pictures = pictures;
        Viewpoints(static_cast<int32_t>(pictures.size()));
        // The first picture sets the size of the whole movie, so the others should match it; an
        // empty list throws here.
        const plat::Rect rect{0, 0, pictures.at(0).width, pictures.at(0).height};
        (void)writer->Init(options, &out);
        (void)writer->Begin(rect, 8, static_cast<int32_t>(pictures.size()));
        (void)writer->WriteFrames(pane, observer);
        const int32_t result = writer->End();
        // The writer is used up: a caller hands over a fresh one and must not touch it after
        // Write.
        writer->Destroy();
        return result;
    }
    // Without a result pointer, a nonzero answer fails the test; a test that expects the writer to
    // fail passes one and judges the value itself.
    std::vector<uint8_t> WriteFlc(const std::vector<Picture>& pictures, int32_t* result = nullptr)
    {
        V_Stream out(kStreamWriting);
        const int32_t r = Write(MakeFlcWriter(), pictures, out);
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        return StreamBytes(out);
    }

    // The 8-bit colour table every frame offscreen has on this screen.
    std::vector<plat::RGBQUAD> ScreenTable()
    {
        auto* o = NewObject<V_Offscreen>();
        EXPECT_EQ(o->Create(plat::Rect{0, 0, 1, 1}, -1, nullptr), 0);
        // Room for the 40-byte header and 256 colour entries of 4 bytes. No pixel buffer is given
        // to GetDIBits, as only the table behind the header is wanted.
        std::vector<uint8_t> info(40 + 1024, 0);
        auto* h = reinterpret_cast<plat::BITMAPINFOHEADER*>(info.data());
        h->biSize = 40;
        h->biWidth = 1;
        h->biHeight = 1;
        h->biPlanes = 1;
        h->biBitCount = 8;
        EXPECT_GT(plat::GetDIBits(o->GetDC(), o->GetBitmap(), 0, 1, nullptr,
                                  reinterpret_cast<plat::BITMAPINFO*>(info.data()), plat::DIB_RGB_COLORS),
                  0);
        o->Dispose();
        std::vector<plat::RGBQUAD> table(256);
        std::memcpy(table.data(), info.data() + 40, 1024);
        return table;
    }

    V_Scene* scene = nullptr;
    V_SceneObserver* observer = nullptr;
    PicturePane* pane = nullptr;
    V_PrefTransfer* options = nullptr;
};

// ---- The outside decoder -----------------------------------------------------------------------

inline bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// The process id keeps test runs going on side by side apart. Within one process the name must
// differ, since a second call with the same name empties the directory again.
inline std::filesystem::path ScratchDir(const std::string& name)
{
    auto dir = std::filesystem::temp_directory_path() /
               ("yd_movie_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void WritePpm(const std::filesystem::path& path, const Picture& p, const std::vector<plat::RGBQUAD>& table)
{
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << p.width << ' ' << p.height << "\n255\n";
    // The table is indexed without a check and needs an entry for each index in use; 256 covers
    // any byte. The colours are picked by field name because PPM wants red, green, blue, whereas
    // RGBQUAD stores blue first.
    for (const uint8_t i : p.pixels) {
        const plat::RGBQUAD& c = table[i];
        const char rgb[3] = {static_cast<char>(c.rgbRed), static_cast<char>(c.rgbGreen), static_cast<char>(c.rgbBlue)};
        f.write(rgb, 3);
    }
}

// The number of pixels ImageMagick's compare finds different, or -1 when it could not run.
inline long ComparePixels(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // compare reports its count on standard error, hence the redirection into the pipe; null:
    // discards the difference image.
    const std::string command = "compare -metric AE '" + a.string() + "' '" + b.string() + "' null: 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char text[128] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, pipe);
    ::pclose(pipe);
    text[got] = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // No leading number means an error message came back, such as the shell not finding the
    // command. Text after a number is ignored.
    return end == text ? -1 : n;
}

// Decodes the movie with ffmpeg into PNG frames; their paths, in order.
inline std::vector<std::filesystem::path> FfmpegFrames(const std::filesystem::path& movie,
                                                       const std::filesystem::path& dir)
{
    // With -vsync 0 the frames pass through without being doubled or dropped to suit a frame rate,
    // so the PNG files can be matched to the movie's frames.
    const std::string command = "ffmpeg -v error -y -i '" + movie.string() + "' -vsync 0 '" +
                                (dir / "frame_%04d.png").string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::filesystem::path> frames;
    // The numbering starts at 1 and the first gap ends the list. The directory should hold no
    // older frames, or they would be counted too.
    for (int i = 1;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        if (!std::filesystem::exists(dir / name))
            break;
        frames.push_back(dir / name);
    }
    return frames;
}

}  // namespace movie_testing
