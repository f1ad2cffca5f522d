// The textured rasteriser's entries on real offscreens: a 16 x 16 texture whose texel is
// (row << 4 | column), tagged shade records whose entries say which table and texel a
// pixel came from, and the gradient rule on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/global_memory.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "raster/clip_region.h"
#include "raster/depth_slices.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "raster/span_raster.h"
#include "raster/textured_draw.h"
#include "raster/textured_fill.h"
#include "raster/textured_polygon2.h"
#include "scene/shade_tables.h"
#include "tests/framework/offscreen_test_support.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr uint8_t kBackground = 0xCD;

template <class T>
V_TypedArray<T>* MakeList(const std::vector<T>& items)
{
    auto* list = NewObject<V_TypedArray<T>>();
    EXPECT_EQ(list->InitItems(0, 8), 0);
    for (const T& item : items)
        EXPECT_GE(list->AppendItem(item), 0);
    return list;
}

// A tagged record: every table entry names its table word and the texel; entries past
// the 216-colour cube are zero, as the real tables keep them.
std::unique_ptr<V_ShadeRecord> TaggedRecord()
{
    auto r = std::make_unique<V_ShadeRecord>();
    std::memset(r.get(), 0, sizeof(V_ShadeRecord));
    for (uint32_t t = 0; t < 216; ++t) {
        r->pixels32[t] = 0x12000000u | t;
        r->pixels24[t] = 0x340000u | t;
        r->pixels16[t] = static_cast<uint16_t>(0x5600u | t);
        for (uint32_t cell = 0; cell < 4; ++cell) {
            r->cells8[cell][t] = static_cast<uint8_t>(cell + 1);
            r->cells4[cell][t] = static_cast<uint8_t>(0x11 * (cell + 1));
        }
    }
    return r;
}

struct FaceInput {
    std::vector<Point2> points;
    std::vector<TexturePair> pairs;
    uint32_t z = 0x100000;
};

class TexturedFillTest : public ::testing::Test {
protected:
    void SetUp() override { Start(32, -1); }
    void TearDown() override { Stop(); }

    void Start(int32_t screenDepth, int32_t depth)
    {
        offscreen_test::StartScreen(screenDepth);
        RegisterSpanRasterisers();
        gFlashGraphics = 1;
        dest_ = NewObject<V_Offscreen>();
        ASSERT_EQ(dest_->Create(plat::Rect{0, 0, kWidth, kHeight}, depth, nullptr), 0);
        dest_->SetScreenRect(plat::Rect{0, 0, kWidth, kHeight});
        gPaneOffscreen = dest_;
        const bool software = depth != 1;  // 1 bit has no software path
        if (software) {
            ASSERT_EQ(dest_->HasDirectAccess(), 1);
        }
        InitPolygonPipeline();
        InitRasterBuffers();
        auto* unbounded = NewObject<V_ClipRegion>();
        unbounded->Init();
        region_ = unbounded->FromRect(0, 0, kWidth, kHeight);
        unbounded->Delete();
        ASSERT_NE(region_, nullptr);
        if (software) {
            ASSERT_EQ(region_->rasterMode, kRasterModeSoftware);
        }
        image_ = MakeImage(16, 16);
        record_ = TaggedRecord();
        params_.colourTables = record_.get();
        params_.image = image_;
        (void)dest_->SetRasterTarget();
        Clear();
    }
    void Stop()
    {
        GlobalMemoryClearFault();
        if (region_ != nullptr)
            region_->Delete();
        region_ = nullptr;
        for (V_Pixmap* p : images_)
            p->Dispose();
        images_.clear();
        FreeRasterBuffers();
        ExitPolygonPipeline();
        gFlashGraphics = 0;
        for (RasterFormat f : {RasterFormat::Planar4, RasterFormat::Packed4, RasterFormat::Bits8, RasterFormat::Bits16,
                               RasterFormat::Bits24, RasterFormat::Bits32})
            RegisterRasterRoutines(f, {});
        gFillPolygon = nullptr;
        gFillPolygonInRegion = nullptr;
        offscreen_test::StopScreen();
    }

    V_Pixmap* MakeImage(int32_t w, int32_t h)
    {
        auto* p = NewObject<V_Pixmap>();
        EXPECT_EQ(p->Create(plat::Rect{0, 0, w, h}, 8), 0);
        uint8_t** rows = p->GetRowTable();
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < w; ++c)
                rows[r][c] = static_cast<uint8_t>((r << 4) | (c & 15));
        images_.push_back(p);
        return p;
    }

    void Clear()
    {
        uint8_t** rows = dest_->GetRowTable();
        for (int32_t r = 0; r < dest_->SectionHeight(); ++r)
            std::memset(rows[r], kBackground, static_cast<size_t>(dest_->GetRowBytes()));
    }
    uint32_t Pixel32(int32_t x, int32_t y) const
    {
        uint32_t v;
        std::memcpy(&v, dest_->GetRowTable()[y] + 4 * x, 4);
        return v;
    }
    // Every pixel against texel(x - ox, y - oy) through the test's colour table: -1 and
    // pixels above or left of (ox, oy) untouched, texels past the cube read the zero entries.
    void ExpectTexelMap(int32_t (*texel)(int32_t x, int32_t y), int32_t ox, int32_t oy) const
    {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t t = texel(x - ox, y - oy);
                const uint32_t want = t < 0 || x < ox || y < oy ? 0xCDCDCDCDu
                                      : t >= 216                ? 0u
                                                                : 0x12000000u | static_cast<uint32_t>(t);
                ASSERT_EQ(Pixel32(x, y), want) << x << ", " << y;
            }
    }
    // Every byte of the section still the background.
    bool Untouched() const
    {
        uint8_t** rows = dest_->GetRowTable();
        for (int32_t r = 0; r < dest_->SectionHeight(); ++r)
            for (int32_t b = 0; b < dest_->GetRowBytes(); ++b)
                if (rows[r][b] != kBackground)
                    return false;
        return true;
    }

    // The pipeline's three lists for a face.
    struct Lists {
        V_PointList* points;
        V_ColorRecordList* colours;
        V_TexturePairList* pairs;
        explicit Lists(const FaceInput& in)
        {
            points = MakeList(in.points);
            std::vector<V_ColorRecord> records(in.points.size());
            for (V_ColorRecord& c : records)
                c.reciprocal = in.z;
            colours = MakeList(records);
            pairs = MakeList(in.pairs);
        }
        ~Lists()
        {
            points->Destroy();
            colours->Destroy();
            pairs->Destroy();
        }
    };
    int32_t Draw(const FaceInput& in, const TextureDrawParams& params)
    {
        Lists lists(in);
        return DrawTexturedFace(dest_, lists.pairs, lists.points, lists.colours, region_, params);
    }

    V_Offscreen* dest_ = nullptr;
    V_ClipRegion* region_ = nullptr;
    V_Pixmap* image_ = nullptr;
    std::vector<V_Pixmap*> images_;
    std::unique_ptr<V_ShadeRecord> record_;
    TextureDrawParams params_;
};

FaceInput Square(int32_t x0, int32_t y0, int32_t size, int32_t texels)
{
    return {{{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}},
            {{0, 0}, {texels << 16, 0}, {texels << 16, texels << 16}, {0, texels << 16}}};
}

// Expected: pixel (x, y) of the drawn area shows texel `texel(x, y)` through the 32-bit
// table, and no other pixel changed.
struct MapCase {
    const char* name;
    FaceInput face;
    int32_t flipU, mirrorU, transparent;
    int32_t result;
    // Texel of pixel (x, y) relative to the face's first point, or -1 for untouched.
    int32_t (*texel)(int32_t x, int32_t y);
};

TEST_F(TexturedFillTest, MappingCases)
{
    // u starts at the left edge's x, v at the row's centre, each rounded: with one texel
    // per pixel, pixel (x, y) shows column x of row y + 1.
    const MapCase cases[] = {
        {"square maps the image once", Square(8, 4, 16, 16), 0, 0, 0, 0,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 ? (((y + 1) & 15) << 4) | x : -1; }},
        {"triangle", {{{8, 4}, {24, 4}, {8, 20}}, {{0, 0}, {16 << 16, 0}, {0, 16 << 16}}}, 0, 0, 0, 0,
         [](int32_t x, int32_t y) { return y < 16 && x < 16 - y ? (((y + 1) & 15) << 4) | x : -1; }},
        {"counter-clockwise draws nothing", {{{8, 4}, {8, 20}, {24, 4}}, {{0, 0}, {0, 16 << 16}, {16 << 16, 0}}}, 0, 0,
         0, 0, [](int32_t, int32_t) { return -1; }},
        {"one row draws nothing", {{{8, 4}, {24, 4}, {30, 4}}, {{0, 0}, {1, 0}, {2, 0}}}, 0, 0, 0, 0,
         [](int32_t, int32_t) { return -1; }},
        {"outside the region", Square(70, 4, 16, 16), 0, 0, 0, 1, [](int32_t, int32_t) { return -1; }},
        {"flip u", Square(8, 4, 16, 16), 1, 0, 0, 0,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 ? (((y + 1) & 15) << 4) | (15 - x) : -1; }},
        {"mirror u over two copies", Square(8, 4, 16, 32), 0, 1, 0, 0,
         [](int32_t x, int32_t y) {
             const int32_t c = 2 * x;  // 32 texels over 16 pixels; v repeats
             return x < 16 && y < 16 ? (((2 * y + 1) & 15) << 4) | (c < 16 ? c : 31 - c) : -1;
         }},
        {"transparent texel 0 is skipped", Square(8, 4, 16, 16), 0, 0, 1, 0,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 && (x != 0 || y != 15) ? (((y + 1) & 15) << 4) | x : -1; }},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        TextureDrawParams p = params_;
        p.flipU = c.flipU;
        p.mirrorU = c.mirrorU;
        p.transparent = c.transparent;
        EXPECT_EQ(Draw(c.face, p), c.result);
        const Point2 o = c.face.points[0];
        ASSERT_NO_FATAL_FAILURE(ExpectTexelMap(c.texel, o.x, o.y));
        EXPECT_EQ(gRasterTarget, dest_);
    }
}

// Texels past the cube read the zero entries; a missing or empty image, or no scratch
// room, draws nothing.
TEST_F(TexturedFillTest, NothingOrZeroWhereTheDataGivesNothing)
{
    V_Pixmap* high = MakeImage(4, 4);
    for (int32_t r = 0; r < 4; ++r)
        std::memset(high->GetRowTable()[r], 250, 4);
    TextureDrawParams p = params_;
    p.image = high;
    EXPECT_EQ(Draw(Square(2, 2, 4, 4), p), 0);
    for (int32_t y = 2; y < 6; ++y)
        for (int32_t x = 2; x < 6; ++x)
            EXPECT_EQ(Pixel32(x, y), 0u);

    V_Pixmap* empty = NewObject<V_Pixmap>();
    ASSERT_EQ(empty->Create(plat::Rect{0, 0, 0, 5}, 8), 0);
    images_.push_back(empty);
    const struct {
        const char* name;
        V_Offscreen* image;
    } none[] = {{"no image", nullptr}, {"0 texels wide", empty}};
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        Clear();
        p.image = c.image;
        EXPECT_EQ(Draw(Square(2, 2, 8, 8), p), 0);
        EXPECT_TRUE(Untouched());
    }
}

TEST_F(TexturedFillTest, AllocationFailuresDrawNothing)
{
    const Lists lists(Square(3, 5, 20, 16));
    for (int64_t k = 1;; ++k) {
        FreeRasterBuffers();
        InitRasterBuffers();
        Clear();
        GlobalMemoryFailAt(k, GlobalMemoryFault::Once);
        const int32_t r = DrawTexturedFace(dest_, lists.pairs, lists.points, lists.colours, region_, params_);
        const bool hit = GlobalMemoryFaultHit();
        GlobalMemoryClearFault();
        if (!hit) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(Pixel32(3, 5), 0x12000000u);
            break;
        }
        SCOPED_TRACE(k);
        EXPECT_TRUE(r == 0 || r == 1);
        EXPECT_TRUE(Untouched());
        ASSERT_LT(k, 200);
    }
}

// A polygon larger than the section is kept to the region; nothing lands outside.
TEST_F(TexturedFillTest, KeptToTheRegion)
{
    FaceInput big = {{{-40, -30}, {100, -30}, {100, 90}, {-40, 90}},
                     {{0, 0}, {140 << 16, 0}, {140 << 16, 120 << 16}, {0, 120 << 16}}};
    EXPECT_EQ(Draw(big, params_), 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_NE(Pixel32(x, y), 0xCDCDCDCDu) << x << ", " << y;
    // The section's columns past the bounds stay as they were.
    uint8_t** rows = dest_->GetRowTable();
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t b = kWidth * 4; b < dest_->GetRowBytes(); ++b)
            ASSERT_EQ(rows[y][b], kBackground);
}

// A face whose z varies goes through the subdivision and covers what the same face with
// constant z covers; the test switch fills it at once instead.
TEST_F(TexturedFillTest, VaryingDepthGoesThroughTheSubdivision)
{
    const FaceInput flat = {{{4, 2}, {60, 2}, {60, 46}, {4, 46}},
                            {{0, 0}, {60 << 16, 0}, {60 << 16, 40 << 16}, {0, 40 << 16}}};
    EXPECT_EQ(Draw(flat, params_), 0);
    std::vector<bool> covered;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            covered.push_back(Pixel32(x, y) != 0xCDCDCDCDu);
    for (const int32_t affineOnly : {0, 1}) {
        SCOPED_TRACE(affineOnly);
        Clear();
        gTexturedAffineOnly = affineOnly;
        gPerspectiveCounters = {};
        // z from far at the top to 30 times nearer at the bottom.
        Lists lists(flat);
        auto* records = static_cast<V_ColorRecord*>(lists.colours->Data());
        records[0].reciprocal = records[1].reciprocal = 0x8000;
        records[2].reciprocal = records[3].reciprocal = 0x8000 * 30;
        EXPECT_EQ(DrawTexturedFace(dest_, lists.pairs, lists.points, lists.colours, region_, params_), 0);
        gTexturedAffineOnly = 0;
        if (affineOnly != 0)
            EXPECT_EQ(gPerspectiveCounters.slices, 0);
        else
            EXPECT_GT(gPerspectiveCounters.slices, 3);
        size_t i = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x, ++i)
                ASSERT_EQ(Pixel32(x, y) != 0xCDCDCDCDu, static_cast<bool>(covered[i])) << x << ", " << y;
    }
}

// A face whose box misses the region is answered before its vertex records are made;
// answer, pixels and raster target are those of the full path (the polygon entry with the
// same vertices). Touching borders, a pixel over them and points whose low 16 bits land
// elsewhere (the clip reads only those) are among the cases.
TEST_F(TexturedFillTest, FacesMissingTheRegionAnswerAsTheFullPath)
{
    struct Case {
        const char* name;
        FaceInput face;
        size_t pairs;  // how many of the face's pairs the list holds
    };
    auto square = [](int32_t x0, int32_t y0, int32_t w, int32_t h) {
        return FaceInput{{{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}},
                         {{0, 0}, {16 << 16, 0}, {16 << 16, 16 << 16}, {0, 16 << 16}}};
    };
    const Case cases[] = {
        {"left, touching the border", square(-16, 8, 16, 16), 4},
        {"left, a pixel over the border", square(-16, 8, 17, 16), 4},
        {"right, starting on the border", square(kWidth, 8, 16, 16), 4},
        {"right, a pixel over the border", square(kWidth - 1, 8, 16, 16), 4},
        {"above, touching", square(8, -16, 16, 16), 4},
        {"below, starting on the border", square(8, kHeight, 16, 16), 4},
        {"inside", square(8, 8, 16, 16), 4},
        {"far out, but the low 16 bits inside", square(65536 + 8, 8, 16, 16), 4},
        {"inside, but the low 16 bits far out", square(8 - 65536, 8, 16, 16), 4},
        {"outside with too few pairs", square(-16, 8, 16, 16), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceInput face = c.face;
        face.pairs.resize(c.pairs);
        const Lists lists(face);
        const auto n = static_cast<int32_t>(face.points.size());
        std::vector<Point3> vertices;
        for (const Point2& p : face.points)
            vertices.push_back({static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(p.x)) << 16),
                                static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint16_t>(p.y)) << 16),
                                static_cast<Fixed>(face.z)});
        auto pixels = [&]() {
            std::vector<uint32_t> all;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    all.push_back(Pixel32(x, y));
            return all;
        };
        Clear();
        (void)image_->SetRasterTarget();
        const int32_t full = DrawTexturedPolygon(dest_, lists.pairs, vertices.data(), n, region_, params_);
        (void)dest_->SetRasterTarget();
        const std::vector<uint32_t> fullPixels = pixels();
        Clear();
        (void)image_->SetRasterTarget();
        EXPECT_EQ(DrawTexturedFace(dest_, lists.pairs, lists.points, lists.colours, region_, params_), full);
        EXPECT_EQ(pixels(), fullPixels);
        EXPECT_EQ(gRasterTarget, dest_);
    }
}

class TexturedFillPaletteTest : public TexturedFillTest {
protected:
    void SetUp() override {}
};

// At 8 bits the tables alternate with x within a row and the pairs with y, fixed to the
// screen: two triangles of one square give one unbroken dither pattern.
TEST_F(TexturedFillPaletteTest, EightBitDitherCellFixedToTheScreen)
{
    Start(8, 8);
    ASSERT_EQ(dest_->BitsPerPixel(), 8);
    // 8 texels each way, so every texel lies in the cube.
    const FaceInput upper = {{{3, 2}, {19, 2}, {3, 18}}, {{0, 0}, {8 << 16, 0}, {0, 8 << 16}}};
    const FaceInput lower = {{{19, 2}, {19, 18}, {3, 18}}, {{8 << 16, 0}, {8 << 16, 8 << 16}, {0, 8 << 16}}};
    EXPECT_EQ(Draw(upper, params_), 0);
    EXPECT_EQ(Draw(lower, params_), 0);
    uint8_t** rows = dest_->GetRowTable();
    for (int32_t y = 2; y < 18; ++y)
        for (int32_t x = 3; x < 19; ++x)
            ASSERT_EQ(rows[y][x], 1 + 2 * (y & 1) + (x & 1)) << x << ", " << y;
    EXPECT_EQ(rows[1][5], kBackground);
    EXPECT_EQ(rows[2][19], kBackground);
}

// At packed 4 bits a span starting at an odd x writes only the low nibble of its first
// byte.
TEST_F(TexturedFillPaletteTest, PackedSpanAtOddX)
{
    Start(8, 4);
    ASSERT_EQ(dest_->BitsPerPixel(), 4);
    EXPECT_EQ(Draw(Square(3, 2, 6, 8), params_), 0);
    uint8_t** rows = dest_->GetRowTable();
    for (int32_t y = 2; y < 8; ++y) {
        const uint8_t a = static_cast<uint8_t>(0x1 + 2 * (y & 1)), b = static_cast<uint8_t>(a + 1);
        EXPECT_EQ(rows[y][1], (kBackground & 0xF0) | b) << y;   // x 2 kept, x 3 odd: table B
        EXPECT_EQ(rows[y][2], (a << 4) | b) << y;
        EXPECT_EQ(rows[y][4], (a << 4) | (kBackground & 0x0F)) << y;  // x 8 written, x 9 kept
    }
}

// ---- The integer-point rasteriser --------------------------------------------------------

class TexturedPolygon2Test : public TexturedFillTest {
protected:
    int32_t Draw2(const FaceInput& in, const TextureDrawParams& params, V_ClipRegion* region = nullptr)
    {
        Lists lists(in);
        const int32_t r = DrawTexturedPolygon2(params, dest_, lists.pairs, lists.points, region);
        EXPECT_EQ(lists.points->LockCount(), 0);
        EXPECT_EQ(lists.pairs->LockCount(), 0);
        return r;
    }
    std::vector<uint32_t> Snapshot() const
    {
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                all.push_back(Pixel32(x, y));
        return all;
    }
};

TEST_F(TexturedPolygon2Test, MappingCases)
{
    const MapCase cases[] = {
        {"square maps the image once", Square(8, 4, 16, 16), 0, 0, 0, 1,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 ? (((y + 1) & 15) << 4) | x : -1; }},
        {"flip u runs backwards through the image", Square(8, 4, 16, 16), 1, 0, 0, 1,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 ? (((y + 1) & 15) << 4) | (15 - x) : -1; }},
        {"counter-clockwise scans but draws nothing", {{{8, 4}, {8, 20}, {24, 4}}, {{0, 0}, {0, 16 << 16}, {16 << 16, 0}}},
         0, 0, 0, 1, [](int32_t, int32_t) { return -1; }},
        {"one row", {{{8, 4}, {24, 4}, {30, 4}}, {{0, 0}, {1, 0}, {2, 0}}}, 0, 0, 0, 0,
         [](int32_t, int32_t) { return -1; }},
        {"right of the rectangle", Square(70, 4, 16, 16), 0, 0, 0, 0, [](int32_t, int32_t) { return -1; }},
        {"below the rectangle: scanned, nothing written", Square(8, 50, 16, 16), 0, 0, 0, 1,
         [](int32_t, int32_t) { return -1; }},
        {"only the low 16 bits of a coordinate count",
         {{{8 + 0x10000, 4}, {24, 4 - 0x20000}, {24, 20}, {8, 20}}, Square(8, 4, 16, 16).pairs}, 0, 0, 0, 1,
         [](int32_t x, int32_t y) { return x < 16 && y < 16 ? (((y + 1) & 15) << 4) | x : -1; }},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        TextureDrawParams p = params_;
        p.flipU = c.flipU;
        const std::vector<TexturePair> before = c.face.pairs;
        EXPECT_EQ(Draw2(c.face, p), c.result);
        const Point2 o = {static_cast<int16_t>(c.face.points[0].x), static_cast<int16_t>(c.face.points[0].y)};
        ASSERT_NO_FATAL_FAILURE(ExpectTexelMap(c.texel, o.x, o.y));
    }
}

// A square half left of the clip rectangle: its rows start at the rectangle's edge and
// every visible pixel shows the texel it shows unclipped.
TEST_F(TexturedPolygon2Test, ClippedSquareKeepsItsTexels)
{
    const FaceInput square = {{{2, 3}, {27, 3}, {27, 30}, {2, 30}},
                              {{0x3000, 0x1000}, {11 << 16, 0x2000}, {12 << 16, 9 << 16}, {0x1000, 10 << 16}}};
    EXPECT_EQ(Draw2(square, params_), 1);
    const std::vector<uint32_t> whole = Snapshot();
    Clear();
    dest_->SetScreenRect(plat::Rect{14, 8, kWidth, 20});
    EXPECT_EQ(Draw2(square, params_), 1);
    const std::vector<uint32_t> clipped = Snapshot();
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y * kWidth + x);
            if (x >= 14 && y >= 8 && y < 20)
                ASSERT_EQ(clipped[i], whole[i]) << x << ", " << y;
            else
                ASSERT_EQ(clipped[i], 0xCDCDCDCDu) << x << ", " << y;
        }
}

// A screen rectangle larger than the section (a pane grown before its offscreen) keeps
// the rows and columns to the section; a bounded region or no image draws nothing.
TEST_F(TexturedPolygon2Test, KeptToTheSection)
{
    dest_->SetScreenRect(plat::Rect{-50, -50, 500, 500});
    const FaceInput big = {{{-40, -30}, {300, -30}, {300, 200}, {-40, 200}},
                           {{0, 0}, {340 << 16, 0}, {340 << 16, 230 << 16}, {0, 230 << 16}}};
    EXPECT_EQ(Draw2(big, params_), 1);
    uint8_t** rows = dest_->GetRowTable();
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_NE(Pixel32(x, y), 0xCDCDCDCDu);
        (void)rows;
    }
    Clear();
    EXPECT_EQ(Draw2(big, params_, region_), 0);
    TextureDrawParams none = params_;
    none.image = nullptr;
    EXPECT_EQ(Draw2(big, none), 0);
    EXPECT_TRUE(Untouched());
}

TEST_F(TexturedFillPaletteTest, SecondRasteriserRefusesOtherDepths)
{
    Start(8, 1);
    ASSERT_EQ(dest_->BitsPerPixel(), 1);
    Lists lists(Square(2, 2, 8, 8));
    EXPECT_EQ(DrawTexturedPolygon2(params_, dest_, lists.pairs, lists.points, nullptr), 0);
    EXPECT_EQ(lists.points->LockCount(), 0);
    EXPECT_EQ(lists.pairs->LockCount(), 0);
    EXPECT_TRUE(Untouched());
    EXPECT_LE(DrawTexturedFace(dest_, lists.pairs, lists.points, lists.colours, region_, params_), 1);
    EXPECT_TRUE(Untouched());
}

// ---- The gradient rule ----------------------------------------------------------------------

double RowDu(const SpanGradients& g, int32_t r)
{
    const int64_t acc = int64_t{g.gu} + int64_t{r} * g.iu;
    const double scaled = static_cast<double>(acc);
    return (g.su >= 0 ? scaled / (1u << g.su) : scaled * (1u << -g.su)) / 65536.0;
}

TEST(SpanGradients, RuleCases)
{
    constexpr Fixed one = 0x10000;
    struct Case {
        const char* name;
        int32_t k;
        Fixed lx, ls, rx, rs, lu, ldu, ru, rdu;
        bool shared;
        double firstDu, lastDu;  // du of rows 0 and k - 1 (texels per pixel)
    };
    // u runs 0 .. 2 per pixel across each case's width unless said otherwise.
    const Case cases[] = {
        // 3 rows: the start and the end gradients, du 1 at the top, 2 after 3 rows
        // (row 2 takes two thirds of the way).
        {"3 rows", 3, 0, 0, 10 * one, 0, 0, 0, 10 * one, 10 * one / 3, false, 1.0, 1.0 + 2.0 / 3},
        // 8 rows shrinking from 40 to 10 pixels with u constant across rows at the ends:
        // the end gradient is the one 4 rows down (width 25): 40 / 25.
        {"8 rows narrowing", 8, 0, 0, 40 * one, -30 * one / 8, 0, 0, 40 * one, 0, false, 1.0,
         1.0 + (40.0 / 25 - 1.0) * 7 / 8},
        // An apex: edges meeting at the first row; the gradient of the wide end for all.
        {"apex", 6, 5 * one, -one, 5 * one, one, 0, 0, 0, 2 * one, true, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpanGradients g = ComputeSpanGradients(c.k, c.lx, c.ls, c.rx, c.rs, c.lu, c.ldu, c.ru, c.rdu, 0, 0, 0,
                                                     0, c.shared);
        EXPECT_NEAR(RowDu(g, 0), c.firstDu, 1e-3);
        EXPECT_NEAR(RowDu(g, c.k - 1), c.lastDu, 1e-3);
        if (c.shared) {
            EXPECT_EQ(g.iu, 0);
            EXPECT_EQ(g.su, 0);
        }
    }
}

// Gradients whose difference does not fit in 32 bits at the full precision are taken at a
// lower one instead of wrapping; where nothing overflows the results are gFixedDiv's.
TEST(SpanGradients, WideDifferencesLowerThePrecision)
{
    constexpr Fixed one = 0x10000;
    // 30000 texels per pixel at the top, -30000 after 4 rows, over a 1-pixel width.
    const SpanGradients g =
        ComputeSpanGradients(4, 0, 0, one, 0, 0, 0, 30000 * one, -15000 * one, 0, 0, 0, 0, false);
    EXPECT_NEAR(RowDu(g, 0), 30000.0, 0.01);
    EXPECT_NEAR(RowDu(g, 2), 0.0, 0.01);
    EXPECT_NEAR(RowDu(g, 3), -15000.0, 0.01);
    // Small values: the full precision, 30 bits.
    const SpanGradients s = ComputeSpanGradients(2, 0, 0, 8 * one, 0, 0, 0, 3 * one, 0, 0, 0, 0, 0, false);
    EXPECT_EQ(s.su, 31 - 18);
    EXPECT_EQ(s.gu, gFixedDiv((3 * one) << s.su, 8 * one));
    EXPECT_EQ(s.iu, 0);
}

TEST(TexturedFill, HelperValues)
{
    EXPECT_EQ(MaxAbs(-5, 3), 5u);
    EXPECT_EQ(MaxAbs(INT32_MIN, 1), 0x80000000u);
    const Point3 same[] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}};
    const Point3 differ[] = {{0, 0, 7}, {1, 0, 7}, {0, 1, 8}};
    EXPECT_EQ(HasConstantDepth(same, 3), 1);
    EXPECT_EQ(HasConstantDepth(differ, 3), 0);
    EXPECT_EQ(RowOf(0x00047FFF), 4);
    EXPECT_EQ(RowOf(0x00048000), 5);
    EXPECT_EQ(RowOf(-0x8000), 0);
}

}  // namespace
