// Fuzz entry: a BMP file read into an offscreen, and a picture read written back at every
// depth and read again.
#include "framework/bmp_codec.h"
#include "framework/drawing_layer.h"
#include "framework/offscreen.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "plat/msgbox.h"
#include "plat/window.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

void StartScreenOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        // The reader's messages would wait for a press of OK.
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return plat::IDOK; });
        return true;
    }();
    (void)started;
}

// Reads a BMP file from `stream`; the picture (the caller's) or null.
V_Offscreen* ReadPicture(V_Stream& stream)
{
    V_BmpReader* reader = NewObject<V_BmpReader>();
    Require(reader != nullptr, "a reader can be made");
    reader->Init(&stream);
    const int32_t result = reader->Read();
    V_Offscreen* picture = reader->GetOffscreen();
    reader->Free();
    Require(result == 0 || result == -1, "a BMP file reads as done or refused");
    Require((result == 0) == (picture != nullptr), "a picture exactly when the read succeeds");
    return picture;
}

void Bounds(V_Offscreen* picture, int32_t& width, int32_t& height)
{
    plat::Rect r;
    picture->GetBounds(r);
    width = r.Width();
    height = r.Height();
}

}  // namespace

void BmpEntry(const uint8_t* data, size_t size)
{
    StartScreenOnce();
    V_Stream in(kStreamWriting);
    if (size > 0)
        (void)in.ReadWrite(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    (void)in.SetMode(kStreamReading);
    (void)in.SetPosition(0);
    V_Offscreen* picture = ReadPicture(in);
    if (picture == nullptr)
        return;
    int32_t width = 0;
    int32_t height = 0;
    Bounds(picture, width, height);
    Require(width >= 1 && width <= kBmpMaxSide && height >= 1 && height <= kBmpMaxSide &&
                int64_t{width} * height <= kBmpMaxPixels,
            "a picture read keeps within the size limits");
    // Small pictures are written back at each depth, compressed where the depth allows, and
    // read again at the same size.
    if (int64_t{width} * height <= 4096) {
        for (const int32_t depth : {1, 4, 8, 24}) {
            V_Stream out(kStreamWriting);
            V_BmpWriter* writer = NewObject<V_BmpWriter>();
            Require(writer != nullptr, "a writer can be made");
            writer->Init(&out, picture);
            const int32_t written = writer->Write(depth, depth == 8 ? 1 : 0, 1);
            writer->Free();
            Require(written == 0, "a picture read can be written");
            (void)out.SetMode(kStreamReading);
            (void)out.SetPosition(0);
            V_Offscreen* back = ReadPicture(out);
            Require(back != nullptr, "a picture written reads back");
            int32_t backWidth = 0;
            int32_t backHeight = 0;
            Bounds(back, backWidth, backHeight);
            Require(backWidth == width && backHeight == height, "a picture read back keeps its size");
            back->Dispose();
        }
    }
    picture->Dispose();
}

}  // namespace fuzz
