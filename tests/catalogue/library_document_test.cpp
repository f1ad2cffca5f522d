// Library documents in their window: the edit commands on entries and what they do to the
// file, the preview world of the shown entry (first-object offset, 2-D entries on their
// panel and their unit scaling), and the faults a damaged or changed library must not turn
// into half entries or reads outside the list.
#include <sys/stat.h>

#include "gallery_test_support.h"
#include "plat/file_layer.h"
#include "scene/surface.h"

namespace catalogue_test {
namespace {

class LibraryDocumentTest : public GalleryFixture {
protected:
    // Three boxes: "First", an unnamed one, "Third".
    std::string ThreeBoxes()
    {
        return WriteLibrary("BOXES.AMB", {BoxEntry(kLibraryKindPrism, "First", 10, 20, 3),
                                          BoxEntry(kLibraryKindPrism, "", 50, 60, 7, 30),
                                          BoxEntry(kLibraryKindPrism, "Third")});
    }
    static std::vector<std::string> Captions(V_LibraryDocument* doc)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Grid(doc).ItemCount(); ++i)
            out.emplace_back(Grid(doc).ItemAt(i)->Caption());
        return out;
    }
    static std::vector<std::string> Names(const std::string& path)
    {
        std::vector<std::string> out;
        for (const auto& row : FreshIndex<V_LibraryItemList>(path))
            out.push_back(std::get<0>(row));
        return out;
    }
    static int32_t WorldObjects(V_LibraryDocument* doc) { return doc->GetRoot()->ChildCount(); }
};

TEST_F(LibraryDocumentTest, OpeningShowsTheFirstEntryPlacedAtTheOrigin)
{
    V_LibraryDocument* doc = Open(ThreeBoxes());
    EXPECT_EQ(Captions(doc), (std::vector<std::string>{"First", "Object 2", "Third"}));
    EXPECT_EQ(Window(doc).ShownIndex(), 0);
    EXPECT_EQ(Grid(doc).selectedRow, 0);
    EXPECT_EQ(Window(doc).HasEntries(), 1);
    ASSERT_EQ(WorldObjects(doc), 1);
    // The first object is moved so that its origin is at x = y = 0 and its lowest point at 0.
    const V_Object3D* box = doc->GetRoot()->Child(0);
    EXPECT_EQ(box->worldBox.min[2], 0);
    EXPECT_LE(box->worldBox.min[0], 0);
    EXPECT_GE(box->worldBox.max[0], 0);
    EXPECT_EQ(std::string(doc->Title()), "BOXES.AMB");
}

TEST_F(LibraryDocumentTest, DuplicateInsertsTheCopyBeforeTheSelection)
{
    const std::string path = ThreeBoxes();
    V_LibraryDocument* doc = Open(path);
    Grid(doc).SelectItem(2);
    ASSERT_EQ(Window(doc).DoCommand(kLibraryCommandDuplicate), 0);
    // The copy takes the selected index; the copied entry moves one place down.
    EXPECT_EQ(Names(path), (std::vector<std::string>{"First", "", "Third", "Third"}));
    EXPECT_EQ(Captions(doc), (std::vector<std::string>{"First", "Object 2", "Third", "Third"}));
    EXPECT_EQ(Grid(doc).selectedRow, 2);
    EXPECT_EQ(Window(doc).ShownIndex(), 2);
    EXPECT_EQ(IndexOf(*Window(doc).Items()), FreshIndex<V_LibraryItemList>(path));
}

TEST_F(LibraryDocumentTest, CutAndClearRemoveTheSelectedEntry)
{
    const std::string path = ThreeBoxes();
    V_LibraryDocument* doc = Open(path);
    Grid(doc).SelectItem(1);
    ASSERT_EQ(Window(doc).DoCommand(kLibraryCommandCut), 0);
    EXPECT_EQ(Names(path), (std::vector<std::string>{"First", "Third"}));
    // The row before the removed one is chosen and shown.
    EXPECT_EQ(Grid(doc).selectedRow, 0);
    EXPECT_EQ(Window(doc).ShownIndex(), 0);
    // What was cut pastes back where the selection stands.
    ASSERT_EQ(Window(doc).DoCommand(kLibraryCommandPaste), 0);
    EXPECT_EQ(Names(path), (std::vector<std::string>{"", "First", "Third"}));
    EXPECT_EQ(IndexOf(*Window(doc).Items()), FreshIndex<V_LibraryItemList>(path));
}

TEST_F(LibraryDocumentTest, ClearingTheOnlyEntryEmptiesLibraryAndWorld)
{
    const std::string path = WriteLibrary("ONE.AMB", {BoxEntry(kLibraryKindPrism, "Only")});
    V_LibraryDocument* doc = Open(path);
    ASSERT_EQ(WorldObjects(doc), 1);
    ASSERT_EQ(Window(doc).DoCommand(kLibraryCommandClear), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), static_cast<size_t>(kEmptyLibraryLength));
    EXPECT_EQ(WorldObjects(doc), 0);
    EXPECT_EQ(Window(doc).HasEntries(), 0);
    EXPECT_EQ(doc->IsEmpty(), 1);
    // Nothing is left to copy or clear.
    EXPECT_EQ(Window(doc).DoCommand(kLibraryCommandCopy), -1);
    EXPECT_EQ(Window(doc).DoCommand(kLibraryCommandClear), -1);
}

TEST_F(LibraryDocumentTest, PasteTakesObjectClipsOnly)
{
    const std::string path = ThreeBoxes();
    V_LibraryDocument* doc = Open(path);
    const std::vector<uint8_t> before = ReadFileBytes(path);
    struct Case {
        const char* what;
        std::vector<uint8_t> clip;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"features", FeatureEntry("Patch", 0.0254, 10), false},
        {"three bytes", {'P', 'R', 'S'}, false},
        {"nothing", {}, false},
        {"a group", BoxEntry(kLibraryKindGroup, "Group"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)clipboard->SetMode(kStreamWriting);
        (void)clipboard->SetPosition(0);
        (void)clipboard->SetLength(0);
        if (!c.clip.empty()) {
            ASSERT_EQ(clipboard->ReadWrite(const_cast<uint8_t*>(c.clip.data()), static_cast<int32_t>(c.clip.size())), 0);
        }
        (void)clipboard->SetPosition(1);
        EXPECT_EQ(Window(doc).CanPaste(), c.taken ? 1 : 0);
        // The test leaves the clipboard where it stood.
        EXPECT_EQ(clipboard->Position(), 1);
        EXPECT_EQ(Window(doc).DoCommand(kLibraryCommandPaste), c.taken ? 0 : -1);
        if (!c.taken) {
            EXPECT_EQ(ReadFileBytes(path), before);
        }
    }
    EXPECT_EQ(Names(path), (std::vector<std::string>{"Group", "First", "", "Third"}));
    EXPECT_EQ(Grid(doc).ItemCount(), 4);
}

TEST_F(LibraryDocumentTest, CopyOfAnEntryCutShortLeavesTheClipboardEmpty)
{
    const std::string path = ThreeBoxes();
    V_LibraryDocument* doc = Open(path);
    ASSERT_EQ(Window(doc).DoCommand(kLibraryCommandCopy), 0);
    EXPECT_GT(StreamBytes(*clipboard).size(), 4u);
    // Someone cut the file after it was read: the last entry passes its end now.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 40u);
    bytes.erase(bytes.end() - 20, bytes.end());
    WriteFileBytes(path, bytes);
    Grid(doc).SelectItem(2);
    EXPECT_LT(Window(doc).DoCommand(kLibraryCommandCopy), 0);
    EXPECT_TRUE(StreamBytes(*clipboard).empty());
    EXPECT_EQ(Window(doc).CanPaste(), 0);
    // A duplicate of it pastes nothing either.
    EXPECT_LT(Window(doc).DoCommand(kLibraryCommandDuplicate), 0);
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(LibraryDocumentTest, IndexesOutsideTheListAreIgnored)
{
    const std::string path = ThreeBoxes();
    V_LibraryDocument* doc = Open(path);
    for (int32_t index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        Window(doc).ShowEntry(index);
        EXPECT_EQ(Window(doc).ShownIndex(), 0);
        Grid(doc).selectedRow = index;
        EXPECT_EQ(Window(doc).DoCommand(kLibraryCommandCopy), -1);
        EXPECT_EQ(Window(doc).DoCommand(kLibraryCommandClear), -1);
    }
    EXPECT_EQ(Names(path).size(), 3u);
    EXPECT_EQ(Window(doc).DoCommand(FourCC("ZZZZ")), 1);
}

TEST_F(LibraryDocumentTest, ShowingTheShownEntryReadsNothing)
{
    V_LibraryDocument* doc = Open(ThreeBoxes());
    {
        ReadCounter reads;
        Window(doc).ShowEntry(0);
        EXPECT_EQ(reads.Reads(), 0);
    }
    ReadCounter reads;
    Window(doc).ShowEntry(1);
    EXPECT_GT(reads.Reads(), 0);
    EXPECT_EQ(Window(doc).ShownIndex(), 1);
}

TEST_F(LibraryDocumentTest, FeaturesGoOnThePanelScaledOnlyOutsideTheInchBand)
{
    // 0.02541 is about 1.0004 inches: scaled; 0.02540 exactly an inch: kept.
    const std::string path = WriteLibrary(
        "LAWNS.AMB", {FeatureEntry("Inch", 0.02540, 40), FeatureEntry("Wider", 0.02541, 40), FeatureEntry("Twice", 0.0508, 40)});
    V_LibraryDocument* doc = Open(path);
    struct Case {
        int32_t index;
        double expected;  // width of the feature's outline in units
    };
    for (const Case c : {Case{0, 40.0}, Case{1, 40.0 * 0.02541 / 0.0254}, Case{2, 80.0}}) {
        SCOPED_TRACE(c.index);
        Window(doc).ShowEntry(c.index);
        V_Object3D* panel = Window(doc).Panel();
        ASSERT_NE(panel, nullptr);
        V_Surface* surface = panel->GetSurface(panel->FaceCount() - 1);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->FeatureCount(kSideBoth), 1);
        const V_Feature* feature = surface->FeatureAt(kSideBoth, 0);
        ASSERT_NE(feature, nullptr);
        ASSERT_NE(feature->outline, nullptr);
        Fixed low = feature->outline->Item(0).x;
        Fixed high = low;
        for (int32_t i = 0; i < feature->outline->Count(); ++i) {
            low = std::min(low, feature->outline->Item(i).x);
            high = std::max(high, feature->outline->Item(i).x);
        }
        EXPECT_NEAR(FixedToDouble(high - low), c.expected, 0.001);
        if (c.index == 0) {
            EXPECT_EQ(high - low, 40 * 65536);
        }
    }
}

// A feature placed near one end of the 16.16 range with its outline near the other lies
// within reach of the panel, but moving its placement there would leave the range: the
// entry is shown unplaced, as read, and nothing wraps round.
TEST_F(LibraryDocumentTest, AFeatureTooFarOutToPlaceIsShownUnplaced)
{
    constexpr Fixed kFar = 32767 * 65536;
    struct Case {
        const char* what;
        V_Point2 at, from;
    };
    const Case cases[] = {
        {"placed at the right edge, drawn at the left", {kFar, 0}, {-kFar, 0}},
        // The outline's points wrap round to the right edge as they are placed.
        {"placed at the left edge, drawn past it", {-kFar, 0}, {-100 * 65536, 0}},
        {"placed at the top edge, drawn at the bottom", {0, kFar}, {0, -kFar}},
    };
    std::vector<std::vector<uint8_t>> entries;
    for (const Case& c : cases)
        entries.push_back(FeatureEntry(c.what, 0.0254, 20, c.at, c.from));
    entries.push_back(FeatureEntry("Near", 0.0254, 20));
    V_LibraryDocument* doc = Open(WriteLibrary("FAR.AMB", entries));
    for (int32_t i = 0; i <= static_cast<int32_t>(std::size(cases)); ++i) {
        const bool far = i < static_cast<int32_t>(std::size(cases));
        SCOPED_TRACE(far ? cases[i].what : "near");
        Window(doc).ShowEntry(i);
        V_Object3D* panel = Window(doc).Panel();
        ASSERT_NE(panel, nullptr);
        const V_Surface* surface = panel->GetSurface(panel->FaceCount() - 1);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->FeatureCount(kSideBoth), 1);
        const V_Feature* feature = surface->FeatureAt(kSideBoth, 0);
        ASSERT_NE(feature->placement, nullptr);
        const V_Point2 at = feature->placement->GetPosition2D();
        if (far) {
            EXPECT_EQ(at.x, cases[i].at.x);
            EXPECT_EQ(at.y, cases[i].at.y);
            EXPECT_EQ(feature->outline->Item(0).x, cases[i].from.x);
        } else {
            // An entry within reach still moves onto the panel.
            EXPECT_NE(at.x, 10 * 65536);
        }
    }
}

TEST_F(LibraryDocumentTest, ADamagedLibraryStillShowsTheEntriesBeforeTheDamage)
{
    std::vector<uint8_t> bytes = LibraryOf({BoxEntry(kLibraryKindPrism, "Good"), BoxEntry(kLibraryKindPrism, "Bad")});
    // The second FORM claims more than the file holds.
    const size_t second = 12 + 8 + Get32(bytes, 16) + (Get32(bytes, 16) & 1);
    bytes[second + 4] = 0x7F;
    const std::string path = dir.File("BROKEN.AMB");
    WriteFileBytes(path, bytes);
    int32_t result = 0;
    V_LibraryDocument* doc = Open(path, &result);
    EXPECT_NE(result, 0);
    EXPECT_EQ(Captions(doc), (std::vector<std::string>{"Good"}));
    EXPECT_EQ(WorldObjects(doc), 1);
}

}  // namespace
}  // namespace catalogue_test

namespace catalogue_test {
namespace {

// Without the catalogue's list the preview keeps its textures in a list of its own: the
// textures of the entry shown before go with the world that showed them (a leak under
// the sanitizer otherwise), and the entry shown now shows its own.
TEST_F(LibraryDocumentTest, EachTexturedEntryShownBringsItsOwnTextures)
{
    ASSERT_EQ(gAllTextures, nullptr);
    V_LibraryDocument* doc = Open(WriteLibrary("TEXTURED.AMB", {TexturedBoxEntry("brick"), TexturedBoxEntry("moss")}));
    for (const int32_t index : {1, 0, 1}) {
        SCOPED_TRACE(index);
        Grid(doc).SelectItem(index);
        Window(doc).ShowEntry(index);
        ASSERT_EQ(WorldObjects(doc), 1);
        const V_Texture* shown = doc->GetRoot()->Child(0)->outsideTexture;
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->name, index == 0 ? "brick" : "moss");
        ASSERT_NE(doc->GetTextureList(), nullptr);
        EXPECT_EQ(doc->GetTextureList()->Count(), 1);
        EXPECT_EQ(doc->GetTextureList()->Item(0), shown);
    }
}

// Every cut of a small library, and flipped bytes inside its entries, open, show each
// entry and copy it without a fault; what reads is what the index reader accepts.
TEST_F(LibraryDocumentTest, DamagedBytesOpenShowAndCopyWithoutFault)
{
    const std::vector<uint8_t> good = LibraryOf({BoxEntry(kLibraryKindPrism, "Box"), FeatureEntry("Patch", 0.03, 12),
                                                 BoxEntry(kLibraryKindGroup, "")});
    const std::string path = dir.File("DAMAGED.AMB");
    auto exercise = [&](const std::vector<uint8_t>& bytes) {
        WriteFileBytes(path, bytes);
        V_LibraryDocument* doc = Open(path);
        const int32_t n = Grid(doc).ItemCount();
        EXPECT_EQ(n, static_cast<int32_t>(FreshIndex<V_LibraryItemList>(path).size()));
        for (int32_t i = 0; i < n; ++i) {
            Grid(doc).SelectItem(i);
            Window(doc).ShowEntry(i);
            (void)Window(doc).DoCommand(kLibraryCommandCopy);
        }
        docs.clear();
    };
    for (size_t cut = 0; cut < good.size(); cut += 9) {
        SCOPED_TRACE(cut);
        exercise(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Past the library header, where the entries' own bytes lie.
            const size_t at = 12 + (seed >> 8) % (bytes.size() - 12);
            bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << ((seed >> 4) % 8)));
        }
        SCOPED_TRACE(round);
        exercise(bytes);
    }
}

}  // namespace
}  // namespace catalogue_test
