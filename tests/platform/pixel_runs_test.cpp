// Writers that take a row or a block at once must leave exactly the pixels their one-pixel
// forms leave: a run of carried colours against SetPixel after SetPixel, rows of a
// narrower image against the pixels beside them, and patterns of one kind of bit against
// the solid brush of their colour.
#include "gdi_test_support.h"

#include "plat/pixel_run.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

using namespace testing_gdi;

// Colours that depend on what the pixel before read back as, the way an error carried
// along a row does; the answers seen are kept.
class CarriedColours final : public PixelRunSource {
public:
    explicit CarriedColours(uint32_t seed) : rng(seed) {}
    COLORREF Next(int32_t, COLORREF previous) override
    {
        answers.push_back(previous);
        const uint32_t base = rng() & 0xFFFFFF;
        const uint32_t back = previous == CLR_INVALID ? 0 : previous;
        return (base ^ (back >> 1)) & 0xFFFFFF;
    }
    std::vector<COLORREF> answers;

private:
    std::mt19937 rng;
};

TEST(PixelRuns, ARunWritesAndAnswersAsSetPixelDoesThroughTheClip)
{
    struct Run {
        const char* what;
        int32_t x, y, count;
    };
    // The clip leaves out columns 5-8 of rows 2-5; the section is 20 x 8.
    const Run runs[] = {
        {"inside", 0, 0, 20},
        {"across the hole", 0, 3, 20},
        {"starting in the hole", 6, 4, 10},
        {"past both sides", -4, 1, 30},
        {"a row outside", 0, 9, 5},
        {"one pixel", 19, 7, 1},
    };
    for (int depth : kDepths) {
        for (const Run& r : runs) {
            SCOPED_TRACE(::testing::Message() << depth << " bits, " << r.what);
            Section byRun(depth, 20, 8), byPixel(depth, 20, 8);
            byRun.Randomize(3);
            byPixel.Randomize(3);
            for (Section* s : {&byRun, &byPixel}) {
                HRGN clip = CreateRectRgn(0, 0, 20, 8);
                SelectClipRgn(s->dc, clip);
                DeleteObject(clip);
                ExcludeClipRect(s->dc, 5, 2, 9, 6);
            }
            CarriedColours run(11), pixels(11);
            SetPixelRun(byRun.dc, r.x, r.y, r.count, run);
            COLORREF previous = CLR_INVALID;
            for (int32_t i = 0; i < r.count; ++i)
                previous = SetPixel(byPixel.dc, r.x + i, r.y, pixels.Next(i, previous));
            EXPECT_EQ(run.answers, pixels.answers);
            EXPECT_EQ(byRun.Bytes(), byPixel.Bytes());
        }
    }
    // A context that is no context asks for every colour and stores nothing.
    CarriedColours none(5);
    SetPixelRun(nullptr, 0, 0, 3, none);
    EXPECT_EQ(none.answers, (std::vector<COLORREF>{CLR_INVALID, CLR_INVALID, CLR_INVALID}));
}

TEST(PixelRuns, RowsOfANarrowerImageLeaveThePixelsBesideThem)
{
    // 11 pixels wide into 16: at 1 and 4 bits the last byte is shared with pixels the
    // image does not reach.
    for (int depth : kDepths) {
        for (bool sameTable : {true, false}) {
            if (depth > 8 && !sameTable)
                continue;
            SCOPED_TRACE(::testing::Message() << depth << " bits" << (sameTable ? "" : ", another table"));
            Section source(depth, 11, 5);
            source.Randomize(21);
            std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
            auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
            bi->bmiHeader = {sizeof(BITMAPINFOHEADER), 11, 5, 1, static_cast<uint16_t>(depth), BI_RGB, 0, 0, 0, 0, 0};
            std::vector<uint8_t> rows(static_cast<size_t>(((11 * depth + 31) / 32) * 4 * 5));
            SelectObject(source.dc, source.oldBm);
            ASSERT_EQ(GetDIBits(source.dc, source.bm, 0, 5, rows.data(), bi, DIB_RGB_COLORS), 5);
            source.oldBm = SelectObject(source.dc, source.bm);

            // The target's table is the image's, or another one: a copy or a conversion.
            Section target(depth, 16, 5, {}, sameTable ? 7 : 8);
            target.Randomize(33);
            // What SetDIBits should leave: the image's pixels as SetPixel stores their
            // colours, the rest as they were.
            Section expected(depth, 16, 5, {}, sameTable ? 7 : 8);
            std::memcpy(expected.bits, target.bits, static_cast<size_t>(target.pitch * 5));
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 11; ++x)
                    SetPixel(expected.dc, x, y, GetPixel(source.dc, x, y));
            SelectObject(target.dc, target.oldBm);
            ASSERT_EQ(SetDIBits(target.dc, target.bm, 0, 5, rows.data(), bi, DIB_RGB_COLORS), 5);
            target.oldBm = SelectObject(target.dc, target.bm);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(GetPixel(target.dc, x, y), GetPixel(expected.dc, x, y)) << x << "," << y;
        }
    }
}

TEST(PixelRuns, APatternOfOneKindOfBitFillsAsTheSolidBrushOfItsColour)
{
    const COLORREF text = RGB(0x20, 0x90, 0xE0), background = RGB(0xF0, 0x30, 0x10);
    struct Case {
        uint16_t bits;
        COLORREF colour;  // the solid brush's
    };
    // Pattern rows are words; 1 bits take the background colour, 0 bits the text colour.
    const Case cases[] = {{0xFF, background}, {0x00, text}};
    const Point shape[] = {{1, 1}, {17, 2}, {12, 9}, {3, 7}};
    for (int depth : kDepths) {
        for (const Case& c : cases) {
            for (int mix : {R2_COPYPEN, R2_XORPEN, R2_MASKPEN, R2_NOT}) {
                SCOPED_TRACE(::testing::Message() << depth << " bits, pattern " << c.bits << ", mix " << mix);
                const uint16_t rows[8] = {c.bits, c.bits, c.bits, c.bits, c.bits, c.bits, c.bits, c.bits};
                HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
                HBRUSH pattern = CreatePatternBrush(bm);
                HBRUSH solid = CreateSolidBrush(c.colour);
                Section byPattern(depth, 20, 10), bySolid(depth, 20, 10);
                for (auto [s, brush] : {std::pair{&byPattern, pattern}, std::pair{&bySolid, solid}}) {
                    s->Randomize(9);
                    SetTextColor(s->dc, text);
                    SetBkColor(s->dc, background);
                    SetROP2(s->dc, mix);
                    HGDIOBJ oldBrush = SelectObject(s->dc, brush);
                    HGDIOBJ oldPen = SelectObject(s->dc, GetStockObject(NULL_PEN));
                    Polygon(s->dc, shape, 4);
                    SelectObject(s->dc, oldPen);
                    SelectObject(s->dc, oldBrush);
                }
                EXPECT_EQ(byPattern.Bytes(), bySolid.Bytes());
                DeleteObject(solid);
                DeleteObject(pattern);
                DeleteObject(bm);
            }
        }
    }
}

}  // namespace
}  // namespace plat
