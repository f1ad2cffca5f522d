// The gallery grid and the panes around it: columns, hit tests and what a new selection
// does, the turning preview, icons rendered once and stored (or kept in memory for a
// library that cannot be written), catalogue thumbnails and botanical names, and the
// gallery selector's lines and choices.
#include <sys/stat.h>

#include <limits>
#include <optional>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/pane_scroll.h"
#include "raster/raster_buffers.h"
#include "gallery_test_support.h"
#include "plat/clock.h"
#include "plat/config.h"
#include "plat/file_layer.h"
#include "plat/message.h"
#include "plat/window.h"
#include "tests/framework/write_rights.h"

namespace catalogue_test {
namespace {

using offscreen_test::OffscreenOwner;

TEST(GalleryColumnsTest, WidthsGiveColumnsOfSeventyAtLeastOne)
{
    struct Case {
        int32_t width, columns, columnWidth;
    };
    for (const Case c : {Case{300, 4, 71}, Case{80, 1, 64}, Case{156, 2, 70}, Case{155, 1, 139}, Case{16, 1, 0},
                         Case{0, 1, 0}}) {
        SCOPED_TRACE(c.width);
        const V_GalleryColumns got = GalleryColumnsFor(c.width);
        EXPECT_EQ(got.columns, c.columns);
        EXPECT_EQ(got.width, c.columnWidth);
    }
}

// Every pixel of two offscreens' rectangles, compared.
bool SamePixels(V_Offscreen* a, const plat::Rect& ra, V_Offscreen* b, const plat::Rect& rb)
{
    bool same = true;
    a->Lock();
    b->Lock();
    for (int32_t y = 0; same && y < ra.bottom - ra.top; ++y)
        for (int32_t x = 0; same && x < ra.right - ra.left; ++x)
            same = a->GetPixel(ra.left + x, ra.top + y) == b->GetPixel(rb.left + x, rb.top + y);
    a->Unlock();
    b->Unlock();
    return same;
}

bool AllWhite(V_Offscreen* o, const plat::Rect& r)
{
    bool white = true;
    o->Lock();
    for (int32_t y = r.top; white && y < r.bottom; ++y)
        for (int32_t x = r.left; white && x < r.right; ++x)
            white = o->GetPixel(x, y) == kColorWhite;
    o->Unlock();
    return white;
}

class GalleryGridTest : public GalleryFixture {
protected:
    void TearDown() override
    {
        GalleryFixture::TearDown();
        ClosePlantCatalogue();
        OdbClearRegistry();
        plat::test::UseRealClock();
    }
    std::string FiveBoxes()
    {
        std::vector<std::vector<uint8_t>> bodies;
        bodies.push_back(BoxEntry(kLibraryKindPrism, ""));
        for (int i = 1; i < 5; ++i)
            bodies.push_back(BoxEntry(kLibraryKindPrism, "Box " + std::to_string(i), 10 * i, 5 * i, i, 10 + 5 * i));
        return WriteLibrary("FIVE.AMB", bodies);
    }
    void OpenCatalogue()
    {
        OdbClearRegistry();
        WriteCatalogue(dir.File("content.db"), FixturePlants());
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, dir.File("content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
    }
    // Counts the file layer's writes while it lives.
    struct WriteCounter {
        WriteCounter() { plat::FileFailAt(std::numeric_limits<int64_t>::max(), plat::FileFault::Once, plat::kFileOpWrite); }
        ~WriteCounter() { plat::FileClearFault(); }
        [[nodiscard]] int64_t Writes() const { return plat::FileOpCount(); }
    };
};

TEST_F(GalleryGridTest, HitsClampToTheEntriesAndANewSelectionStartsFromItsView)
{
    V_LibraryDocument* doc = Open(FiveBoxes());
    V_GalleryGridPane& grid = Grid(doc);
    V_SceneObserver* eye = Window(doc).Observer();
    EXPECT_STREQ(grid.ItemAt(0)->Caption(), "Object 1");
    grid.SetColumnsFor(160);  // two columns of 72
    ASSERT_EQ(grid.Columns(), 2);
    ASSERT_EQ(grid.RowCount(), 3);
    struct Case {
        int32_t x, y, expected;
    };
    // Below the rows, and right of the last item of the last row: the last item.
    for (const Case c : {Case{80, 70, 3}, Case{10, 5000, 4}, Case{150, 5000, 4}, Case{-5, -5, 0}, Case{500, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        grid.SetRotation(40);
        const int16_t angles[3] = {eye->roll, eye->pitch, eye->yaw};
        const bool changed = grid.HitSelect(c.x, c.y);
        EXPECT_EQ(grid.selectedRow, c.expected);
        if (changed) {
            // The turn starts again, from the chosen entry's stored view; the angles stay.
            EXPECT_EQ(grid.Rotation(), 0);
            const V_ItemIcons& view = grid.ItemAt(c.expected)->Icons();
            EXPECT_EQ(eye->x, view.viewPosition[0]);
            EXPECT_EQ(eye->y, view.viewPosition[1]);
            EXPECT_EQ(eye->z, view.viewPosition[2]);
            EXPECT_EQ(eye->roll, angles[0]);
            EXPECT_EQ(eye->pitch, angles[1]);
            EXPECT_EQ(eye->yaw, angles[2]);
        } else {
            EXPECT_EQ(grid.Rotation(), 40);
        }
    }
}

TEST_F(GalleryGridTest, PageStepIsAtLeastOneLine)
{
    V_LibraryDocument* doc = Open(FiveBoxes());
    V_GalleryGridPane& grid = Grid(doc);
    auto* bar = static_cast<V_ScrollBar*>(grid.vScrollBar);
    ASSERT_NE(bar, nullptr);
    for (const auto& [height, page] : std::vector<std::pair<int32_t, int32_t>>{{40, 1}, {100, 1}, {300, 3}, {340, 4}}) {
        SCOPED_TRACE(height);
        grid.localBounds = plat::Rect{0, 0, 200, height};
        grid.SetupVScroll();
        EXPECT_EQ(bar->pageStep, page);
    }
}

TEST_F(GalleryGridTest, RotateButtonsTurnByFourAndRepeatWhileHeld)
{
    V_LibraryDocument* doc = Open(FiveBoxes());
    V_GalleryGridPane& grid = Grid(doc);
    V_GalleryRotateBar* bar = Window(doc).RotateHost()->RotateBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Count(), 2);
    EXPECT_EQ(bar->ButtonIcon(0), kGalleryTurnLeftIcon);
    EXPECT_EQ(bar->ButtonIcon(1), kGalleryTurnRightIcon);
    EXPECT_STREQ(bar->ButtonHelp(1), kGalleryTurnRightHelp);
    V_SceneObserver* eye = Window(doc).Observer();
    const int16_t startYaw = eye->yaw;
    for (int i = 0; i < 18; ++i)
        bar->Click(0, 0);
    EXPECT_EQ(grid.Rotation(), 72);
    EXPECT_EQ(eye->yaw, (startYaw + 72) & 0xFF);
    for (int i = 18; i < 64; ++i)
        bar->Click(0, 0);
    EXPECT_EQ(grid.Rotation(), 0);
    // A whole turn brings the eye back to the stored view.
    const V_ItemIcons& view = grid.SelectedItem()->Icons();
    EXPECT_EQ(eye->x, view.viewPosition[0]);
    EXPECT_EQ(eye->y, view.viewPosition[1]);
    EXPECT_EQ(eye->yaw, startYaw);
    bar->Click(1, 0);
    EXPECT_EQ(grid.Rotation(), 252);

    // A quarter turn left about the centre: the eye's offset from it turns by 90 degrees.
    bar->Click(0, 0);
    for (int i = 0; i < 16; ++i)
        bar->Click(0, 0);
    ASSERT_EQ(grid.Rotation(), 64);
    const V_ItemIcons& icons = grid.SelectedItem()->Icons();
    const int32_t dx = view.viewPosition[0] - icons.centre[0];
    const int32_t dy = view.viewPosition[1] - icons.centre[1];
    EXPECT_NEAR(eye->x - icons.centre[0], -dy, 1);
    EXPECT_NEAR(eye->y - icons.centre[1], dx, 1);

    // Held: each tracking step once the hold delay has passed turns once more; none before,
    // so a quick click turns once.
    plat::test::UseFakeClock();
    Window(doc).RotateHost()->pressIndex = 1;
    bar->Click(1, 0);
    EXPECT_EQ(grid.Rotation(), 60);
    bar->ButtonTracked(1, 1, kMouseHeld);
    plat::test::AdvanceClock(plat::kTickMs * 3);
    bar->ButtonTracked(1, 1, kMouseHeld);
    EXPECT_EQ(grid.Rotation(), 60);
    plat::test::AdvanceClock(plat::kTickMs * kGalleryHoldDelayTicks);
    bar->ButtonTracked(1, 1, kMouseHeld);
    bar->ButtonTracked(1, 1, kMouseHeld);
    EXPECT_EQ(grid.Rotation(), 52);
    // Off the button, nothing.
    bar->ButtonTracked(-1, 1, kMouseHeld);
    EXPECT_EQ(grid.Rotation(), 52);
}

TEST_F(GalleryGridTest, ThePreviewDrawsAtFullQualityOnlyOnScreenWhileRunningAndIdle)
{
    V_LibraryDocument* doc = Open(FiveBoxes());
    V_GalleryPreviewPane* preview = Window(doc).Preview();
    V_SceneObserver* eye = Window(doc).Observer();
    const int32_t savedRunning = gAppRunning;
    struct Case {
        int32_t code;
        int32_t running;
        bool busy;
        int32_t quality;
    };
    for (const Case c : {Case{kUpdateFull, 1, false, 1}, Case{kUpdatePicture, 1, false, 0}, Case{kUpdateFull, 1, true, 0},
                         Case{kUpdateFull, 0, false, 0}, Case{kUpdatePrinter, 1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.code << " running " << c.running << " busy " << c.busy);
        gAppRunning = c.running;
        preview->SetBusy(c.busy);
        const uint32_t options = eye->GetOptions(0xFFFFFFFFu);
        preview->Update(c.code, 0, 0);
        EXPECT_EQ(preview->LastQuality(), c.quality);
        EXPECT_EQ(preview->LastCode(), c.code);
        // A printed frame's monochrome options are the frame's only.
        EXPECT_EQ(eye->GetOptions(0xFFFFFFFFu), options);
    }
    gAppRunning = savedRunning;
    preview->SetBusy(false);
}

TEST_F(GalleryGridTest, IconsAreBuiltOnceAndStoredInTheLibrary)
{
    const std::string path = FiveBoxes();
    V_LibraryDocument* doc = Open(path);
    V_GalleryGridPane& grid = Grid(doc);
    // Every row has icons; the file now holds them.
    ListHolder<V_LibraryItemList> stored;
    {
        LibraryFile file(path);
        ASSERT_EQ(stored->Serialize(*file.stream), 0);
    }
    ASSERT_EQ(stored->Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const V_GalleryItem* row = grid.ItemAt(i);
        ASSERT_TRUE(row->HasIcons());
        EXPECT_FALSE(row->NeedsSaving());
        const V_LibraryItem* item = stored->ItemAt(i);
        ASSERT_TRUE(item->HasIcons());
        // The stored icon decodes to what the row shows, view and all.
        EXPECT_TRUE(SamePixels(item->Icons().colour, item->Icons().colourCell, row->Icons().colour, row->Icons().colourCell));
        EXPECT_TRUE(SamePixels(item->Icons().mask, item->Icons().maskCell, row->Icons().mask, row->Icons().maskCell));
        EXPECT_TRUE(std::equal(item->Icons().viewPosition, item->Icons().viewPosition + 3, row->Icons().viewPosition));
        EXPECT_TRUE(std::equal(item->Icons().centre, item->Icons().centre + 3, row->Icons().centre));
        // Something was drawn: the box is not the white of the empty offscreen.
        EXPECT_FALSE(AllWhite(row->Icons().colour, row->Icons().colourCell));
    }
    docs.clear();

    // Reopening builds nothing and writes nothing.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    {
        WriteCounter writes;
        V_LibraryDocument* again = Open(path);
        EXPECT_EQ(writes.Writes(), 0);
        EXPECT_TRUE(Grid(again).ItemAt(3)->HasIcons());
    }
    EXPECT_EQ(ReadFileBytes(path), before);
}

// With the shading tables and the textured rasteriser's buffers the program's start-up
// makes, a textured entry's icon shows its texture, as its preview does, not the box's
// own colour or nothing.
TEST_F(GalleryGridTest, IconsShowTheEntriesTextures)
{
    // The shading tables are built with the texture library, from the pane offscreen.
    DestroyTextureLibrary();
    gPaneOffscreen = NewObject<V_Offscreen>();
    ASSERT_EQ(gPaneOffscreen->Create(plat::Rect{0, 0, 32, 32}, GetScreenDepth(), nullptr), 0);
    ASSERT_EQ(CreateTextureLibrary(), 0);
    InitRasterBuffers();
    const RGB48 red = offscreen_test::Exact(200, 40, 40);
    const RGB48 green = offscreen_test::Exact(40, 200, 40);
    V_LibraryDocument* doc = Open(WriteLibrary("TEXTURED.AMB", {TexturedBoxEntry("brick", red)}));
    const auto count = [](V_Offscreen* o, const plat::Rect& r, const RGB48& want) {
        const auto near = [](uint16_t a, uint16_t b) { return std::abs(static_cast<int32_t>(a) - b) < 0x2000; };
        int32_t n = 0;
        o->Lock();
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const RGB48 c = o->GetPixel(x, y);
                n += near(c.red, want.red) && near(c.green, want.green) && near(c.blue, want.blue) ? 1 : 0;
            }
        o->Unlock();
        return n;
    };
    ASSERT_TRUE(Grid(doc).ItemAt(0)->HasIcons());
    const V_ItemIcons& icons = Grid(doc).ItemAt(0)->Icons();
    // The box fills most of its icon.
    const int32_t cell = (icons.colourCell.right - icons.colourCell.left) * (icons.colourCell.bottom - icons.colourCell.top);
    EXPECT_GT(count(icons.colour, icons.colourCell, red), cell / 2);
    EXPECT_EQ(count(icons.colour, icons.colourCell, green), 0);
    docs.clear();
    FreeRasterBuffers();
}

TEST_F(GalleryGridTest, OnlyRowsWithoutIconsAreBuilt)
{
    const std::string path = FiveBoxes();
    (void)Open(path);
    docs.clear();
    // Entry 0's stored icon is marked with a pixel no rendering gives; a new entry joins.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string data = "DATA";
    auto at = std::search(bytes.begin(), bytes.end(), data.begin(), data.end());
    ASSERT_NE(at, bytes.end());
    const size_t marked = static_cast<size_t>(at - bytes.begin()) + 8 + 10;
    bytes[marked] ^= 0x5A;
    const std::vector<uint8_t> extra = LibraryOf({BoxEntry(kLibraryKindPrism, "New")});
    bytes.insert(bytes.end(), extra.begin() + 12, extra.end());
    const uint32_t length = static_cast<uint32_t>(bytes.size() - 8);
    for (int k = 0; k < 4; ++k)
        bytes[4 + static_cast<size_t>(k)] = static_cast<uint8_t>(length >> (24 - 8 * k));
    WriteFileBytes(path, bytes);

    V_LibraryDocument* doc = Open(path);
    ASSERT_EQ(Grid(doc).ItemCount(), 6);
    EXPECT_TRUE(Grid(doc).ItemAt(5)->HasIcons());
    const std::vector<uint8_t> after = ReadFileBytes(path);
    ASSERT_GT(after.size(), bytes.size());
    // The first five entries are byte for byte as they were: the marked icon was kept.
    EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end() - static_cast<std::ptrdiff_t>(extra.size() - 12),
                           after.begin() + 8));
    EXPECT_EQ(after[marked], bytes[marked]);
}

TEST_F(GalleryGridTest, AReadOnlyLibraryKeepsItsIconsInMemoryAndItsBytes)
{
    const std::string path = FiveBoxes();
    const std::vector<uint8_t> before = ReadFileBytes(path);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Each failed expectation sets a bit, so a failure says which one.
    const std::optional<int> failures = write_rights::RunWithoutWriteRights([&]() {
        int bits = 0;
        V_LibraryDocument* doc = Open(path);
        if (ReadFileBytes(path) != before)
            bits |= 1;
        for (int32_t i = 0; i < 5; ++i) {
            if (Grid(doc).ItemAt(i) == nullptr || !Grid(doc).ItemAt(i)->HasIcons())
                bits |= 2;
            if (Window(doc).Items()->ItemAt(i) == nullptr || !Window(doc).Items()->ItemAt(i)->HasIcons())
                bits |= 4;
        }
        // The entries still copy for a drop.
        if (Window(doc).DoCommand(kLibraryCommandCopy) != 0)
            bits |= 8;
        docs.clear();
        return bits;
    });
    (void)::chmod(path.c_str(), 0644);
    if (!failures)
        GTEST_SKIP() << "cannot drop the right to write";
    EXPECT_EQ(*failures, 0);
}

TEST_F(GalleryGridTest, IconsOfAnOpeningGalleryGoIntoTheCurrentStrips)
{
    ASSERT_EQ(CreateIconStrips(), 0);
    gCurrentIconStrip = gGallery3DIconStrip;
    gCurrentMaskStrip = gGallery3DMaskStrip;
    const std::string path = FiveBoxes();
    {
        V_LibraryDocument* doc = Open(path);
        EXPECT_EQ(gGallery3DIconStrip->Count(), 5);
        const V_GalleryItem* row = Grid(doc).ItemAt(2);
        EXPECT_EQ(row->Icons().colourStrip, gGallery3DIconStrip);
        EXPECT_EQ(row->Icons().colour, gGallery3DIconStrip->GetOffscreen());
        docs.clear();
        // Closing gives the cells back.
        EXPECT_EQ(gGallery3DIconStrip->Count(), 0);
        EXPECT_EQ(gGallery3DMaskStrip->Count(), 0);
    }
    // Reopened, the stored icons are read into the strips.
    V_LibraryDocument* doc = Open(path);
    EXPECT_EQ(gGallery3DIconStrip->Count(), 5);
    EXPECT_EQ(Grid(doc).ItemAt(4)->Icons().maskStrip, gGallery3DMaskStrip);
    docs.clear();
    gCurrentIconStrip = gCurrentMaskStrip = nullptr;
    DestroyIconStrips();
}

TEST_F(GalleryGridTest, CatalogueEntriesShowThumbnailAndBotanicalName)
{
    OpenCatalogue();
    const std::string path = WriteLibrary("PLANTS.AMB", {EntryBody(kLibraryKindGroup, "Tall Poplar",
                                                                   [](V_Stream& w) { WriteBox(w, 0, 0, 0, 20, 20, 60); }),
                                                         BoxEntry(kLibraryKindPrism, "Bench"),
                                                         BoxEntry(kLibraryKindPrism, "")});
    V_LibraryDocument* doc = Open(path);
    V_GalleryGridPane& grid = Grid(doc);
    grid.BuildCatalogueIcons(0, grid.RowCount() - 1);
    // The plant's icon is its thumbnail scaled into the cell; its mask is blank. The row's
    // thumbnail was decoded for it alone; the texture's, built only now, is the same.
    uint32_t id = 0;
    ASSERT_TRUE(gPlantLibrary->FindByCommonName("Tall Poplar", id));
    V_Offscreen* thumbnail = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetThumbnail(id, thumbnail));
    OffscreenOwner expected;
    const plat::Rect cell{0, 0, kGalleryIconSide, kGalleryIconSide};
    ASSERT_EQ(expected->Create(cell, 8, &kColorWhite), 0);
    expected->DrawScaledFrom(thumbnail, plat::Rect{0, 0, 32, 32}, cell);
    const V_GalleryItem* plant = grid.ItemAt(0);
    ASSERT_TRUE(plant->HasIcons());
    EXPECT_TRUE(SamePixels(plant->Icons().colour, plant->Icons().colourCell, expected.get(), cell));
    EXPECT_TRUE(AllWhite(plant->Icons().mask, plant->Icons().maskCell));
    // The rendered icon of the other entries stays theirs.
    EXPECT_FALSE(AllWhite(grid.ItemAt(1)->Icons().colour, grid.ItemAt(1)->Icons().colourCell));

    struct Case {
        int32_t index;
        const char* shown;
    };
    for (const Case c : {Case{0, "Populus nigra"}, Case{1, "Bench"}, Case{2, "Object 3"}}) {
        grid.SelectItem(c.index);
        EXPECT_EQ(Window(doc).NamePane()->Text(), c.shown);
    }
    // A drag offers the row's caption: the common name the Design pane links by.
    grid.SelectItem(0);
    char caption[kDropCaptionCapacity] = {};
    grid.GetDragCaption(caption, kDropCaptionCapacity);
    EXPECT_STREQ(caption, "Tall Poplar");
    char shortBuffer[5] = {};
    grid.GetDragCaption(shortBuffer, 5);
    EXPECT_STREQ(shortBuffer, "Tall");
}

class GalleryMenuTest : public GalleryGridTest {
protected:
    void SetUp() override
    {
        GalleryGridTest::SetUp();
        for (auto** list : {&gGallery3DLibraries, &gGallery2DLibraries}) {
            *list = NewObject<V_TypedArray<V_FileStream*>>();
            ASSERT_EQ((*list)->InitItems(0, 4), 0);
        }
        // The loader's order: PLANTS first, then by name.
        for (const char* name : {"PLANTS.AMB", "TREES.AMB"})
            Add(gGallery3DLibraries, name);
        Add(gGallery2DLibraries, "LAWNS.AMB");
        saved3D = gSelected3DGallery;
        saved2D = gSelected2DGallery;
    }
    void TearDown() override
    {
        for (auto** list : {&gGallery3DLibraries, &gGallery2DLibraries}) {
            for (int32_t i = 0; i < (*list)->Count(); ++i)
                (*list)->Item(i)->Destroy();
            (*list)->Destroy();
            *list = nullptr;
        }
        gSelected3DGallery = saved3D;
        gSelected2DGallery = saved2D;
        if (gFrontFrameWindow != nullptr)
            plat::DestroyWindow(gFrontFrameWindow);
        gFrontFrameWindow = nullptr;
        GalleryGridTest::TearDown();
    }
    void Add(V_TypedArray<V_FileStream*>* list, const char* name)
    {
        auto* file = NewObject<V_FileStream>();
        ASSERT_EQ(file->InitFromPath(dir.File(name)), 0);
        ASSERT_GE(list->AppendItem(file), 0);
    }
    // The application notifications waiting for the front frame.
    std::vector<int32_t> Posted()
    {
        std::vector<int32_t> codes;
        plat::MSG m;
        while (plat::PeekMessage(&m, gFrontFrameWindow, kAppNotification, kAppNotification, plat::PM_REMOVE))
            codes.push_back(static_cast<int32_t>(m.lParam));
        return codes;
    }
    int32_t saved3D = -1;
    int32_t saved2D = -1;
};

TEST_F(GalleryMenuTest, LinesAndChoices)
{
    EXPECT_EQ(GalleryMenuLines(true), (std::vector<std::string>{"Plants Gallery", "Trees Gallery"}));
    EXPECT_EQ(GalleryMenuLines(false), (std::vector<std::string>{"Lawns 2-D Gallery"}));
    // Only letters after the first are lowered.
    EXPECT_EQ(GalleryMenuText("mIxEd.AMB", true), "mixed Gallery");
    EXPECT_EQ(GalleryMenuText("OAK", false), "Oak 2-D Gallery");

    gFrontFrameWindow = plat::CreateWindowEx(0, "STATIC", "frame", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gFrontFrameWindow, nullptr);
    gSelected3DGallery = 0;
    // Choosing the gallery shown still stores it and asks the frame again.
    EXPECT_TRUE(ChooseGallery(1, true));
    EXPECT_EQ(gSelected3DGallery, 0);
    EXPECT_TRUE(ChooseGallery(2, true));
    EXPECT_EQ(gSelected3DGallery, 1);
    EXPECT_TRUE(ChooseGallery(1, false));
    EXPECT_EQ(gSelected2DGallery, 0);
    EXPECT_EQ(Posted(), (std::vector<int32_t>{kNotifyGallery3D, kNotifyGallery3D, kNotifyGallery2D}));
    // No line, or one past the galleries: nothing.
    for (int32_t line : {0, 3, -1}) {
        EXPECT_FALSE(ChooseGallery(line, true));
    }
    EXPECT_EQ(gSelected3DGallery, 1);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(GalleryMenuTest, TheSelectorShowsTheCurrentGallery)
{
    gSelected3DGallery = 1;
    V_LibraryDocument* doc = Open(FiveBoxes());
    V_GalleryMenu* menu = Window(doc).TitlePane()->Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Lines(), (std::vector<std::string>{"Plants Gallery", "Trees Gallery"}));
    EXPECT_EQ(menu->Selection(), 2);
    EXPECT_EQ(menu->CurrentText(), "Trees Gallery");
}

}  // namespace
}  // namespace catalogue_test
