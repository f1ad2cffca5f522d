// The cursor table: every number the program loads, the system cursors, and the picture
// handed to the backend when a cursor is shown.
#include "plat/cursor.h"
#include "window_internal.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace plat;

const int kProgramInstance = 1;  // any non-null instance stands for the program

// Two ranges, 7 numbers from 128 and 17 from 10000, make 24 in all. The test below uses this list
// both to load each cursor and as the expected number of distinct pictures.
std::vector<int> ProgramCursorNumbers()
{
    std::vector<int> ids;
    for (int id = 128; id <= 134; ++id) ids.push_back(id);
    for (int id = 10000; id <= 10016; ++id) ids.push_back(id);
    return ids;
}

TEST(Cursor, EveryNumberTheProgramLoadsHasAPicture)
{
    // Keyed by the pixels themselves, so two cursors drawn alike collapse into one entry and the
    // final size falls short of 24.
    std::set<std::vector<uint32_t>> pictures;
    for (int id : ProgramCursorNumbers()) {
        SCOPED_TRACE(id);
        HCURSOR c = LoadCursor(&kProgramInstance, id);
        ASSERT_TRUE(c);
        EXPECT_EQ(LoadCursor(&kProgramInstance, id), c);  // shared
        CursorImage img;
        ASSERT_TRUE(GetCursorImage(c, &img));
        ASSERT_EQ(img.size, (Size{16, 16}));
        ASSERT_EQ(img.argb.size(), 256u);
        EXPECT_TRUE(Rect({0, 0, 16, 16}).Contains(img.hot));
        int black = 0, clear = 0;
        for (uint32_t px : img.argb) {
            // Just three values may occur: fully clear, opaque black and opaque white. A coloured
            // or half-transparent pixel fails here.
            EXPECT_TRUE(px == 0 || px == 0xFF000000u || px == 0xFFFFFFFFu) << std::hex << px;
            black += px == 0xFF000000u;
            clear += px == 0;
        }
        EXPECT_GT(black, 8);
        EXPECT_GT(clear, 0);
        pictures.insert(img.argb);
    }
    EXPECT_EQ(pictures.size(), ProgramCursorNumbers().size());  // no two alike
    // The refused numbers include both neighbours of each range: 127 and 135, 9999 and 10017.
    for (int id : {0, 1, 127, 135, 9999, 10017, 32511}) EXPECT_FALSE(LoadCursor(&kProgramInstance, id)) << id;
    // The numbers alone tell the program's cursors from the system's.
    EXPECT_EQ(LoadCursor(nullptr, 10000), LoadCursor(&kProgramInstance, 10000));
    EXPECT_EQ(LoadCursor(&kProgramInstance, IDC_ARROW), LoadCursor(nullptr, IDC_ARROW));
}

TEST(Cursor, SystemCursorsAndTheCurrentOne)
{
    for (int id : {IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_CROSS}) {
        SCOPED_TRACE(id);
        HCURSOR c = LoadCursor(nullptr, id);
        ASSERT_TRUE(c);
        CursorImage img;
        ASSERT_TRUE(GetCursorImage(c, &img));
        EXPECT_EQ(img.size, (Size{16, 16}));
    }
    EXPECT_FALSE(LoadCursor(nullptr, 32600));
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursor(&kProgramInstance, 10000);
    // The result is ignored here because the cursor current before this test depends on what ran
    // earlier. From here on each call must return the cursor it replaces.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(hand), arrow);
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(SetCursor(nullptr), hand);
    // Destroying a shared cursor reports success but must not remove it, since other holders use
    // the same handle.
    EXPECT_TRUE(DestroyCursor(hand));
    EXPECT_EQ(LoadCursor(&kProgramInstance, 10000), hand);  // still there
    EXPECT_FALSE(GetCursorImage(nullptr, nullptr));
}

// Records what the window system's backend is asked to show.
class CursorBackend final : public Backend {
public:
    CursorShape shape = CursorShape::Arrow;
    std::vector<uint32_t> argb;
    Size size;
    Point hot;
    int calls = 0;
    bool Start(Size) override { return true; }
    void Present(const Framebuffer&, const Rect&) override {}
    void WaitEvents(int32_t, std::vector<InputEvent>&) override {}
    void SetCursor(CursorShape s, const uint32_t* pixels, Size sz, Point h) override
    {
        ++calls;
        shape = s;
        size = sz;
        hot = h;
        // The pixels are copied, so the checks don't depend on how long the caller keeps its
        // array. With null pixels both ends of the range are null and the vector becomes empty.
        argb.assign(pixels, pixels ? pixels + sz.width * sz.height : pixels);
    }
    void SetClipboardText(const std::string&) override {}
    std::string ClipboardText() override { return {}; }
    const char* Name() const override { return "cursor-test"; }
};

TEST(Cursor, ShowingOneHandsItsPictureToTheBackend)
{
    std::unique_ptr<Backend> fake = std::make_unique<CursorBackend>();
    auto* seen = static_cast<CursorBackend*>(fake.get());
    // After the swap g_wm owns the fake and this local holds the earlier backend, while the raw
    // pointer taken above still reaches the recorded fields.
    std::swap(g_wm.backend, fake);
    const bool wasStarted = g_wm.started;
    g_wm.started = true;

    HCURSOR zoom = LoadCursor(&kProgramInstance, 10013);
    SetCursor(zoom);
    CursorImage img;
    GetCursorImage(zoom, &img);
    EXPECT_EQ(seen->shape, CursorShape::Custom);
    EXPECT_EQ(seen->argb, img.argb);
    EXPECT_EQ(seen->size, img.size);
    EXPECT_EQ(seen->hot, img.hot);

    SetCursor(LoadCursor(nullptr, IDC_IBEAM));
    EXPECT_EQ(seen->shape, CursorShape::IBeam);
    // No cursor at all is shown as the plain arrow shape. It still counts as a call, the third
    // after the zoom and I-beam cursors.
    SetCursor(nullptr);
    EXPECT_EQ(seen->shape, CursorShape::Arrow);
    EXPECT_EQ(seen->calls, 3);
    // Setting the cursor shown already (as every mouse move does) reaches the backend once.
    SetCursor(zoom);
    SetCursor(zoom);
    EXPECT_EQ(seen->calls, 4);

    // The checks above are EXPECTs, which carry on after a failure, so this restoring still runs.
    // The swap gives g_wm its earlier backend back, and the fake dies with the local pointer.
    g_wm.started = wasStarted;
    std::swap(g_wm.backend, fake);
}

}  // namespace
