// The walk window with a recording document: parts and layout, notifications both ways,
// the preferences mapping, walk modes, and the still and movie exports.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "framework/device.h"
#include "framework/popup.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "raster/polygon_pipeline.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/framework/dialog_test_support.h"
#include "views/navigation_bar.h"
#include "views/scene_observer.h"
#include "views/walk_modes.h"
#include "views/walk_pane.h"
#include "views/walk_tool_panes.h"

namespace {

// One Notify call as received. The defaulted comparison covers all four fields, so an expected
// notice must match the sender's address and the extra as well as the type and code.
struct DocNotice {
    void* sender;
    int32_t type, code, extra;
    friend bool operator==(const DocNotice&, const DocNotice&) = default;
};

// A scene document that keeps the parts its window asks for, answers its windows and
// preferences, and records what it is told; recording and playing are the scene
// document's own, on the test's observer.
class RecordingDocument : public V_SceneDocument {
public:
    // Only the controller: the scene, observer and preferences are the test's.
    int32_t Init(V_DocFrame* owner) override { return V_Controller::Init(owner); }
    // The pointer is cleared before the base class runs, so the base finds no observer to act on.
    // The fixture destroys the observer itself, after the document.
    void Destroy() override
    {
        observer = nullptr;  // the test's
        V_SceneDocument::Destroy();
    }
    // Borrows the observer; ownership stays with the caller.
    void UseObserver(V_SceneObserver* o) { observer = o; }
    // Hands out one part per id: a part made earlier is returned again, otherwise the asking
    // controller makes it and the document keeps it until ReleaseParts.
    V_Object* CreateChild(V_Controller* parent, int32_t id) override
    {
        // Logged before the lookup, so a repeated request shows in the list even when it is
        // answered from the map.
        asked.push_back(id);
        if (auto it = parts.find(id); it != parts.end())
            return it->second;
        // The parent makes the part itself. A parent equal to this document must be excluded,
        // since the call would come straight back here with the same arguments and never end.
        V_Object* made = parent != nullptr && parent != this ? parent->CreateChild(parent, id) : nullptr;
        // A null result is not kept, so a later request for the same id tries again and the map
        // holds no null parts.
        if (made != nullptr)
            parts[id] = made;
        return made;
    }
    // Answers the two windows the fixture set up; for every other kind the answer is null, which
    // the walk window has to pass on.
    V_Window* GetWindow(int32_t kind) override
    {
        if (kind == kKindWalkWindow)
            return walkWindow;
        if (kind == kWindowKindDocumentFrame)
            return frameWindow;
        return nullptr;
    }
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override
    {
        notices.push_back({sender, type, code, extra});
        // The hook runs after the notice is stored, so the count it gets includes the current one.
        // This lets a test act in the middle of a play, while the call that started it has not yet
        // returned.
        if (onNotice != nullptr)
            onNotice(notices.size());
    }
    void SetModified(int32_t flag) override { modified.push_back(flag); }
    V_Preferences* GetPreferences() override { return givenPreferences; }
    // Destroys the kept parts in ascending order of id. It must run after the walk window is gone,
    // because the window's panes and groups are among these parts.
    void ReleaseParts()
    {
        for (auto& [id, kept] : parts) {
            if (id == kPopupPaneId) {
                // The popup pane lets go of its button group before it is destroyed, so it does
                // not reach the group on its way out.
                static_cast<V_PopupPane*>(kept)->SetButtonGroup(nullptr);
                static_cast<V_Pane*>(kept)->Destroy();
            } else {
                kept->Destroy();
            }
        }
        // Emptying the map leaves no pointers to destroyed parts, so a second call does nothing.
        parts.clear();
    }

    std::map<int32_t, V_Object*> parts;
    // Every id requested, in order and with repeats.
    std::vector<int32_t> asked;
    std::vector<DocNotice> notices;
    std::vector<int32_t> modified;
    // A plain function pointer cannot carry captures, so a hook takes what it needs from globals,
    // as the click position does. Null means no hook.
    void (*onNotice)(size_t count) = nullptr;
    V_Window* walkWindow = nullptr;
    V_Window* frameWindow = nullptr;
    V_Preferences* givenPreferences = nullptr;

protected:
    // A protected destructor stops outside code from using a plain delete or a local variable, so
    // tests end the document through Destroy.
    ~RecordingDocument() override = default;
};

// Filled by the beep hook that SetUp installs. The hook is a lambda without captures and needs a
// global to write to.
inline std::vector<int32_t> g_beeps;

// Sets up a walk window on a real scene and observer, with the recording document as its delegate.
// The tests drive the window directly and then read the document's logs, the observer and the
// panes to see what happened.
class WalkWindowTest : public dialog_testing::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        InitPolygonPipeline();
        InstallControllerHooks();
        g_beeps.clear();
        gObserverBeepHook = [](int32_t kind) { g_beeps.push_back(kind); };
        InstallPlantListServices(V_PlantListServices{});
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        observer = NewObject<V_SceneObserver>();
        ASSERT_EQ(observer->Init(scene), 0);
        // A block 80 wide, 60 deep and 50 high, centred at x 0, y 90, gives the exported still
        // something to show besides the background.
        Box(-40, 60, 0, 40, 120, 50);

        preferences = NewObject<V_Preferences>();
        ASSERT_EQ(preferences->Init(), 0);
        document = NewObject<RecordingDocument>();
        ASSERT_EQ(document->Init(frame), 0);
        document->SetDelegate(document);
        document->givenPreferences = preferences;
        document->UseObserver(observer);
        observer->SetDocument(document);

        // Both system windows exist before the walk window is initialised, because its panes are
        // placed in the windows the document answers with.
        document->walkWindow = MakeSystemWindow(plat::Rect{0, 0, 240, 180}, "Walk");
        document->frameWindow = MakeSystemWindow(plat::Rect{250, 0, 350, 300}, "Tools");

        walk = NewObject<V_WalkWindow>();
        // Observer, delegate and kind are in place before Init, so that the window can already
        // reach the document and the observer when it asks for its parts.
        walk->SetObserver(observer);
        walk->SetDelegate(document);
        walk->SetKind(kKindWalkWindow);
        ASSERT_EQ(walk->Init(frame), 0);
        (void)walk->OnState(3);
        (void)walk->OnState(7);
        walk->walkPane->SetOptions(0);
        // Pending messages are handled first and the logs cleared afterwards, so notices caused by
        // the setup do not count in a test. The list of requested parts is kept, since the layout
        // test checks it.
        Run();
        document->notices.clear();
        document->modified.clear();
    }
    void TearDown() override
    {
        // Users go before what they use: the window before its parts and its document, the
        // document before the preferences, and the observer before the scene it watches.
        // Destroying the scene earlier would leave the observer with a dangling pointer.
        walk->Destroy();
        document->ReleaseParts();
        document->Destroy();
        preferences->Destroy();
        observer->Destroy();
        scene->Destroy();
        // Both hooks are global and would outlast the test, sending a later test's beeps to this
        // log or giving it a recording movie writer.
        gObserverBeepHook = Beep;
        gMakeAviWriterHook = nullptr;
        DialogTest::TearDown();
    }
    // Creates a window, adds it to the test's frame and shows it. TearDown here does not destroy
    // it.
    V_Window* MakeSystemWindow(plat::Rect r, const char* title)
    {
        auto* w = NewObject<V_Window>();
        w->Create(r, title, 50, 40, 1000, 800, 0, 0, kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        EXPECT_EQ(frame->AddWindow(w), 0);
        w->Show();
        return w;
    }
    // The cast cuts toward zero. The value must stay within the 16.16 range, below 32768 in size,
    // since converting a larger double has no defined result.
    static Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }
    // Adds a box given by two opposite corners. The outline is built around the origin from half
    // the width and depth, and the object is then moved to the middle, while the heights go
    // straight into the shape.
    void Box(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const V_Point2 square[] = {{F(-hx), F(-hy)}, {F(-hx), F(hy)}, {F(hx), F(hy)}, {F(hx), F(-hy)}};
        // The upper height is passed before the lower one.
        o->MakeShape(3, kShapePrism, square, 4, F(z1), F(z0));
        o->SetPosition(F((x0 + x1) / 2), F((y0 + y1) / 2), 0);
        o->SetColor(RGB48{0xC000, 0x4000, 0x4000}, 0xFFFF, kSideBoth);
        scene->root->AddChild(o);
    }
    // The yaws of the recorded viewpoints in list order, rounded to whole numbers. It reads the
    // stored poses and does not move the observer, so it can check that an export left both alone.
    std::vector<int32_t> RecordedYaws() const
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < observer->ViewpointCount(); ++i) {
            V_Vector3 p{}, a{};
            observer->ViewpointAt(i)->Get(p, a);
            out.push_back(FixedRound(a.z));
        }
        return out;
    }
    // Adds one viewpoint for each yaw, all at the same position, and leaves the observer at the
    // last of them.
    void RecordYaws(std::initializer_list<int32_t> yaws)
    {
        // One change a frame of the movie (a tenth of a second): each is kept.
        observer->SetRecordMode(1, 1);
        for (int32_t yaw : yaws) {
            plat::test::AdvanceClock(100);
            observer->SetPose(F(0), F(0), F(20), 0, 0, F(yaw));
        }
        // Recording is switched off again, so poses a test sets afterwards do not join the list.
        observer->SetRecordMode(0, 0);
    }

    V_Scene* scene = nullptr;
    V_SceneObserver* observer = nullptr;
    V_Preferences* preferences = nullptr;
    RecordingDocument* document = nullptr;
    V_WalkWindow* walk = nullptr;
};

TEST_F(WalkWindowTest, PartsTitleAndLayout)
{
    // Made by the window for the document, asked again on reconnection.
    EXPECT_EQ(document->asked, (std::vector<int32_t>{1, 4, 7, 20, 21, 22, 1}));
    EXPECT_EQ(document->parts.count(kColorButtonId), 0u) << "no colour button until the editors make one";
    EXPECT_STREQ(walk->Title(), "Walk View");
    EXPECT_EQ(walk->walkMode, kWalkModeNormal);

    ASSERT_EQ(walk->walkPane->GetWindow(), document->walkWindow);
    ASSERT_EQ(walk->barHostPane->GetWindow(), document->walkWindow);
    plat::Rect client{};
    plat::GetClientRect(document->walkWindow->GetHwnd(), &client);
    // Both panes are measured from this height. If the scroll bar size were 17, the bar would be
    // 16 pixels high and the walk pane would end 16 pixels above the client's bottom, exactly
    // where the bar's host pane begins.
    const int32_t bar = GetScrollBarSize() - 1;
    EXPECT_EQ(walk->walkPane->frameRect, (plat::Rect{client.left, client.top, client.right, client.bottom - bar}));
    EXPECT_EQ(walk->barHostPane->frameRect, (plat::Rect{client.left, client.bottom - bar, client.right, client.bottom}));

    // The tool column in the document's frame window, bound to this window.
    ASSERT_EQ(walk->orientationPane->GetWindow(), document->frameWindow);
    EXPECT_EQ(walk->orientationPane->controller, walk);
    EXPECT_EQ(walk->placeholderPane->controller, walk);
    EXPECT_EQ(walk->modeGroup->owner, walk);
    // The tool panes stack upwards from the popup pane: the orientation pane sits on its top edge
    // with the same width, and the placeholder sits on top of that.
    const plat::Rect popup = walk->popupPane->frameRect;
    const plat::Rect orientation = walk->orientationPane->frameRect;
    EXPECT_EQ(orientation.left, popup.left);
    EXPECT_EQ(orientation.right, popup.right);
    EXPECT_EQ(orientation.bottom, popup.top);
    EXPECT_EQ(orientation.bottom - orientation.top, 83);
    const plat::Rect placeholder = walk->placeholderPane->frameRect;
    EXPECT_EQ(placeholder.bottom, orientation.top);
    EXPECT_EQ(placeholder.left, orientation.left);

    EXPECT_EQ(walk->GetWindow(kKindWalkWindow), document->walkWindow);
    // The gallery's walk kind leads to the same window as the walk kind, while a kind the document
    // does not know stays null.
    EXPECT_EQ(walk->GetWindow(kKindGalleryWalk), document->walkWindow);
    EXPECT_EQ(walk->GetWindow(kWindowKindDocumentFrame), document->frameWindow);
    EXPECT_EQ(walk->GetWindow(kKindDesignWindow), nullptr);
}

TEST_F(WalkWindowTest, NotificationsToTheDocument)
{
    V_Object3D* world = scene->root;
    // The window compares a picked object with this one, so it has to be set for the row in which
    // the world root turns into a null sender.
    walk->world = world;
    // Only the address is used, as a sender that is not the world.
    int other = 0;
    struct Case {
        const char* what;
        void* sender;
        int32_t type, code, extra;
        std::vector<DocNotice> forwarded;
        std::vector<int32_t> modified;
    };
    // In general the sender and extra are stripped: 5/1015 with extra 3 arrives as a null sender
    // and extra 0. Codes 1018 and 1019 of type 6 keep both, apart from the world root. Of all the
    // rows only 5/1015 marks the document modified; the same code under type 7 is forwarded
    // without that.
    const Case cases[] = {
        {"observer moved: forwarded, modified", walk, 5, 1015, 3, {{nullptr, 5, 1015, 0}}, {1}},
        {"pick render", walk, 5, 1017, 0, {{nullptr, 5, 1017, 0}}, {}},
        {"another view-only code", walk, 5, 1011, 9, {{nullptr, 5, 1011, 0}}, {}},
        {"object picked: the world root becomes none", world, 6, 1018, 1, {{nullptr, 6, 1018, 1}}, {}},
        {"object picked: another object kept", &other, 6, 1018, 0, {{&other, 6, 1018, 0}}, {}},
        {"1019 keeps sender and extra", &other, 6, 1019, 4, {{&other, 6, 1019, 4}}, {}},
        {"another edit code", &other, 6, 1033, 4, {{nullptr, 6, 1033, 0}}, {}},
        {"observer moved, refresh: forwarded", walk, 7, 1015, 0, {{nullptr, 7, 1015, 0}}, {}},
        {"view direction: the orientation pane only", walk, 7, 1020, 0, {}, {}},
        {"another refresh code", walk, 7, 1004, 0, {{nullptr, 7, 1004, 0}}, {}},
        {"type 2: nothing", walk, 2, 1015, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with empty logs, so it sees its own notices alone.
        document->notices.clear();
        document->modified.clear();
        walk->Notify(c.sender, c.type, c.code, c.extra);
        EXPECT_EQ(document->notices, c.forwarded);
        EXPECT_EQ(document->modified, c.modified);
    }
}

// Type 7 code 1015 and 1020 bring the orientation pane to the observer's angles.
TEST_F(WalkWindowTest, OrientationFollowsTheObserver)
{
    observer->SetAngles(0, 0, 64);
    walk->Notify(nullptr, 7, 1020, 0);
    std::array<int32_t, 9> m{};
    walk->orientationPane->GetMatrix(m);
    // A yaw of 64 is a quarter turn about the vertical axis: the cosines vanish and the sines
    // become plus and minus 16384, which stands for 1 in this matrix.
    EXPECT_EQ(m, (std::array<int32_t, 9>{0, -16384, 0, 16384, 0, 0, 0, 0, 16384}));
}

TEST_F(WalkWindowTest, BroadcastsFromTheDocument)
{
    // Each effect is recognised by three signs: the pane drew, the scene was attached again, and
    // the observer's options were set.
    enum Effect { kNothing, kRedraw, kRefresh, kSettings };
    struct Case { int32_t type, code; Effect effect; };
    // The type decides as much as the code: 1001 refreshes under types 1 and 3, only redraws under
    // 5 and does nothing under 2.
    const Case cases[] = {
        {1, 1001, kRefresh}, {1, 1026, kRefresh}, {7, 1002, kRefresh}, {7, 1015, kRefresh},
        {1, 1027, kSettings}, {1, 1014, kSettings}, {7, 1028, kSettings},
        {3, 1001, kRefresh}, {4, 1014, kRefresh}, {6, 1026, kRefresh}, {6, 1027, kNothing},
        {5, 1001, kRedraw}, {5, 1017, kRedraw}, {5, 1002, kNothing},
        {2, 1001, kNothing}, {2, 1027, kNothing}, {8, 1015, kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.code);
        // The three signs are reset before each row. A draw leaves a nonzero update code, a new
        // attachment changes the scene's frame stamp, and applied settings put bits back into the
        // cleared options.
        walk->walkPane->lastUpdateCode = 0;
        const uint16_t stamp = scene->frameStamp;
        observer->SetOptions(0);
        walk->HandleNotification(nullptr, c.type, c.code, 0);
        Run();  // a re-fit repaints later
        const bool drawn = walk->walkPane->lastUpdateCode != 0;
        const bool attached = scene->frameStamp != stamp;
        // Type 1 forces every section; type 7 applies only sections marked changed (none).
        const bool settingsApplied = observer->GetOptions(0x1FFF) != 0;
        switch (c.effect) {
        case kNothing: EXPECT_FALSE(drawn || attached || settingsApplied); break;
        case kRedraw: EXPECT_TRUE(drawn && !attached && !settingsApplied); break;
        case kRefresh: EXPECT_TRUE(drawn && attached && !settingsApplied); break;
        case kSettings:
            EXPECT_TRUE(attached);
            // Both types attach the scene again, but only type 1 also brings the options back and
            // draws; 7/1028 therefore shows the attachment alone.
            EXPECT_EQ(settingsApplied, c.type == 1);
            EXPECT_EQ(drawn, c.type == 1);  // re-fitted only when a section was applied
            break;
        }
    }
}

TEST_F(WalkWindowTest, SettingsChangedMapping)
{
    V_PrefNavigation* nav = preferences->Navigation();
    V_PrefRender* render = preferences->Render();
    // The preference values of a row, followed by the walk pane options and observer options they
    // must turn into.
    struct Case {
        const char* what;
        int32_t navFlags;
        int16_t fixedSwitch;
        int32_t mode, detail, printColours;
        uint8_t blackWhite, spare, dithering;
        int32_t walkOptions;
        uint32_t observerOptions;
    };
    // Navigation flags 3 give hold-to-move and the cross hair, and 0xF adds zone ticks and
    // collision. The fixed switch is independent of them: with it on the pane takes the 133 by 100
    // proportions, with it off both are 0.
    const Case cases[] = {
        {"defaults", 3, 0, 3, 7, 4, 0, 0, 1, kWalkHoldToMove | kWalkCrossHair,
         kOptFill | kOptOutline | kOptTextures | kOptSeeInto | kOptSeeOut | kOptLinked | kOptLighting | kOptDither},
        {"every navigation flag, flat shaded", 0xF, 1, 11, 4, 2, 1, 1, 0,
         kWalkHoldToMove | kWalkCrossHair | kWalkZoneTicks | kWalkCollision,
         kOptFill | kOptOutline | kOptLinked | kOptMonochrome | kOptBlackEdges | kOptTint},
        {"wireframe, no passes", 0, 0, 10, 0, 1, 0, 0, 0, 0, kOptOutline | kOptReserved6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nav->flags = c.navFlags;
        nav->fixedSwitch = c.fixedSwitch;
        nav->fixedSize[0] = 133;
        nav->fixedSize[1] = 100;
        nav->lens = 50;
        nav->lensCompanion = 36;
        render->mode = c.mode;
        render->detail = c.detail;
        render->printColours = c.printColours;
        render->blackWhite = c.blackWhite;
        render->spare = c.spare;
        render->dithering = c.dithering;
        // The 1 forces every section through, so the rows need not mark the sections they changed.
        walk->SettingsChanged(preferences, 1);
        EXPECT_EQ(walk->walkPane->walkOptions, c.walkOptions);
        EXPECT_EQ(observer->GetOptions(0x1FFF), c.observerOptions);
        EXPECT_EQ(observer->focalLength, 50);
        EXPECT_EQ(observer->filmWidth, 36);
        EXPECT_EQ(walk->walkPane->aspectWidth, c.fixedSwitch != 0 ? 133 : 0);
        EXPECT_EQ(walk->walkPane->aspectHeight, c.fixedSwitch != 0 ? 100 : 0);
    }

    // Without force only the sections marked changed apply.
    observer->SetOptions(0);
    walk->walkPane->SetOptions(0);
    nav->SetChange(-1);
    render->SetChange(1);
    walk->SettingsChanged(preferences, 0);
    EXPECT_EQ(walk->walkPane->walkOptions, 0);
    // The render section still holds the wireframe row, which maps to kOptOutline and
    // kOptReserved6. Once applied it must therefore leave bits in the options cleared above.
    EXPECT_NE(observer->GetOptions(0x1FFF), 0u);
}

// A click on the walk pane once the document has been told four things; a key far
// later ends a play that missed it, so the test fails instead of hanging.
plat::Point g_clickAt{};
// The count goes up by one per notice, so each branch runs at most once in a play. The click comes
// at notice 4; at 40 the test is marked failed and Escape ends the play.
void ClickAtTheFourthNotice(size_t count)
{
    if (count == 4) {
        plat::test::MouseDown(g_clickAt);
        plat::test::MouseUp(g_clickAt);
    } else if (count == 40) {
        ADD_FAILURE() << "the click did not end the play";
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    }
}

TEST_F(WalkWindowTest, WalkModes)
{
    // Two old viewpoints give the record button something to clear.
    RecordYaws({1, 2});
    ASSERT_EQ(observer->ViewpointCount(), 2);

    // Record: the list is cleared and every pose change appends.
    walk->DoButton(kIconRecord, 0, 1);
    EXPECT_EQ(walk->walkMode, kWalkModeRecord);
    EXPECT_EQ(observer->recordMode, 1);
    EXPECT_EQ(observer->ViewpointCount(), 0);
    EXPECT_EQ(walk->modeGroup->FirstDown(), 0);
    // A pose set by hand while recording must add a viewpoint, which shows that the button really
    // started the recording.
    observer->SetPose(F(0), F(0), F(20), 0, 0, F(9));
    EXPECT_EQ(observer->ViewpointCount(), 1);

    // Normal: recording stops, the list stays.
    walk->DoButton(kIconNormal, 0, 1);
    EXPECT_EQ(walk->walkMode, kWalkModeNormal);
    EXPECT_EQ(observer->recordMode, 0);
    EXPECT_EQ(observer->ViewpointCount(), 1);
    EXPECT_EQ(walk->modeGroup->FirstDown(), 1);

    // Play with no viewpoints: a beep, nothing played, back to normal.
    observer->ClearViewpoints();
    document->notices.clear();
    walk->DoButton(kIconPlay, 0, 1);
    EXPECT_EQ(g_beeps.size(), 1u);
    EXPECT_TRUE(document->notices.empty());
    EXPECT_EQ(walk->walkMode, kWalkModeNormal);
    EXPECT_EQ(walk->modeGroup->FirstDown(), 1);

    // Play while recording: recording stops, the observer goes to viewpoint 0, the
    // document redraws, and the play runs until a click waits; then back to normal.
    walk->DoButton(kIconRecord, 0, 1);
    for (int32_t yaw : {5, 6, 7}) {
        // The clock moves a tenth of a second between poses so that each falls into a frame of its
        // own and is kept.
        plat::test::AdvanceClock(100);
        observer->SetPose(F(0), F(0), F(20), 0, 0, F(yaw));
    }
    ASSERT_EQ(observer->ViewpointCount(), 3);
    // The index starts at the last viewpoint, so the play has to go back to 0 by itself in order
    // to show all three.
    observer->viewpointIndex = 2;
    document->notices.clear();
    // The middle of the 240 by 180 window in client coordinates, converted to the screen
    // coordinates that the simulated mouse takes.
    plat::Point middle{120, 90};
    plat::ClientToScreen(walk->walkPane->GetHwnd(), &middle);
    g_clickAt = middle;
    document->onNotice = ClickAtTheFourthNotice;
    walk->DoButton(kIconPlay, 0, 1);
    // The hook is removed right after the play, so later notices cannot post another click.
    document->onNotice = nullptr;
    EXPECT_EQ(observer->recordMode, 0);
    EXPECT_EQ(observer->ViewpointCount(), 3);  // the play recorded nothing
    const DocNotice redraw{nullptr, kNotifyViewOnly, kCodeObserverMoved, 0};
    // One redraw before the play and one notice for each of the three frames. The list was emptied
    // just before, so the counts the hook saw began at 1.
    ASSERT_EQ(document->notices.size(), 4u);
    EXPECT_EQ(document->notices[0], redraw);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(document->notices[i].type, kNotifyViewOnly);
        EXPECT_EQ(document->notices[i].code, kCodeObserverMoved);
    }
    // Frames 0, 1 and 2: the click came with the last.
    EXPECT_EQ(observer->viewpointIndex, 2);
    EXPECT_EQ(observer->yaw, 7);
    EXPECT_EQ(walk->walkMode, kWalkModeNormal);
    EXPECT_EQ(walk->modeGroup->FirstDown(), 1);
    std::vector<uint32_t> buttons;
    // The play must notice the click without taking it from the queue. The press and the release
    // are both still waiting here, and this loop removes them.
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, plat::WM_MOUSEFIRST, plat::WM_MOUSELAST, plat::PM_REMOVE))
        if (m.message == plat::WM_LBUTTONDOWN || m.message == plat::WM_LBUTTONUP)
            buttons.push_back(m.message);
    EXPECT_EQ(buttons, (std::vector<uint32_t>{plat::WM_LBUTTONDOWN, plat::WM_LBUTTONUP}));
}

// ---- Exports ----------------------------------------------------------------------------------------

std::vector<uint8_t> BytesOf(V_Stream& stream)
{
    // Starts at 0, so the result is an empty vector if GetLength does not set it.
    int32_t length = 0;
    (void)stream.GetLength(&length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    (void)stream.SetMode(kStreamReading);
    // An empty stream is not read at all; its empty vector is what the still format test takes as
    // nothing written.
    if (length > 0) {
        EXPECT_EQ(stream.ReadWriteAt(bytes.data(), length, 0), 0);
    }
    return bytes;
}

// Reads four bytes, lowest first, so 0x36, 0, 0, 0 gives 54. The top byte is widened before the
// shift because 128 or more shifted by 24 does not fit a signed int. There is no bounds check, so
// callers test the length first.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST_F(WalkWindowTest, BmpStillEqualsThePanesFrame)
{
    observer->SetPosition(0, 0, 20);
    walk->walkPane->Draw(kUpdateFull);
    Run();
    const plat::Rect pane = walk->walkPane->frameRect;
    const int32_t w = pane.right - pane.left, h = pane.bottom - pane.top;
    V_PrefTransfer* options = preferences->Transfer();
    // Preset 0 takes the custom size, here exactly the pane's, so that the pixels of the file and
    // the screen match one to one.
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, w, h};
    options->depth = 24;
    options->colourFlag = 1;
    V_Stream out(kStreamWriting);
    ASSERT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportBmp), 0);
    const std::vector<uint8_t> bmp = BytesOf(out);
    // 54 bytes are the two BMP headers, 14 and 40 long. The fields read next lie inside them: the
    // start of the pixels at 10, the width at 18, the height at 22 and the depth at 28.
    ASSERT_GE(bmp.size(), 54u);
    ASSERT_EQ(bmp[0], 'B');
    ASSERT_EQ(Le32(bmp, 18), static_cast<uint32_t>(w));
    ASSERT_EQ(Le32(bmp, 22), static_cast<uint32_t>(h));
    ASSERT_EQ(bmp[28], 24);
    const uint32_t offset = Le32(bmp, 10);
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    ASSERT_GE(bmp.size(), offset + stride * static_cast<size_t>(h));

    // The screen shows the same frame; its last row carries the pane's bottom line.
    const dialog_testing::Picture screen = dialog_testing::Grab(document->walkWindow->GetHwnd(), pane);
    int32_t differing = 0;
    for (int32_t y = 0; y < h - 1; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The file's rows run from bottom to top, so screen row 0 is the last row of the file.
            // Its pixels are stored blue, green, red, hence the swapped indices in the comparison.
            const size_t b = offset + stride * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x) * 3;
            const size_t s = (static_cast<size_t>(y) * w + x) * 3;
            if (bmp[b + 2] != screen.rgb[s] || bmp[b + 1] != screen.rgb[s + 1] || bmp[b] != screen.rgb[s + 2])
                ++differing;
        }
    EXPECT_EQ(differing, 0);
    // Not a blank frame: the box shows against the sky.
    std::set<uint32_t> colours;
    // Each pixel is packed into one number so that the set counts distinct colours.
    for (size_t i = 0; i + 2 < screen.rgb.size(); i += 3)
        colours.insert(screen.rgb[i] << 16 | screen.rgb[i + 1] << 8 | screen.rgb[i + 2]);
    EXPECT_GE(colours.size(), 2u);
}

TEST_F(WalkWindowTest, StillFormats)
{
    V_PrefTransfer* options = preferences->Transfer();
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 64, 48};
    options->depth = 8;
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportPict), 0);
        const std::vector<uint8_t> bytes = BytesOf(out);
        // A PICT file opens with 512 bytes ahead of the picture itself; here they are all zero and
        // nothing follows them.
        EXPECT_EQ(bytes, std::vector<uint8_t>(512, 0)) << "the picture header";
    }
    // Still formats without a writer succeed with nothing written; unknown formats, and
    // JPEG without its writer, answer -1 and write nothing.
    struct Case {
        int32_t format;
        int32_t result;
    } const cases[] = {{1, -1}, {2, -1}, {kExportJpeg, -1}, {17, -1},
                       {kExportTarga, 0}, {kExportTiff, 0}, {kExportStill15, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Every row gets its own stream, so output from one format cannot be mistaken for
        // another's.
        V_Stream out(kStreamWriting);
        EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), c.format), c.result);
        EXPECT_TRUE(BytesOf(out).empty());
    }
}

// A movie writer that records what it is asked and the viewpoints it is sent through.
struct MovieLog {
    std::vector<std::string> calls;
    std::vector<int32_t> yaws;
    plat::Rect rect{};
    int32_t frames = 0;
    // The result Begin is to give; 0 lets it succeed. endResult does the same for End.
    int32_t failBegin = 0;
    int32_t endResult = 0;
    int32_t exportingSeen = 0;
    // Starts at -1 so that options of 0 can be told from a writer that never ran.
    int32_t optionsSeen = -1;
};
// The export destroys the writer before it returns, so the log lives outside the writer and can
// still be read afterwards.
inline MovieLog g_movie;

// Logs every call the driver makes and keeps the status as a real writer does: once a step
// failed, the later ones answer that failure.
class RecordingMovieWriter : public V_MovieWriter {
public:
    int32_t Init(V_PrefTransfer*, V_Stream*) override
    {
        g_movie.calls.push_back("Init");
        return status;
    }
    int32_t Begin(const plat::Rect& rect, int32_t, int32_t frames) override
    {
        // Logged before the status is looked at, so a call that is made after a failure and does
        // nothing still shows.
        g_movie.calls.push_back("Begin");
        if (status != 0)
            return status;
        g_movie.rect = rect;
        g_movie.frames = frames;
        // Fail keeps a nonzero result in the status, which later steps answer with; 0 lets the
        // export go on.
        return Fail(g_movie.failBegin);
    }
    int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer) override
    {
        g_movie.calls.push_back("WriteFrames");
        if (status != 0)
            return status;
        // The cast relies on the export passing the walk pane. Its flags are read here because
        // they are put back before Export returns.
        auto* walkPane = static_cast<V_WalkPane*>(pane);
        g_movie.exportingSeen = walkPane->exporting;
        g_movie.optionsSeen = walkPane->walkOptions;
        // Visits every viewpoint the observer holds at this moment and logs the yaw it then shows,
        // so the log gives the path as the export prepared it.
        for (int32_t i = 0; i < observer->ViewpointCount(); ++i) {
            EXPECT_EQ(observer->GoToViewpoint(i), 0);
            g_movie.yaws.push_back(FixedRound(observer->angles.z));
        }
        return 0;
    }
    int32_t End() override
    {
        g_movie.calls.push_back("End");
        // An earlier error wins: after a failed Begin this answers that error and endResult is not
        // used.
        if (status != 0)
            return status;
        return Fail(g_movie.endResult);
    }
    void Destroy() override
    {
        g_movie.calls.push_back("Destroy");
        V_MovieWriter::Destroy();
    }

protected:
    ~RecordingMovieWriter() override = default;
};

TEST_F(WalkWindowTest, MovieAlongTheViewpoints)
{
    g_movie = MovieLog{};
    gMakeAviWriterHook = []() -> V_MovieWriter* { return NewObject<RecordingMovieWriter>(); };
    RecordYaws({10, 11, 12, 13, 14, 15, 16});
    // A pose away from all the viewpoints, so that an export which left the observer on its path
    // would be caught.
    observer->SetPose(F(7), F(-3), F(20), 0, 0, F(40));
    walk->walkPane->SetOptions(kWalkCrossHair | kWalkZoneTicks | kWalkHoldToMove);
    V_PrefTransfer* options = preferences->Transfer();
    // The first frame lies after the last, so the path runs backwards: viewpoints 5, 4, 3 and 2 of
    // the yaws 10 to 16 are 15, 14, 13 and 12, four frames in all.
    options->firstFrame = 5;
    options->lastFrame = 2;
    options->smoothPath = 0;
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 80, 60};
    V_Stream out(kStreamWriting);
    EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportAvi), 0);
    EXPECT_EQ(g_movie.calls, (std::vector<std::string>{"Init", "Begin", "WriteFrames", "End", "Destroy"}));
    EXPECT_EQ(g_movie.yaws, (std::vector<int32_t>{15, 14, 13, 12}));
    EXPECT_EQ(g_movie.frames, 4);
    EXPECT_EQ(g_movie.rect, (plat::Rect{0, 0, 80, 60}));
    EXPECT_EQ(g_movie.exportingSeen, 1);
    EXPECT_EQ(g_movie.optionsSeen, kWalkHoldToMove) << "no cross hair or ticks in the frames";

    // Pose, recorded list and options come back.
    EXPECT_EQ(observer->position, (V_Vector3{F(7), F(-3), F(20)}));
    EXPECT_EQ(observer->angles, (V_Vector3{0, 0, F(40)}));
    // The writer saw a list of four, yet all seven recorded viewpoints must be back in their old
    // order.
    EXPECT_EQ(RecordedYaws(), (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(walk->walkPane->walkOptions, kWalkCrossHair | kWalkZoneTicks | kWalkHoldToMove);
    EXPECT_EQ(walk->walkPane->exporting, 0);
}

TEST_F(WalkWindowTest, MovieFailuresRestoreEverything)
{
    gMakeAviWriterHook = []() -> V_MovieWriter* { return NewObject<RecordingMovieWriter>(); };
    V_PrefTransfer* options = preferences->Transfer();
    // Frames 0 to 3 match the four viewpoints recorded further down, so the later failures come
    // from the writer and not from the range.
    options->firstFrame = 0;
    options->lastFrame = 3;
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 80, 60};

    // No viewpoints: refused before any writer is made.
    g_movie = MovieLog{};
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportAvi), -1);
        EXPECT_TRUE(g_movie.calls.empty());
    }

    RecordYaws({1, 2, 3, 4});
    observer->SetPose(F(1), F(2), F(20), 0, 0, F(50));
    walk->walkPane->SetOptions(kWalkCrossHair);
    struct Case { const char* what; int32_t failBegin, endResult, answer; std::vector<std::string> calls; };
    // A failed Begin does not cut the sequence short: WriteFrames and End are still called, End
    // hands back -7, and the writer is destroyed in both rows.
    const Case cases[] = {
        {"Begin fails: its error reaches End", -7, 0, -7, {"Init", "Begin", "WriteFrames", "End", "Destroy"}},
        {"End fails: its error", 0, -3, -3, {"Init", "Begin", "WriteFrames", "End", "Destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each row, with the failures set before the export, since the writer
        // reads them while it runs.
        g_movie = MovieLog{};
        g_movie.failBegin = c.failBegin;
        g_movie.endResult = c.endResult;
        V_Stream out(kStreamWriting);
        EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportAvi), c.answer);
        EXPECT_EQ(g_movie.calls, c.calls);
        EXPECT_EQ(observer->position, (V_Vector3{F(1), F(2), F(20)}));
        EXPECT_EQ(observer->angles, (V_Vector3{0, 0, F(50)}));
        EXPECT_EQ(RecordedYaws(), (std::vector<int32_t>{1, 2, 3, 4}));
        EXPECT_EQ(walk->walkPane->walkOptions, kWalkCrossHair);
    }

    // A movie format whose writer is not built answers -1.
    V_Stream out(kStreamWriting);
    // The viewpoints are still there and the AVI writer hook is still set, so the -1 is due to the
    // format alone.
    EXPECT_EQ(walk->Export(reinterpret_cast<intptr_t>(&out), kExportFlc), -1);
}

}  // namespace
