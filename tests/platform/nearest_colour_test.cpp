// Deep pixels read into a colour table take the nearest entry (the first of equals), the
// same answer however often a colour comes back and whatever colours came between.
#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace plat {
namespace {

using namespace testing_gdi;

uint32_t BruteNearest(const RGBQUAD* table, uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    uint32_t best = 0;
    int bestDist = 1 << 30;
    for (uint32_t i = 0; i < 256; ++i) {
        const int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

TEST(NearestColour, DeepRowsIntoEightBitsMatchAFullSearch)
{
    // Far more colours than any cache holds, each of the first half met again later.
    const int w = 256, h = 96;
    Section src(32, w, h);
    std::mt19937 rng(11);
    std::vector<uint32_t> colours;
    for (int i = 0; i < w * h / 2; ++i)
        colours.push_back(rng() & 0xFFFFFF);
    for (int i = 0; i < w * h / 2; ++i)
        colours.push_back(colours[rng() % colours.size()]);
    for (int y = 0; y < h; ++y)
        std::memcpy(src.bits + y * src.pitch, colours.data() + y * w, static_cast<size_t>(w) * 4);

    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h);
    SelectObject(src.dc, src.oldBm);
    ASSERT_EQ(GetDIBits(src.dc, src.bm, 0, h, rows.data(), bi, DIB_RGB_COLORS), h);
    src.oldBm = SelectObject(src.dc, src.bm);
    const auto* table = reinterpret_cast<const RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(rows[static_cast<size_t>(i)], BruteNearest(table, colours[static_cast<size_t>(i)]))
            << "pixel " << i << " colour " << std::hex << colours[static_cast<size_t>(i)];
}

}  // namespace
}  // namespace plat
