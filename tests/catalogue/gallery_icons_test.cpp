// The galleries as the side panel opens them from the shipped content: the plant gallery,
// whose icons come from the catalogue's thumbnails, and a gallery of stored icons. What
// the grid shows is pinned by the pixels the first version of the grid drew, so that
// making the icons cheaper cannot change what a user sees.
#include <filesystem>
#include <string>

#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "gallery_test_support.h"
#include "plat/config.h"
#include "plat/screen.h"
#include "plat/window.h"

namespace catalogue_test {
namespace {



// FNV-1a over the pixels' bytes.
uint64_t PixelHash(const std::vector<uint32_t>& pixels)
{
    uint64_t hash = 1469598103934665603ull;
    for (const uint32_t p : pixels)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= static_cast<uint8_t>(p >> shift);
            hash *= 1099511628211ull;
        }
    return hash;
}

class GalleryIconsTest : public GalleryFixture {
protected:
    void SetUp() override
    {
        GalleryFixture::SetUp();
        OdbClearRegistry();
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, Content("content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        ASSERT_EQ(CreateIconStrips(), 0);
    }
    void TearDown() override
    {
        docs.clear();
        DestroyIconStrips();
        GalleryFixture::TearDown();
        ClosePlantCatalogue();
        OdbClearRegistry();
    }
    static std::string Content(const std::string& name) { return std::string(YD_CONTENT_DIR) + "/" + name; }
    // A copy of a shipped gallery opened as the side panel opens it: its icons read into
    // the 3-D strips.
    V_LibraryDocument* OpenGallery(const std::string& name)
    {
        // Libraries go by short names.
        const std::string path = dir.File("GALLERY.AMB");
        std::filesystem::remove(path);
        std::filesystem::copy_file(Content("3GALLERY/" + name), path);
        gCurrentIconStrip = gGallery3DIconStrip;
        gCurrentMaskStrip = gGallery3DMaskStrip;
        V_LibraryDocument* doc = Open(path);
        gCurrentIconStrip = gCurrentMaskStrip = nullptr;
        return doc;
    }
    // Every row's icon and mask, as one hash of their pixels.
    static uint64_t IconPixels(V_GalleryGridPane& grid)
    {
        std::vector<uint32_t> pixels;
        const auto add = [&pixels](V_Offscreen* o, const plat::Rect& r) {
            o->Lock();
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left; x < r.right; ++x) {
                    const RGB48 c = o->GetPixel(x, y);
                    pixels.push_back(uint32_t{c.red} >> 8 << 16 | uint32_t{c.green} >> 8 << 8 | uint32_t{c.blue} >> 8);
                }
            o->Unlock();
        };
        for (int32_t i = 0; i < grid.ItemCount(); ++i) {
            const V_GalleryItem* row = grid.ItemAt(i);
            EXPECT_TRUE(row->HasIcons()) << i;
            if (!row->HasIcons())
                continue;
            add(row->Icons().colour, row->Icons().colourCell);
            add(row->Icons().mask, row->Icons().maskCell);
        }
        return PixelHash(pixels);
    }
};

TEST_F(GalleryIconsTest, GridPagesShowWhatTheyAlwaysShowed)
{
    struct Case {
        const char* gallery;
        uint64_t pixels;
    };
    for (const Case c : {Case{"PLANTS.AMB", 4267164999200215675ull}, Case{"FURNITURE.AMB", 3635719794290774491ull}}) {
        SCOPED_TRACE(c.gallery);
        V_LibraryDocument* doc = OpenGallery(c.gallery);
        V_GalleryGridPane& grid = Grid(doc);
        ASSERT_GT(grid.ItemCount(), 0);
        grid.BuildCatalogueIcons(0, grid.RowCount() - 1);
        EXPECT_EQ(IconPixels(grid), c.pixels);
        docs.clear();
    }
}

// Cells taken from a strip so far: a cell given back is not reused.
int32_t CellsTaken(const V_IconStrip* strip)
{
    plat::Rect next;
    strip->GetNextCellRect(next);
    return next.top / kGalleryIconSide;
}

TEST_F(GalleryIconsTest, OnlyTheLinesInViewGetTheirThumbnailsAndScrollingBringsTheRest)
{
    V_LibraryDocument* doc = OpenGallery("PLANTS.AMB");
    V_GalleryGridPane& grid = Grid(doc);
    const int32_t n = grid.ItemCount();
    // Nothing was drawn yet: every row waits.
    for (int32_t i = 0; i < n; ++i)
        ASSERT_TRUE(grid.ItemAt(i)->CatalogueIconPending()) << i;
    // Laid out three lines high, as the pane's drawing lays it out (the hidden window
    // gives the grid one column).
    grid.localBounds = plat::Rect{0, 0, 300, 3 * kGalleryRowHeight};
    grid.LayoutItems(0, kUpdateFull);
    const int32_t columns = grid.Columns();
    // The strips made room for the lines' thumbnails in one step, not by doubling.
    for (const V_IconStrip* strip : {gGallery3DIconStrip, gGallery3DMaskStrip})
        EXPECT_EQ(strip->Capacity(), CellsTaken(strip));
    ASSERT_EQ(grid.topRow, 0);
    ASSERT_GE(grid.lastRow, 2);
    ASSERT_GT(grid.RowCount(), grid.lastRow + 2);
    // Rows of a line in view were drawn and learnt whether they name plants; the others wait.
    const auto pendingOn = [&](int32_t line) {
        int32_t pending = 0;
        for (int32_t i = line * columns; i < std::min((line + 1) * columns, n); ++i)
            pending += grid.ItemAt(i)->CatalogueIconPending() ? 1 : 0;
        return pending;
    };
    for (int32_t line = 0; line < grid.RowCount(); ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(pendingOn(line), line >= grid.topRow && line <= grid.lastRow ? 0 : std::min(columns, n - line * columns));
    }
    // A line that comes into view takes one cell per plant it shows, and only then.
    const int32_t before = CellsTaken(gGallery3DIconStrip);
    const int32_t line = grid.lastRow + 1;
    grid.BuildCatalogueIcons(line, line);
    EXPECT_EQ(pendingOn(line), 0);
    EXPECT_EQ(CellsTaken(gGallery3DIconStrip), before + columns);
    EXPECT_EQ(CellsTaken(gGallery3DMaskStrip), CellsTaken(gGallery3DIconStrip));
    EXPECT_EQ(pendingOn(line + 1), columns);
    // Drawn again, a line makes nothing new.
    grid.BuildCatalogueIcons(grid.topRow, line);
    EXPECT_EQ(CellsTaken(gGallery3DIconStrip), before + columns);
    // No texture is kept for a thumbnail drawn only for the gallery.
    V_TextureList* thumbnails = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetImageList(kPlantThumbnail, thumbnails));
    EXPECT_EQ(thumbnails->Count(), 0);
}

// A plant row whose stored icons were read into the strips swaps them for the catalogue's
// thumbnail: the stored pair of cells is given back, and closing the gallery gives back
// every cell it took.
TEST_F(GalleryIconsTest, ThumbnailsReplaceStoredIconsWithoutKeepingTheirCells)
{
    const int32_t icons = gGallery3DIconStrip->Count();
    const int32_t masks = gGallery3DMaskStrip->Count();
    V_LibraryDocument* doc = OpenGallery("PLANTS.AMB");
    V_GalleryGridPane& grid = Grid(doc);
    const int32_t n = grid.ItemCount();
    ASSERT_GT(n, 0);
    int32_t stored = 0;
    for (int32_t i = 0; i < n; ++i)
        stored += grid.ItemAt(i)->HasIcons() ? 1 : 0;
    ASSERT_GT(stored, 0) << "the gallery's file holds icons";
    ASSERT_EQ(gGallery3DIconStrip->Count(), icons + stored);
    ASSERT_EQ(gGallery3DMaskStrip->Count(), masks + stored);
    grid.BuildCatalogueIcons(0, grid.RowCount() - 1);
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i)
        shown += grid.ItemAt(i)->HasIcons() ? 1 : 0;
    EXPECT_EQ(shown, n);
    // One pair of cells in use for each row showing an icon, whichever made it.
    EXPECT_EQ(gGallery3DIconStrip->Count(), icons + shown);
    EXPECT_EQ(gGallery3DMaskStrip->Count(), masks + shown);
    docs.clear();
    EXPECT_EQ(gGallery3DIconStrip->Count(), icons);
    EXPECT_EQ(gGallery3DMaskStrip->Count(), masks);
}

}  // namespace
}  // namespace catalogue_test
