// The Tumble Editor's canvas and slice list on the headless screen, over a design scene
// of garden boxes: planes from drawn lines, the slice clip byte for byte and across units,
// presses on the slice line and on faces, moving a slice and undoing it, colours and fill
// words on faces and on the whole object, turning to a face, the turn tool's Shift locks
// and the slice rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/controller.h"
#include "document/edit_actions.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "editors/slice_list.h"
#include "editors/tumble_edit_pane.h"
#include "framework/fourcc.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "raster/polygon_pipeline.h"
#include "scene/convex.h"
#include "scene/plane.h"
#include "scene/surface.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/scene/garden_fixture.h"
#include "views/object_projector.h"

namespace {

using scene_test::FakeLayers;

// The window the canvas reports to: what it was told, and the side it answers.
class FakeTumbleWindow : public V_Controller, public V_TumbleHost, public V_SliceSelector {
public:
    // Keeps each notification as "type/code", so a test can ask for "6/1026" as plain text. The
    // sender and the last argument are dropped and cannot be checked through this log.
    void Notify(void*, int32_t type, int32_t code, int32_t) override
    {
        told.push_back(std::to_string(type) + "/" + std::to_string(code));
    }
    // Shares the log with Notify under another form, "changed 1026", so the two routes stay
    // distinguishable even when they carry the same code.
    int32_t ObjectChanged(V_Object*, int32_t code) override
    {
        told.push_back("changed " + std::to_string(code));
        return 0;
    }
    int32_t GetSide() override { return side; }
    void SelectSlice(V_SlicePlane* slice) override { picked = slice; }
    // Matches a whole entry and ignores order and repeats. An entry stays until the log is
    // cleared, which Edit does once its own drawing and message run are over.
    bool Told(const std::string& what) const
    {
        for (const std::string& t : told)
            if (t == what)
                return true;
        return false;
    }
    std::vector<std::string> told;
    int32_t side = 1;
    // The slice last handed to SelectSlice. The slice list test reads it to see which row's slice
    // a click asked for.
    V_SlicePlane* picked = nullptr;
};

// Pins the frame to 200 by 200 whatever the window's layout offers, so the literal press points in
// the tests hold: (100, 100) is the pane's centre and (2, 2) lies near a corner, clear of a
// 40-unit box.
class PlacedTumble : public V_TumbleEditPane {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = plat::Rect{0, 0, 200, 200}; }
};

// Converts to 16.16 with rounding to nearest, so F(0.5) is 0x8000 and F(-3) is -0x30000. The
// argument has to lie within about -32768 to 32768, since the cast does not clamp.
Fixed F(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }
// Exact, because a double holds any 32-bit fixed value without rounding; the tolerances in the
// tests therefore cover the canvas's arithmetic and not this conversion.
double D(Fixed f) { return f / 65536.0; }

class TumbleEditTest : public dialog_testing::DialogTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the window is later added to its frame. The
        // pipeline, the undo actions and the fake document are then in place before an object is
        // built or drawn.
        DialogTest::SetUp();
        InitPolygonPipeline();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        scene_test::InstallFakeDocument();
        for (int16_t i = 0; i < 3; ++i)
            FakeLayers().push_back(std::make_unique<scene_test::FakeLayer>(scene_test::FakeLayer{kLayerRendered, i, {}}));
        scene = NewObject<V_DesignWorldFactory>();
        scene->Attach(nullptr);
        root = static_cast<V_GardenObject*>(scene->root);
        // The fixture owns the stream and the global merely points at it, so a clip command and
        // the test's own byte access work on the same data.
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        plat::test::ResetBeepCount();
        window = NewObject<V_Window>();
        window->Create(plat::Rect{0, 0, 300, 300}, "Tumble", 50, 40, 1000, 800, 0, 0,
                       kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        ASSERT_EQ(frame->AddWindow(window), 0);
        window->Show();
        host = NewObject<FakeTumbleWindow>();
        pane = NewObject<PlacedTumble>();
        pane->Init(0);
        // One fake fills both controller roles, so what the pane reports by either route lands in
        // the same log.
        pane->SetControllers(host, nullptr, host);
        ASSERT_EQ(window->AddPane(pane), 0);
    }
    void TearDown() override
    {
        // The undo history goes while the scene still exists, and the list goes before the host it
        // targets. The global clipboard pointer is cleared before its stream is freed, so it never
        // dangles. The polygon pipeline is closed last, after the base fixture has taken its part
        // down.
        ExitUndo();
        if (list != nullptr)
            list->Destroy();
        host->Destroy();
        gClipboardStream = nullptr;
        clipboard.reset();
        scene->Destroy();
        FakeLayers().clear();
        InstallDocumentServices(V_DocumentServices{});
        InstallDesignWindowServices(V_DesignWindowServices{});
        DialogTest::TearDown();
        ExitPolygonPipeline();
    }
    // Adds the box under the scene's root at the origin. A test that makes several must move the
    // canvas with Edit, since creating a box does not change the subject.
    V_GardenObject* Box(int32_t w = 40, int32_t d = 40, int32_t h = 40)
    {
        return scene_test::NamedBox(V_BoxRecord{root, nullptr, scene, nullptr}, "bed", 0, 0, 0, w, d, h);
    }
    // Makes the object the canvas's subject and draws it.
    void Edit(V_Object3D* o)
    {
        // Drawing and running the pending messages settles the canvas before a test presses on it.
        // The log is emptied last, so what a test finds there came from its own action and not
        // from setting the subject.
        pane->SetSubject(o);
        pane->Draw(3);
        Run();
        host->told.clear();
    }
    // The four numbers are the plane ax + by + cz + d = 0 in 16.16; with a = 1 and d = -3 it
    // stands at x = 3. The two points are the ends of the drawn line and are stored separately, so
    // a test may give ends that do not lie on the plane.
    static V_SlicePlane* NewSlice(Fixed a, Fixed b, Fixed c, Fixed d, V_Point2 e1, V_Point2 e2)
    {
        auto* s = NewObject<V_SlicePlane>();
        s->Init(a, b, c, d);
        s->SetExtent(e1.x, e1.y, e2.x, e2.y);
        return s;
    }
    // Distance of the view-plane point (x, y) (the frame of identity angles: (x, 0, y)) from
    // the plane.
    static double Distance(const Fixed p[4], V_Point2 at)
    {
        // Dividing by the normal's length makes the result independent of the plane's scale: (1,
        // 0, 0, -3) and (2, 0, 0, -6) both put the origin 3 units away. The normal must not be
        // zero.
        const double a = D(p[0]), b = D(p[1]), c = D(p[2]), d = D(p[3]);
        const double n = std::sqrt(a * a + b * b + c * c);
        return std::fabs(a * D(at.x) + b * 0.0 + c * D(at.y) + d) / n;
    }
    std::vector<uint8_t> ClipBytes()
    {
        // The length is taken first, then the stream is switched to reading and rewound, since a
        // copy leaves the position after what it wrote. The stream stays in reading mode
        // afterwards; LoadClip switches it back before writing.
        int32_t length = 0;
        (void)clipboard->GetLength(&length);
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        (void)clipboard->SetMode(kStreamReading);
        (void)clipboard->SetPosition(0);
        if (length > 0)
            (void)clipboard->ReadWrite(bytes.data(), length);
        return bytes;
    }
    void LoadClip(const std::vector<uint8_t>& bytes)
    {
        (void)clipboard->SetMode(kStreamWriting);
        (void)clipboard->SetPosition(0);
        (void)clipboard->SetLength(0);
        // ReadWrite serves both directions through one buffer argument, so the constant input is
        // copied into a buffer it may take. The stream was emptied before this, otherwise a
        // shorter clip would keep the tail of a longer one.
        std::vector<uint8_t> copy = bytes;
        if (!copy.empty())
            (void)clipboard->ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    }
    // The array type admits exactly four characters and the terminator, so a code of the wrong
    // length does not compile.
    int32_t Clip(const char (&code)[5]) { return pane->ClipCommand(static_cast<int32_t>(FourCC(code)), 0); }

    V_DesignWorldFactory* scene = nullptr;
    V_GardenObject* root = nullptr;
    std::unique_ptr<V_Stream> clipboard;
    V_Window* window = nullptr;
    FakeTumbleWindow* host = nullptr;
    PlacedTumble* pane = nullptr;
    V_SliceListPane* list = nullptr;
};

// ---- Scroll range -------------------------------------------------------------------------------

// The subject turns freely, so the scroll range is a square about the turning point that
// reaches the subject's farthest coordinate on every axis, whichever way it is long.
TEST_F(TumbleEditTest, TheScrollRangeIsASquareReachingTheFarthestCoordinate)
{
    struct Case {
        int32_t w, d, h;
    };
    // Each case is long on a different axis, so a range built from the width alone, or from just
    // the two axes in view, would fail one of them.
    for (const Case c : {Case{80, 10, 6}, Case{10, 90, 10}, Case{12, 10, 70}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.d << " x " << c.h);
        V_GardenObject* box = Box(c.w, c.d, c.h);
        Edit(box);
        V_Vector3 low{}, high{};
        box->GetBounds(low, high);
        double farthest = 0;
        for (const Fixed v : {low.x, low.y, low.z, high.x, high.y, high.z})
            farthest = std::max(farthest, std::fabs(D(v)));
        plat::Rect r{};
        pane->GetContentRect(r);
        EXPECT_EQ(r.right - r.left, r.bottom - r.top) << "a square";
        EXPECT_EQ(r.left, -r.right) << "about the turning point";
        EXPECT_EQ(r.top, -r.bottom);
        // The range is in whole units while the bounds are fixed point, so half a unit of rounding
        // is allowed either way: a farthest coordinate of 40.0 admits only 40, and 40.5 admits 40
        // or 41.
        EXPECT_GE(r.right, farthest - 0.5);
        EXPECT_LE(r.right, farthest + 0.5);
        // The canvas lets go of the box before it is destroyed, so the next case does not start
        // with a subject that no longer exists.
        pane->SetSubject(nullptr);
        root->RemoveChild(box);
        box->Destroy();
    }
}

// ---- Planes from lines -------------------------------------------------------------------------

TEST_F(TumbleEditTest, PlaneFromLineKeepsBothEndsOnThePlane)
{
    Edit(Box());
    struct Case {
        const char* what;
        V_Point2 p, q;
        int32_t flip;
        int32_t result;
    };
    // The far line has a difference of (100, -18000), so an unscaled normal is (18000, 100) and
    // its offset is 18000 * 20000 + 100 * 9000 = 360,900,000. A 16.16 number ends just below
    // 32768, so normal and offset must shrink by the same factor to keep the plane where it is.
    const Case cases[] = {
        {"a plain line", {F(-10), F(5)}, {F(10), F(-5)}, 0, 0},
        {"a far line: normal and offset halved together", {F(20000), F(9000)}, {F(20100), F(-9000)}, 0, 0},
        {"flipped", {F(-10), F(5)}, {F(10), F(-5)}, 1, 0},
        {"no length", {F(3), F(3)}, {F(3), F(3)}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // PlaneFromLine may exchange its two points, so it gets copies and the case keeps the
        // original ends for the checks below.
        V_Point2 p = c.p, q = c.q;
        // The sevens are a marker: a value still 7 after a refusal shows that the output was left
        // alone.
        Fixed plane[4] = {7, 7, 7, 7};
        ASSERT_EQ(pane->PlaneFromLine(c.flip, p, q, plane), c.result);
        if (c.result != 0) {
            EXPECT_EQ(plane[0], 7) << "a refused line writes nothing";
            continue;
        }
        EXPECT_LE(std::fabs(D(plane[3])), 32767.0);
        EXPECT_EQ(plane[1], 0) << "the view direction lies in the plane";
        // Measured from the original ends, so the check holds for the flipped case too: exchanging
        // the ends and reversing the normal leave the plane in the same place. One unit of slack
        // covers the precision lost in scaling.
        EXPECT_LE(Distance(plane, c.p), 1.0);
        EXPECT_LE(Distance(plane, c.q), 1.0);
        if (c.flip != 0) {
            EXPECT_EQ(p.x, c.q.x) << "the ends came back exchanged";
            EXPECT_EQ(q.x, c.p.x);
            V_Point2 p2 = c.p, q2 = c.q;
            Fixed plain[4] = {};
            ASSERT_EQ(pane->PlaneFromLine(0, p2, q2, plain), 0);
            EXPECT_EQ(plane[0], -plain[0]) << "the normal is reversed";
            EXPECT_EQ(plane[2], -plain[2]);
        }
    }
}

// ---- The slice clip ----------------------------------------------------------------------------

void SetUnits(V_Object3D* o, double value)
{
    auto* u = NewObject<V_UnitScale>();
    u->Init();
    u->Set(value);
    // The old units are cleared before the field is overwritten, because the plain assignment does
    // nothing about a value already there.
    o->ClearUnits();
    o->units = u;
}

// Pins the stored layout, so a change to chunk order, byte order or field order fails here even if
// copy and paste still agree with each other.
TEST_F(TumbleEditTest, ClipOfOneSliceIsTheKnownHundredAndFourBytes)
{
    V_GardenObject* box = Box();
    SetUnits(box, 2.0);
    V_SlicePlane* s = NewSlice(0x10000, 0, 0, F(-3), V_Point2{F(1), F(2)}, V_Point2{F(-1), F(-2)});
    s->SetOrientation(F(0.5), 0, F(-0.25));
    box->AddSlicePlane(s);
    Edit(box);
    pane->ShowSlice(s);
    ASSERT_EQ(Clip("COPY"), 0);
    // Numbers are big-endian. A leading tag of 4 bytes is followed by chunks of tag, length and
    // data: 4 + 12 + 16 + 24 + 48 = 104. The double 0x40 00... is 2.0, and 0xFFFD0000 is -3 in
    // 16.16. The last chunk holds three zero words, the orientation (0.5, 0, -0.25) and then the
    // two line ends.
    const std::vector<uint8_t> expected = {
        'S', 'L', 'I', 'C',
        'V', 'E', 'R', 'S', 0, 0, 0, 4, 1, 0, 0, 0,
        'U', 'N', 'I', 'T', 0, 0, 0, 8, 0x40, 0, 0, 0, 0, 0, 0, 0,
        'S', 'L', 'I', 'C', 0, 0, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFD, 0, 0,
        'E', 'S', 'L', 'C', 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xC0, 0,
        0, 1, 0, 0, 0, 2, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0, 0,
    };
    EXPECT_EQ(ClipBytes(), expected);
}

TEST_F(TumbleEditTest, PasteRescalesByUnitsAndAddsWholeSlicesOnly)
{
    // Copied from a prism in units 2.0, pasted into a bed in units 1.0.
    V_GardenObject* prism = Box(30, 20, 10);
    SetUnits(prism, 2.0);
    V_SlicePlane* s = NewSlice(0x10000, 0, 0, F(-3), V_Point2{F(1), F(2)}, V_Point2{F(-1), F(-2)});
    prism->AddSlicePlane(s);
    Edit(prism);
    pane->ShowSlice(s);
    ASSERT_EQ(Clip("COPY"), 0);
    const std::vector<uint8_t> clip = ClipBytes();
    ASSERT_EQ(clip.size(), 104u);

    V_GardenObject* bed = Box();
    SetUnits(bed, 1.0);
    Edit(bed);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t added;
        Fixed x1, d;
    };
    // The edits below rest on the fixed offsets of the 104-byte clip: 'UNIT' fills bytes 16 to 31
    // with its double at 24, the plane chunk fills 32 to 55, and 'ESLC' runs from 56 to the end.
    // This one removes the whole 'UNIT' chunk.
    std::vector<uint8_t> noUnit = clip;
    noUnit.erase(noUnit.begin() + 16, noUnit.begin() + 32);
    // Keeps the header and 'UNIT', then puts the extras ahead of the plane they belong to.
    std::vector<uint8_t> extrasFirst(clip.begin(), clip.begin() + 32);
    extrasFirst.insert(extrasFirst.end(), clip.begin() + 56, clip.end());
    extrasFirst.insert(extrasFirst.end(), clip.begin() + 32, clip.begin() + 56);
    std::vector<uint8_t> badUnit = clip;
    for (int k = 24; k < 32; ++k)
        badUnit[static_cast<size_t>(k)] = 0xFF;  // not a number
    std::vector<uint8_t> hugeUnit = clip;
    hugeUnit[24] = 0x47;  // about 1e35: no 16.16 factor
    // Byte 90 falls inside 'ESLC', after a complete plane chunk, so the case shows that a readable
    // plane is not added when its extras are cut off.
    std::vector<uint8_t> cut(clip.begin(), clip.begin() + 90);
    std::vector<uint8_t> badLength = clip;
    badLength[35] = 12;  // a plane of 12 bytes
    // Going from units 2.0 to 1.0 gives a factor of 2: the end at x = 1 moves to 2 and the offset
    // -3 becomes -6, while the normal stays. With the extras placed first, the ends stay at 0 and
    // the offset stays -3 although 'UNIT' still says 2.0, so the rescaling goes with extras that
    // follow their plane.
    const Case cases[] = {
        {"units 2.0 into 1.0: ends doubled, offset rescaled", clip, 1, F(2), F(-6)},
        {"no 'UNIT': factor 1.0", noUnit, 1, F(1), F(-3)},
        {"'ESLC' before 'SLIC' is skipped", extrasFirst, 1, 0, F(-3)},
        {"a 'UNIT' that is no number counts as the bed's", badUnit, 1, F(1), F(-3)},
        {"a factor beyond 16.16 refuses the slice", hugeUnit, 0, 0, 0},
        {"cut short: nothing", cut, 0, 0, 0},
        {"a plane chunk too short: nothing", badLength, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pasted slices stay on the bed from case to case, so the count is compared with the one
        // just before the paste, and the new slice is looked for at the end of the list.
        const int32_t before = bed->SlicePlaneCount();
        LoadClip(c.bytes);
        const int32_t r = Clip("PAST");
        ASSERT_EQ(bed->SlicePlaneCount() - before, c.added);
        if (c.added == 0)
            continue;
        EXPECT_EQ(r, 0);
        auto* got = dynamic_cast<V_SlicePlane*>(bed->slicePlanes->Item(bed->SlicePlaneCount() - 1));
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->extentCorner1.x, c.x1);
        EXPECT_EQ(got->d, c.d);
        EXPECT_EQ(pane->CurrentSlice(), got) << "the pasted slice is current";
        EXPECT_TRUE(host->Told("6/1026"));
    }
}

// ---- Presses ---------------------------------------------------------------------------------------

TEST_F(TumbleEditTest, PressesHitTheSliceLineEndsBeforeFaces)
{
    V_GardenObject* box = Box();
    // A short line (ends 4 px apart) and a long one, both across the view at height 0,
    // where their planes cut the box: the half below is gone.
    V_SlicePlane* shortLine = NewSlice(0, 0, 0x10000, 0, V_Point2{F(-2), 0}, V_Point2{F(2), 0});
    V_SlicePlane* longLine = NewSlice(0, 0, 0x10000, 0, V_Point2{F(-30), 0}, V_Point2{F(30), 0});
    // The plane is the same level one as for the other two and only the drawn ends slant. The line
    // is therefore oblique on screen while the box is still cut at height 0.
    V_SlicePlane* diagonal = NewSlice(0, 0, 0x10000, 0, V_Point2{F(-30), F(-30)}, V_Point2{F(30), F(30)});
    box->AddSlicePlane(shortLine);
    box->AddSlicePlane(longLine);
    box->AddSlicePlane(diagonal);
    Edit(box);
    pane->tool = kTumbleToolSelect;
    struct Case {
        const char* what;
        V_SlicePlane* slice;
        int32_t end;  // measured from end 1 or 2
        int32_t dx, dy;
        int32_t mods;
        int32_t hit;
        int32_t selected;  // faces selected afterwards (-1: not looked at)
    };
    // Offsets are in pixels from the chosen end, with y growing downwards. On the short line (1,
    // 3) from end 1 is (-3, 3) from end 2, so both are in reach and end 2 wins. From the
    // diagonal's middle, 4 px across is 4 / sqrt(2) = 2.8 px off the line, while (7, 7) is 9.9 px
    // off. The face counts carry over from row to row, so the order of the later rows matters.
    const Case cases[] = {
        {"3 px from both ends of a short line: end 2", shortLine, 1, 1, 3, 0, kTumbleHitEnd2, -1},
        {"on end 1 of a long line", longLine, 1, 3, -3, 0, kTumbleHitEnd1, -1},
        {"4 px beside end 2 misses the ends, and beyond the box nothing is there", longLine, 2, 0, 4, 0,
         kTumbleHitNone, 0},
        {"3 px from the middle of a level line: on it", longLine, 1, 30, 3, 0, kTumbleHitLine, -1},
        {"4 px across from a diagonal's middle: on it", diagonal, 1, 34, -30, 0, kTumbleHitLine, -1},
        {"7 px off both ways from it: not", diagonal, 1, 37, -23, 0, kTumbleHitNone, 0},
        {"6 px from the middle: the face above the line", longLine, 1, 30, -6, 0, kTumbleHitFace, 1},
        {"Shift on empty canvas keeps the face", longLine, 1, -60, -60, kMouseShift, kTumbleHitNone, 1},
        {"empty canvas clears it", longLine, 1, -60, -60, 0, kTumbleHitNone, 0},
        {"Shift on a face adds it", longLine, 1, 30, -15, kMouseShift, kTumbleHitFace, 1},
        {"the cut-away half below the line holds no face", longLine, 1, 30, 10, 0, kTumbleHitNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane->ShowSlice(c.slice);
        pane->ShowSliceLine(1);
        // LineEnd answers in canvas coordinates and PressHook takes pane coordinates, so the
        // origin is subtracted when the press point is formed.
        const plat::Point e = pane->LineEnd(c.end);
        EXPECT_EQ(pane->PressHook(e.x + c.dx - pane->origin.x, e.y + c.dy - pane->origin.y, c.mods), c.hit);
        if (c.selected >= 0) {
            EXPECT_EQ(pane->SelectedFaceCount(), c.selected);
        }
        if (c.hit >= kTumbleHitEnd1 && c.hit <= kTumbleHitLine) {
            EXPECT_EQ(pane->dragState, kDragMoving);
        }
        // No release is sent, so the drag that a hit on the line began is ended by hand; otherwise
        // the next press would arrive in the middle of it.
        pane->dragState = kDragIdle;
    }
    // Ends at x = -30 and 30 are 60 px apart, so one unit is one pixel here, which the pixel
    // offsets in the table depend on.
    EXPECT_EQ(pane->LineEnd(2).x - pane->LineEnd(1).x, 60);
}

TEST_F(TumbleEditTest, FacePressesSelectAndShiftToggles)
{
    Edit(Box());
    pane->tool = kTumbleToolSelect;
    // PickFace wants canvas coordinates, hence the origin is added. Asking it for the face keeps
    // the test free of the box's face numbering.
    const int32_t front = pane->projector->PickFace(pane->origin.x + 100, pane->origin.y + 100);
    ASSERT_GE(front, 0) << "the box shows a face at the pane's centre";
    struct Step {
        const char* what;
        int32_t x, y, mods;
        int32_t count;
    };
    // The steps are one sequence on a single selection: Shift removes the face just because the
    // step before left it selected, and the last step has something to clear because Shift kept
    // it.
    const Step steps[] = {
        {"a plain click on a face: that face alone", 100, 100, 0, 1},
        {"again: still alone", 100, 100, 0, 1},
        {"Shift on the selected face takes it out", 100, 100, kMouseShift, 0},
        {"Shift on it again adds it", 100, 100, kMouseShift, 1},
        {"Shift on empty canvas keeps the selection", 2, 2, kMouseShift, 1},
        {"a plain click on empty canvas clears it", 2, 2, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        (void)pane->PressHook(s.x, s.y, s.mods);
        EXPECT_EQ(pane->SelectedFaceCount(), s.count);
        if (s.count == 1) {
            EXPECT_EQ(pane->SelectedFace(0), front);
        }
    }
}

// ---- Moving a slice and undoing ------------------------------------------------------------------

TEST_F(TumbleEditTest, MovingAnEndThenUndoGivesThePlaneBack)
{
    V_GardenObject* box = Box();
    V_SlicePlane* s = NewSlice(0, 0, 0x10000, 0, V_Point2{F(-15), 0}, V_Point2{F(15), 0});
    box->AddSlicePlane(s);
    Edit(box);
    pane->ShowSlice(s);
    pane->ShowSliceLine(1);
    const Fixed before[4] = {s->a, s->b, s->c, s->d};
    const V_Point2 c1 = s->extentCorner1, c2 = s->extentCorner2;
    // The Ctrl pass reuses the same slice, so it relies on the first pass having been undone
    // completely.
    for (const int32_t mods : {0, kMouseCtrl}) {
        SCOPED_TRACE(mods == 0 ? "plain" : "Ctrl");
        host->told.clear();
        pane->tool = kTumbleToolSelect;
        // The hit and the track are set directly, so CommitDrag is tested without mouse messages.
        // The track runs from (15, 0) to (15, 10), which lifts end 2 by 10 while end 1 stays at
        // (-15, 0), and the level plane has to tilt.
        pane->hitKind = kTumbleHitEnd2;
        (void)pane->trackWorld->SetCount(0);
        (void)pane->trackWorld->AppendItem(V_Point2{F(15), 0});
        (void)pane->trackWorld->AppendItem(V_Point2{F(15), F(10)});
        pane->CommitDrag(mods);
        EXPECT_NE(s->c, before[2]) << "the plane turned";
        EXPECT_TRUE(host->Told("changed 1026"));
        if (mods == kMouseCtrl) {
            // With the ends exchanged, corner 2 holds what was end 1, at x = -15; the dragged end
            // has gone to corner 1.
            EXPECT_EQ(s->extentCorner2.x, F(-15)) << "Ctrl exchanged the stored ends";
        } else {
            EXPECT_EQ(s->extentCorner2.y, F(10));
        }
        ASSERT_EQ(Clip("UNDO"), 0);
        // Compared exactly and not within a tolerance: undo has to bring back the stored
        // coefficients, as working them out again from the line could round differently.
        EXPECT_EQ((std::vector<Fixed>{s->a, s->b, s->c, s->d}),
                  (std::vector<Fixed>{before[0], before[1], before[2], before[3]}));
        EXPECT_EQ(s->extentCorner1.x, c1.x);
        EXPECT_EQ(s->extentCorner2.y, c2.y);
        EXPECT_EQ(pane->IsSliceLineShown(), 0);
        // Undo hides the slice line, so the slice is shown again before the next pass.
        pane->ShowSlice(s);
    }
}

TEST_F(TumbleEditTest, ClearRemovesTheCurrentSliceUndoably)
{
    V_GardenObject* box = Box();
    V_SlicePlane* s = NewSlice(0, 0, 0x10000, 0, V_Point2{F(-15), 0}, V_Point2{F(15), 0});
    box->AddSlicePlane(s);
    Edit(box);
    // A slice on the object is not current until it is shown. The command returns 0 here as well
    // as after a real removal, so the slice count is what tells the two apart.
    EXPECT_EQ(Clip("CLER"), 0) << "no current slice: nothing";
    EXPECT_EQ(box->SlicePlaneCount(), 1);
    pane->ShowSlice(s);
    EXPECT_EQ(Clip("CLER"), 0);
    EXPECT_EQ(box->SlicePlaneCount(), 0);
    EXPECT_EQ(pane->CurrentSlice(), nullptr);
    ASSERT_EQ(Clip("UNDO"), 0);
    EXPECT_EQ(box->SlicePlaneCount(), 1);
}

// ---- Colour and fill -------------------------------------------------------------------------------

TEST_F(TumbleEditTest, ColourAndFillRecordTheirDomainCodeAndSide)
{
    V_GardenObject* box = Box();
    Edit(box);
    host->side = kSideOutside;
    const RGB48 red{0xFFFF, 0, 0};
    struct Case {
        const char* what;
        bool faces;
        bool fill;
        int32_t domain;
        int32_t code;
    };
    // Object and surface colour changes share code 3, so the undo domain is what separates them.
    // Filling the whole object is also recorded under 3, while filling a face has its own code,
    // 32.
    const Case cases[] = {
        {"colour, no face: the object", false, false, kUndoObjects, 3},
        {"colour, a face: its surface", true, false, kUndoSurfaces, 3},
        {"fill, no face: the object's colour with the word", false, true, kUndoObjects, 3},
        {"fill, a face: the surface's word", true, true, kUndoSurfaces, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Index -1 empties the selection, so a face chosen in an earlier case cannot turn an
        // object case into a surface one.
        pane->SelectFace(-1, 1);
        if (c.faces)
            pane->SelectFace(0, 1);
        // Read before the change, because setting a colour on the object must leave this word as
        // it was, while a fill replaces it.
        const uint16_t word = box->GetColorWord();
        if (c.fill)
            pane->SetOpacity(0x8000);
        else
            pane->SetColor(red);
        V_UndoGroup* group = CurrentUndo();
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetDomain(), c.domain);
        EXPECT_NE(group->FindAction(c.code), nullptr);
        EXPECT_TRUE(host->Told("changed 1006"));
        if (!c.faces && !c.fill) {
            RGB48 out{};
            box->GetColor(out, 1);
            EXPECT_EQ(out.red, 0xFFFF) << "side 2 reaches the colour the outside shows";
            EXPECT_EQ(box->GetColorWord(), word) << "the colour word is kept";
        }
        if (!c.faces && c.fill) {
            EXPECT_EQ(box->GetColorWord(), 0x8000);
        }
    }
}

// ---- Turning -----------------------------------------------------------------------------------------

TEST_F(TumbleEditTest, TurnToFaceReachesItInFourStepsAndTellsTheTrackball)
{
    Edit(Box());
    pane->tool = kTumbleToolSelect;
    // Zeroed after Edit has drawn, so the count covers the turn alone; at least four redraws means
    // that the steps in between were shown and not just the final position.
    pane->redraws = 0;
    (void)pane->PressHook(100, 100, kMouseDoubleClick);
    Run();
    EXPECT_TRUE(host->Told("6/1016"));
    EXPECT_GE(pane->redraws, 4);
    ASSERT_EQ(pane->SelectedFaceCount(), 1);
    std::array<int32_t, 9> turned{};
    pane->GetRotation(turned);
    // A second turn to the same face starts at the target: nothing changes.
    const int32_t face = pane->SelectedFace(0);
    pane->TurnToFace(face);
    std::array<int32_t, 9> again{};
    pane->GetRotation(again);
    // The nine values are the rotation matrix in integers. Going through the steps again may shift
    // the last digits by rounding, so a difference of 2 is accepted.
    for (size_t k = 0; k < 9; ++k)
        EXPECT_NEAR(again[k], turned[k], 2) << k;
}

TEST_F(TumbleEditTest, TurnToolShiftLocks)
{
    Edit(Box());
    pane->tool = kTumbleToolTurn;
    pane->ballRadius = 40;
    struct Case {
        const char* what;
        plat::Point press, to;
        int32_t lock;
        plat::Point result;
    };
    // Shift keeps the axis with the longer travel and puts the other back to the press: (110, 103)
    // becomes (110, 100). At 5 and 5 neither is longer, so no lock is taken and the point passes
    // unchanged. The last target is 114 px from the press, beyond the radius of 40, and its travel
    // of 90 and 70 is cut to the shorter, giving (170, 170).
    const Case cases[] = {
        {"equal distances: undecided", {100, 100}, {105, 105}, 0, {105, 105}},
        {"wider: horizontal", {100, 100}, {110, 103}, kDragLockHorizontal, {110, 100}},
        {"taller: vertical", {100, 100}, {103, 90}, kDragLockVertical, {100, 90}},
        {"outside the ball: diagonal", {100, 100}, {190, 170}, kDragLockDiagonal, {170, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lock lives in the pane between calls, so it is cleared here to let each case decide
        // afresh. The press point is written directly since no press is sent.
        pane->axisLock = 0;
        pane->dragState = kDragPressed;
        pane->tracking[V_EditPane::kPressPoint] = c.press;
        plat::Point p = c.to;
        (void)pane->ConstrainPoint(p, kMouseShift | kMouseHeld);
        EXPECT_EQ(pane->axisLock, c.lock);
        EXPECT_EQ(p.x, c.result.x);
        EXPECT_EQ(p.y, c.result.y);
    }
    // Starts with the diagonal lock left by the last case, so the zero below shows that it was
    // dropped and not merely never set.
    plat::Point p{120, 130};
    (void)pane->ConstrainPoint(p, kMouseHeld);
    EXPECT_EQ(pane->axisLock, 0) << "without Shift the lock goes";
    pane->dragState = kDragIdle;
}

// ---- The slice list ------------------------------------------------------------------------------

TEST_F(TumbleEditTest, SliceRowsFollowPositions)
{
    V_GardenObject* box = Box();
    V_SlicePlane* s[3];
    for (int k = 0; k < 3; ++k) {
        s[k] = NewSlice(0, 0, 0x10000, F(-5 - k), V_Point2{F(-10), 0}, V_Point2{F(10), 0});
        box->AddSlicePlane(s[k]);
    }
    // This list is not added to the window, so TearDown destroys it itself.
    list = NewObject<V_SliceListPane>();
    list->Init(0);
    list->SetTarget(host);
    list->SelectSlice(nullptr);
    EXPECT_EQ(list->GetSelectedSlice(), nullptr) << "an empty list selects nothing";
    list->SetObject(box);
    // Reads the rows afresh at each call, so the same helper serves before and after the rebuild.
    const auto labels = [&] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < list->RowCount(); ++i)
            out.emplace_back(static_cast<V_SliceListItem*>(list->Row(i))->GetName());
        return out;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"slice 1", "slice 2", "slice 3"}));
    EXPECT_EQ(list->GetSelectedSlice(), nullptr) << "no row selected after a rebuild";
    list->SelectSlice(s[1]);
    EXPECT_EQ(list->GetSelectedSlice(), s[1]);
    box->RemoveSlicePlane(s[1]);
    s[1]->Delete();
    list->Rebuild();
    EXPECT_EQ(labels(), (std::vector<std::string>{"slice 1", "slice 2"}));
    // Labels count positions and do not stick to slices: once the middle one is gone, the third
    // slice moves up to row 1 and is called "slice 2".
    EXPECT_EQ(static_cast<V_SliceListItem*>(list->Row(1))->GetSlice(), s[2]);
    list->SelectSlice(s[1]);
    EXPECT_EQ(list->selectedRow, 0) << "a slice not listed selects row 0";
    list->Row(1)->Click(10, 5, 0);
    EXPECT_EQ(host->picked, s[2]) << "a click asks the window for the row's slice";
    list->Deselect();
    EXPECT_EQ(list->GetSelectedSlice(), nullptr);
}

}  // namespace
