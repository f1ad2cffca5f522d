// The BMP reader drives the progress window the caller opened: after every band of rows
// the bar stands at the stream's position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dialog_test_support.h"
#include "framework/bmp_codec.h"
#include "framework/cursor_kinds.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_stream.h"

using namespace dialog_testing;

namespace {

class BmpProgressTest : public DialogTest {
protected:
    // The read asks for the busy cursor; armed afresh it shows no frame in so short a
    // time, which leaves its state as the tests after this expect it.
    void SetUp() override
    {
        DialogTest::SetUp();
        SetCursorKind(kCursorArrow);
    }
    void TearDown() override
    {
        SetCursorKind(kCursorArrow);
        CloseProgressWindow();
        DialogTest::TearDown();
    }

    // A BMP file header and info header of `bits` a pixel at the front of `file`, the
    // pixels starting at `pixelsAt`.
    static void WriteHeaders(std::vector<uint8_t>& file, int32_t width, int32_t height,
                             uint32_t pixelsAt, uint8_t bits)
    {
        const auto put32 = [&](size_t at, uint32_t v) {
            for (size_t i = 0; i < 4; ++i)
                file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        std::fill(file.begin(), file.begin() + 54, 0);
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, pixelsAt);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(width));
        put32(22, static_cast<uint32_t>(height));
        file[26] = 1;
        file[28] = bits;
    }

    // `file` in a stream rewound for reading.
    static void Fill(V_Stream& in, const std::vector<uint8_t>& file)
    {
        ASSERT_EQ(in.ReadWrite(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())), 0);
        (void)in.SetMode(kStreamReading);
        (void)in.SetPosition(0);
    }
};

TEST_F(BmpProgressTest, TheBarFollowsTheStreamPosition)
{
    // 24 bits, 200 x 150: 600-byte rows, read in two bands of 75 rows.
    const int32_t width = 200, height = 150, pitch = 600;
    std::vector<uint8_t> file(54 + static_cast<size_t>(pitch) * height, 0x40);
    WriteHeaders(file, width, height, 54, 24);

    V_Stream in(kStreamWriting);
    Fill(in, file);
    ASSERT_EQ(OpenProgressWindow(), 0);
    SetProgressRange(static_cast<int32_t>(file.size()));
    ShowProgressWindow();

    V_BmpReader* reader = NewObject<V_BmpReader>();
    reader->Init(&in);
    EXPECT_EQ(reader->Read(), 0);
    V_Offscreen* picture = reader->GetOffscreen();
    reader->Free();
    ASSERT_NE(picture, nullptr);
    picture->Dispose();
    EXPECT_EQ(GetProgressPosition(), static_cast<int32_t>(file.size()));
}

// A reader told not to report leaves the bar, and so the screen, alone: it may decode a
// picture while a pane draws, where a redrawn status line would take the pane's context.
TEST_F(BmpProgressTest, AReaderToldNotToReportLeavesTheBarAlone)
{
    // 8 bits, 64 x 40, grey ramp: 40 rows of 64 bytes after 256 colours.
    const int32_t width = 64, height = 40;
    std::vector<uint8_t> file(54 + 1024 + static_cast<size_t>(width) * height, 0);
    WriteHeaders(file, width, height, 54 + 1024, 8);
    for (size_t i = 0; i < 256; ++i)
        file[54 + 4 * i] = file[55 + 4 * i] = file[56 + 4 * i] = static_cast<uint8_t>(i);
    for (size_t i = 54 + 1024; i < file.size(); ++i)
        file[i] = static_cast<uint8_t>(i);

    V_Stream in(kStreamWriting);
    Fill(in, file);
    ASSERT_EQ(OpenProgressWindow(), 0);
    SetProgressRange(static_cast<int32_t>(file.size()));
    SetProgressPosition(7);
    ShowProgressWindow();

    V_BmpReader* reader = NewObject<V_BmpReader>();
    reader->Init(&in);
    reader->SetReportsProgress(false);
    EXPECT_EQ(reader->Read(), 0);
    V_Offscreen* picture = reader->GetOffscreen();
    reader->Free();
    EXPECT_EQ(GetProgressPosition(), 7);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPixel(5, height - 1), (RGB48{0x3B3B, 0x3B3B, 0x3B3B}));
    picture->Dispose();
}

}  // namespace
