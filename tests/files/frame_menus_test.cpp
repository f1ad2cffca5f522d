// The frame menus: positions with and without mail, keys and access letters as shown, the
// enable rules by front kind ANDed with the table of commands that exist, undo by domain,
// lens and rendering ticks, Snap to Grid, Revert, and recording then stopping.
#include "files/frame_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/controller.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/fourcc.h"
#include "framework/message_loop.h"
#include "plat/help.h"
#include "plat/controls.h"
#include "plat/message.h"
#include "plat/msgbox.h"
#include "plat/print.h"
#include "tests/scoped_env.h"
#include "tests/views/walk_fixture.h"

namespace {

using scene_test::F;

// A document with preferences that records what it broadcasts as (type, code).
class MenuDocument : public V_Controller {
public:
    V_Preferences* GetPreferences() override { return preferences; }
    void Notify(void*, int32_t type, int32_t code, int32_t) override { broadcasts.emplace_back(type, code); }
    V_Preferences* preferences = nullptr;
    std::vector<std::pair<int32_t, int32_t>> broadcasts;

protected:
    ~MenuDocument() override = default;
};

inline int32_t g_kind = 62;
inline int32_t g_selection = 0;
inline int32_t g_paste = 0;
inline int32_t g_object = 0;
inline V_SceneObserver* g_observer = nullptr;

class FrameMenusTest : public walk_testing::WalkFixture {
protected:
    void SetUp() override
    {
        WalkFixture::SetUp();
        ResetFrameCommandReady();
        gMailAvailable = 0;
        g_kind = 62;
        g_selection = g_paste = g_object = 0;
        g_observer = observer;
        gActiveViewKindHook = [](V_Controller*) { return g_kind; };
        gFrontHasSelectionHook = [](V_Controller*) { return g_selection; };
        gFrontCanPasteHook = [](V_Controller*) { return g_paste; };
        gFrontObjectQueryHook = [](V_Controller*) { return g_object; };
        gDocumentObserverHook = [](V_Controller*) { return g_observer; };
        document = NewObject<MenuDocument>();
        ASSERT_EQ(document->Init(frame), 0);
        document->preferences = NewObject<V_Preferences>();
        ASSERT_EQ(document->preferences->Init(), 0);
    }
    void TearDown() override
    {
        for (V_Menu* m : menus)
            m->Destroy();
        ExitUndo();
        document->preferences->Destroy();
        document->Destroy();
        gActiveViewKindHook = nullptr;
        gFrontHasSelectionHook = gFrontCanPasteHook = gFrontObjectQueryHook = nullptr;
        gDocumentObserverHook = nullptr;
        gDocumentFrameHooks.showPreferences = nullptr;
        gMailAvailable = 0;
        ResetFrameCommandReady();
        WalkFixture::TearDown();
    }
    // Three poses a frame of the movie (a tenth of a second) apart: a recording keeps each.
    void RecordThreePoses()
    {
        for (const auto& [x, y] : {std::pair{10, 20}, std::pair{30, 40}, std::pair{50, 60}}) {
            plat::test::AdvanceClock(100);
            observer->SetPose(F(x), F(y), F(0), 0, 0, 0);
        }
    }
    template <class M>
    M* Make()
    {
        auto* m = NewObject<M>();
        EXPECT_EQ(m->Build(frame), 0);
        m->SetDocWindow(document);
        menus.push_back(m);
        return m;
    }
    // After Update: per position, "E" enabled, "C" enabled and ticked, "-" greyed.
    static std::string States(V_Menu* menu, std::initializer_list<int32_t> positions)
    {
        menu->Update();
        std::string out;
        for (int32_t n : positions) {
            const int32_t f = menu->ItemRecord(n)->itemFlags;
            out += (f & kMenuItemEnabled) != 0 ? ((f & kMenuItemChecked) != 0 ? "C" : "E") : "-";
        }
        return out;
    }
    static std::string Shown(const V_Menu* menu, int32_t n)
    {
        char text[kMenuDisplayCapacity];
        menu->DisplayText(text, menu->ItemRecord(n));
        return text;
    }
    static void AllReady()
    {
        for (int32_t& r : gFrameCommandReady)
            r = 1;
    }

    MenuDocument* document = nullptr;
    std::vector<V_Menu*> menus;
};

constexpr std::initializer_list<int32_t> kFileItems = {1, 2, 4, 5, 6, 8, 10, 11, 13, 15};
constexpr std::initializer_list<int32_t> kEditItems = {1, 3, 4, 5, 6, 7, 8, 10, 12, 13};
constexpr std::initializer_list<int32_t> kDesignItems = {1, 2, 4, 5, 7, 8, 10, 12, 13};

TEST_F(FrameMenusTest, FilePositionsWithAndWithoutMail)
{
    for (int32_t mail : {0, 1}) {
        SCOPED_TRACE(mail);
        gMailAvailable = mail;
        V_FileMenu* file = Make<V_FileMenu>();
        const int32_t exitAt = mail != 0 ? 17 : 15;
        ASSERT_EQ(file->ItemCount(), exitAt);
        EXPECT_EQ(Shown(file, exitAt), "E&xit\tAlt+F4");
        EXPECT_EQ(file->CommandAt(exitAt), FrameCommand::Exit);
        EXPECT_EQ(file->ItemRecord(exitAt - 1)->kind, kMenuItemSeparator);
        ASSERT_NE(file->ItemRecord(13)->submenu, nullptr);
        EXPECT_STREQ(file->ItemRecord(13)->submenu->Title(), "Export");
        if (mail != 0) {
            EXPECT_EQ(Shown(file, 15), "Sen&d...");
        }
        EXPECT_EQ(file->Order(), 0);
    }
}

// With mail, Send is there from the start: greyed where Print Report is (a gallery, no
// view, a library in front), and it asks the frame for a save of kind 4.
TEST_F(FrameMenusTest, SendFollowsThePrintReportRuleAndSavesForTheMail)
{
    gMailAvailable = 1;
    V_FileMenu* file = Make<V_FileMenu>();
    ASSERT_EQ(file->CommandAt(15), FrameCommand::Send);
    const std::pair<int32_t, const char*> cases[] = {{60, "-"}, {61, "-"}, {62, "E"}, {63, "E"},
                                                     {64, "E"}, {65, "E"}, {67, "E"}, {68, "-"}};
    for (const auto& [kind, send] : cases) {
        SCOPED_TRACE(kind);
        g_kind = kind;
        EXPECT_EQ(States(file, {15}), send);
    }
    file->DoCommand(15, 0);
    EXPECT_EQ(frame->saves, (std::vector<int32_t>{4}));
    // Without mail position 15 is Exit.
    gMailAvailable = 0;
    V_FileMenu* plain = Make<V_FileMenu>();
    EXPECT_EQ(plain->CommandAt(15), FrameCommand::Exit);
}

TEST_F(FrameMenusTest, KeysAndAccessLettersAsShown)
{
    V_FileMenu* file = Make<V_FileMenu>();
    V_DesignEditMenu* edit = Make<V_DesignEditMenu>();
    V_WalkMenu* walk = Make<V_WalkMenu>();
    V_DesignMenu* design = Make<V_DesignMenu>();
    V_HelpMenu* help = Make<V_HelpMenu>();
    V_Menu* arrange = design->ItemRecord(1)->submenu;
    ASSERT_NE(arrange, nullptr);
    struct Case {
        V_Menu* menu;
        int32_t n;
        const char* shown;
    };
    const Case cases[] = {
        {file, 1, "&New\tCtrl+N"},          {file, 5, "S&ave As..."},
        {file, 8, "Pr&int Report..."},      {file, 10, "Prin&t Setup..."},
        {file, 11, "&Print...\tCtrl+P"},    {edit, 1, "&Undo\tCtrl+Z"},
        {edit, 3, "Cu&t\tCtrl+X"},          {edit, 6, "D&elete\tDel"},
        {edit, 7, "&Select All\tCtrl+A"},   {edit, 8, "U&nselect All"},
        {edit, 12, "En&vironment..."},      {edit, 13, "Pre&ferences..."},
        {walk, 1, "&Home Observer\tCtrl+H"}, {walk, 9, "F&lat Shaded"},
        {walk, 10, "W&ireframe"},           {walk, 14, "R&ecord"},
        {design, 5, "&Ungroup\tCtrl+Shift+G"}, {design, 8, "Unloc&k All\tCtrl+Shift+J"},
        {design, 13, "Object &Properties...\tCtrl+Enter"},
        {arrange, 2, "Move to F&ront"},     {arrange, 4, "Move to B&ack"},
        {help, 5, "&About Yardora Plantwright..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(Shown(c.menu, c.n), c.shown);
    }
    EXPECT_EQ(walk->GetTitleMnemonicIndex(), 3);  // "Wal&k"
    EXPECT_EQ(walk->ItemCount(), 15);
    EXPECT_EQ(walk->ItemRecord(15)->kind, kMenuItemSeparator);
    EXPECT_EQ(help->Order(), 6);
    EXPECT_EQ(help->Continuation(), kMenuContinuesUnhandled);
    EXPECT_EQ(edit->Order(), 1);
    EXPECT_EQ(design->Order(), 3);
}

TEST_F(FrameMenusTest, RulesByFrontKindWithEveryCommandReady)
{
    AllReady();
    gDocumentFrameHooks.showPreferences = [](V_DocWindow*, int32_t) {};
    g_selection = g_paste = g_object = 1;
    frame->modified = 1;
    document->preferences->Editor()->flags = 0;  // no Snap to Grid tick in these strings
    ASSERT_NE(BeginUndo(kUndoObjects, document), nullptr);
    V_FileMenu* file = Make<V_FileMenu>();
    V_DesignEditMenu* edit = Make<V_DesignEditMenu>();
    V_WalkMenu* walk = Make<V_WalkMenu>();
    V_DesignMenu* design = Make<V_DesignMenu>();
    // File: New, Open, Save, Save As, Revert, Print Report, Print Setup, Print (the headless
    // port reports a printer), Export, Exit. Edit: Undo, Cut, Copy, Paste, Delete, Select All, Unselect All,
    // OLE Copy (never here: no embedding services), Environment, Preferences. Walk: Home, Level. Design: Arrange, Snap, Group,
    // Ungroup, Lock, Unlock, Duplicate, Edit Ground, Object Properties.
    struct Case {
        int32_t kind;
        const char* file;
        const char* edit;
        const char* walk;
        const char* design;
    };
    const Case cases[] = {
        {60, "EE--E----E", "--------EE", "EE", "-EEEEEEEE"},
        {61, "EE--E----E", "--------EE", "--", "-EEEEEEEE"},
        {62, "EEEEEEEEEE", "EEEEEEE-EE", "EE", "-EEEEEEEE"},
        {63, "EEEEEEEEEE", "-EEEEEE-EE", "--", "EEEEEEEEE"},
        {64, "EEEEEEEEEE", "EEEEE---EE", "--", "-EEEEEEEE"},
        {65, "EEEEEEEEEE", "--------EE", "EE", "-EEEEEEEE"},
        {67, "EE--EEEE-E", "-EEEE---EE", "--", "-EEEEEEEE"},
        {68, "EE--E----E", "--------EE", "--", "-EEEEEEEE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_kind = c.kind;
        EXPECT_EQ(States(file, kFileItems), c.file);
        EXPECT_EQ(States(edit, kEditItems), c.edit);
        EXPECT_EQ(States(walk, {1, 2}), c.walk);
        EXPECT_EQ(States(design, kDesignItems), c.design);
    }

    // Without a selection or anything to paste, or with an unmodified document.
    g_kind = 62;
    g_selection = g_paste = g_object = 0;
    frame->modified = 0;
    EXPECT_EQ(States(edit, kEditItems), "E----E--EE") << "Select All needs no selection";
    EXPECT_EQ(States(design, kDesignItems), "-EEEEEEE-");
    EXPECT_EQ(States(file, kFileItems), "EEEE-EEEEE") << "Revert greyed on an unmodified document";
    // A menu without a document takes kind 61.
    edit->SetDocWindow(nullptr);
    g_selection = 1;
    EXPECT_EQ(States(edit, kEditItems), "--------E-");
}

// What the user sees in this build, front kind by front kind: every rule holds that can
// (a selection, something to paste, an object, a modified document, an object move to
// undo), so whatever is greyed beyond the rules is a command not there yet. Snap to Grid
// carries its tick (flag 0x20 of the default editor flags 0x23), as do the default lens
// (Standard, 35) and rendering (Normal).
TEST_F(FrameMenusTest, WhatEachFrontKindShowsInThisBuild)
{
    g_selection = g_paste = g_object = 1;
    frame->modified = 1;
    ASSERT_NE(BeginUndo(kUndoObjects, document), nullptr);
    V_HelpMenu* help = Make<V_HelpMenu>();
    V_FileMenu* file = Make<V_FileMenu>();
    V_DesignEditMenu* edit = Make<V_DesignEditMenu>();
    V_WalkMenu* walk = Make<V_WalkMenu>();
    V_DesignMenu* design = Make<V_DesignMenu>();
    V_Menu* exports = file->ItemRecord(13)->submenu;
    V_Menu* arrange = design->ItemRecord(1)->submenu;
    ASSERT_NE(exports, nullptr);
    ASSERT_NE(arrange, nullptr);
    // Walk: Home, Level, the three lenses, the three renderings, Stop/Rewind, Play, Record.
    const std::initializer_list<int32_t> kWalkItems = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    struct Case {
        int32_t kind;
        const char* file;
        const char* edit;
        const char* walk;
        const char* design;
    };
    const Case cases[] = {
        {60, "EE--E----E", "----------", "EEECECEEEEE", "-CEEEEEEE"},
        {61, "EE--E----E", "----------", "--ECECEEEEE", "-CEEEEEEE"},
        {62, "EEEEEEEEEE", "EEEEEEE---", "EEECECEEEEE", "-CEEEEEEE"},
        {63, "EEEEEEEEEE", "-EEEEEE---", "--ECECEEEEE", "ECEEEEEEE"},
        {64, "EEEEEEEEEE", "EEEEE-----", "--ECECEEEEE", "-CEEEEEEE"},
        {65, "EEEEEEEEEE", "----------", "EEECECEEEEE", "-CEEEEEEE"},
        {67, "EE--EEEE-E", "-EEEE-----", "--ECECEEEEE", "-CEEEEEEE"},
        {68, "EE--E----E", "----------", "--ECECEEEEE", "-CEEEEEEE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        g_kind = c.kind;
        EXPECT_EQ(States(file, kFileItems), c.file);
        EXPECT_EQ(States(edit, kEditItems), c.edit);
        EXPECT_EQ(States(walk, kWalkItems), c.walk);
        EXPECT_EQ(States(design, kDesignItems), c.design);
        // The help and About need only the frame's window. The movie exports wait for
        // recorded viewpoints. Arrange (the title) enables only over a Surface Editor.
        EXPECT_EQ(States(help, {1, 2, 3, 5}), "EEEE");
        EXPECT_EQ(States(exports, {1, 2, 4, 5}), "EE--");
        EXPECT_EQ(States(arrange, {1, 2, 3, 4}), "EEEE") << "Arrange's items have no rule; its title greys";
    }
}

TEST_F(FrameMenusTest, CommandsNotYetThereStayGreyed)
{
    g_selection = g_paste = g_object = 1;
    frame->modified = 1;
    ASSERT_NE(BeginUndo(kUndoObjects, document), nullptr);
    V_FileMenu* file = Make<V_FileMenu>();
    V_DesignEditMenu* edit = Make<V_DesignEditMenu>();
    V_DesignMenu* design = Make<V_DesignMenu>();
    V_HelpMenu* help = Make<V_HelpMenu>();
    document->preferences->Editor()->flags = 0;
    V_ExportMenu* exports = static_cast<V_ExportMenu*>(file->ItemRecord(13)->submenu);
    g_kind = 62;
    EXPECT_EQ(States(file, kFileItems), "EEEEEEEEEE");
    EXPECT_EQ(States(edit, kEditItems), "EEEEEEE---") << "Undo, the clipboard, Select All and Unselect All";
    EXPECT_EQ(States(design, kDesignItems), "-EEEEEEEE")
        << "Snap to Grid, Group, Ungroup, Lock, Unlock, Duplicate, Edit Ground and Object Properties";
    EXPECT_EQ(States(help, {1, 2, 3, 5}), "EEEE");
    EXPECT_EQ(States(exports, {1, 2, 4, 5}), "EE--");

    // Switching one entry off greys it whatever its rule says.
    gFrameCommandReady[static_cast<int32_t>(FrameCommand::EditGround)] = 0;
    EXPECT_EQ(States(design, kDesignItems), "-EEEEEE-E");
}

// Each help item asks the help engine for its page of the manual beside the program. With
// no opener on PATH the engine's one alert names the page it was asked for. Without the
// frame's window the items grey and do nothing.
TEST_F(FrameMenusTest, HelpItemsOpenTheirPagesOfTheManual)
{
    ScopedEnv path("PATH", "/nonexistent");
    plat::SetHelpOnHelpFile(HelpFilePath());
    static std::vector<std::string> alerts;
    alerts.clear();
    plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) {
        alerts.emplace_back(text);
        return static_cast<int32_t>(plat::IDOK);
    });
    V_HelpMenu* help = Make<V_HelpMenu>();
    ASSERT_NE(frame->FrameWindow(), nullptr);
    EXPECT_EQ(States(help, {1, 2, 3}), "EEE");
    const std::pair<int32_t, const char*> cases[] = {
        {1, plat::kHelpFirstPage}, {2, plat::kHelpKeywordPage}, {3, plat::kHelpOnHelpPage}};
    for (const auto& [item, page] : cases) {
        SCOPED_TRACE(page);
        alerts.clear();
        help->DoCommand(item, 0);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find(HelpFilePath() + "/" + page), std::string::npos) << alerts[0];
    }

    // A menu with no frame window to own the help: greyed, and a command that still
    // arrives does nothing.
    auto* lone = NewObject<V_HelpMenu>();
    ASSERT_EQ(lone->Build(nullptr), 0);
    menus.push_back(lone);
    EXPECT_EQ(States(lone, {1, 2, 3}), "---");
    alerts.clear();
    for (int32_t item : {1, 2, 3})
        lone->DoCommand(item, 0);
    EXPECT_TRUE(alerts.empty());
    plat::test::SetMessageBoxObserver(nullptr);
    plat::SetHelpOnHelpFile({});
}

TEST_F(FrameMenusTest, UndoFollowsTheGroupDomainAndTheFrontKind)
{
    V_DesignEditMenu* edit = Make<V_DesignEditMenu>();
    struct Case {
        int32_t kind;
        const char* byDomain;  // domains 1, 2, 4
    };
    const Case cases[] = {{62, "E-E"}, {63, "-EE"}, {64, "EEE"}, {65, "---"}, {60, "---"}};
    for (const Case& c : cases) {
        g_kind = c.kind;
        std::string got;
        for (int32_t domain : {kUndoObjects, kUndoSurfaces, kUndoRulers}) {
            ASSERT_NE(BeginUndo(domain, document), nullptr);
            got += States(edit, {1});
        }
        EXPECT_EQ(got, c.byDomain) << "kind " << c.kind;
    }
    ASSERT_NE(BeginUndo(kUndoNone, document), nullptr);
    g_kind = 64;
    EXPECT_EQ(States(edit, {1}), "-") << "an empty group undoes nothing";
}

TEST_F(FrameMenusTest, LensAndRenderingTicksAndCommands)
{
    V_WalkMenu* walk = Make<V_WalkMenu>();
    V_PrefNavigation* navigation = document->preferences->Navigation();
    V_PrefRender* render = document->preferences->Render();
    struct Lens {
        int32_t lens;
        const char* ticks;  // items 4, 5, 6
    };
    for (const Lens& c : {Lens{15, "CEE"}, Lens{35, "ECE"}, Lens{135, "EEC"}, Lens{50, "EEE"}}) {
        navigation->lens = static_cast<int16_t>(c.lens);
        EXPECT_EQ(States(walk, {4, 5, 6}), c.ticks) << c.lens;
    }
    struct Render {
        int32_t mode, detail;
        const char* ticks;  // items 8, 9, 10
    };
    for (const Render& c : {Render{3, 0, "CEE"}, Render{11, 7, "CEE"}, Render{11, 4, "ECE"}, Render{10, 5, "EEC"},
                            Render{11, 0, "EEE"}}) {
        render->mode = c.mode;
        render->detail = c.detail;
        EXPECT_EQ(States(walk, {8, 9, 10}), c.ticks) << c.mode << "/" << c.detail;
    }

    walk->DoCommand(6, 0);
    EXPECT_EQ(navigation->lens, 135);
    EXPECT_EQ(navigation->GetChange(), 0) << "the change mark is cleared after the broadcast";
    walk->DoCommand(9, 0);
    EXPECT_EQ(render->mode, 11);
    EXPECT_EQ(render->detail, 4);
    EXPECT_EQ(States(walk, {6, 9}), "CC");
    const std::vector<std::pair<int32_t, int32_t>> expected = {{7, 1014}, {7, 1028}};
    EXPECT_EQ(document->broadcasts, expected);
}

TEST_F(FrameMenusTest, SnapToGridTickFollowsTheEditorFlag)
{
    V_DesignMenu* design = Make<V_DesignMenu>();
    V_PrefEditor* editor = document->preferences->Editor();
    editor->flags = 0x03;
    EXPECT_EQ(States(design, {2}), "E");
    design->DoCommand(2, 0);
    EXPECT_EQ(editor->flags, 0x23);
    EXPECT_EQ(States(design, {2}), "C");
    editor->flags = 0x08;  // as a preferences file read afterwards might leave it
    EXPECT_EQ(States(design, {2}), "E");
    editor->flags = 0x28;
    EXPECT_EQ(States(design, {2}), "C");
    const std::vector<std::pair<int32_t, int32_t>> expected = {{6, 1032}};
    EXPECT_EQ(document->broadcasts, expected);
}

TEST_F(FrameMenusTest, RecordThenStopReturnsToTheFirstViewpoint)
{
    V_WalkMenu* walk = Make<V_WalkMenu>();
    observer->SetPose(F(1), F(2), F(3), 0, 0, 0);
    EXPECT_EQ(Shown(walk, 12), "Sto&p") << "as built";
    walk->Update();
    EXPECT_EQ(Shown(walk, 12), "&Rewind");

    walk->DoCommand(14, 0);
    EXPECT_EQ(walk->ViewpointMode(), kWalkRecording);
    EXPECT_EQ(States(walk, {12, 13, 14}), "EEC");
    EXPECT_EQ(Shown(walk, 12), "Sto&p");
    RecordThreePoses();
    ASSERT_GE(observer->ViewpointCount(), 3);

    walk->DoCommand(12, 0);
    EXPECT_EQ(walk->ViewpointMode(), kWalkIdle);
    EXPECT_EQ(observer->position.x, F(10));
    EXPECT_EQ(observer->position.y, F(20));
    EXPECT_EQ(observer->ViewpointCount(), 3) << "stopping keeps the list";
    const std::vector<std::pair<int32_t, int32_t>> expected = {{5, 1015}, {7, 1020}};
    EXPECT_EQ(document->broadcasts, expected);
    EXPECT_EQ(States(walk, {12, 13, 14}), "EEE");
    EXPECT_EQ(Shown(walk, 12), "&Rewind");

    // Rewind while idle moves nothing and broadcasts nothing.
    observer->SetPose(F(7), F(7), F(0), 0, 0, 0);
    walk->DoCommand(12, 0);
    EXPECT_EQ(observer->position.x, F(7));
    EXPECT_EQ(document->broadcasts.size(), 2u);
}

// Play while recording ends the recording first, then plays what was recorded from its
// first viewpoint: the poses it plays are not recorded again. A key stroke that waits
// already stops the play at its first frame.
TEST_F(FrameMenusTest, PlayWhileRecordingEndsTheRecordingAndPlaysIt)
{
    V_WalkMenu* walk = Make<V_WalkMenu>();
    walk->DoCommand(14, 0);
    RecordThreePoses();
    const int32_t recorded = observer->ViewpointCount();
    ASSERT_GE(recorded, 3);

    plat::test::KeyDown(plat::VK_ESCAPE);
    plat::test::KeyUp(plat::VK_ESCAPE);
    walk->DoCommand(13, 0);
    Run();
    EXPECT_EQ(observer->recordMode, 0) << "the recording went on through Play";
    EXPECT_EQ(observer->ViewpointCount(), recorded) << "playing recorded its own poses";
    EXPECT_EQ(observer->position.x, F(10));
    EXPECT_EQ(observer->position.y, F(20));
    EXPECT_EQ(walk->ViewpointMode(), kWalkPlaying);
    walk->Update();
    EXPECT_EQ(States(walk, {12, 13, 14}), "EEE");
    EXPECT_EQ(Shown(walk, 12), "&Rewind");
}

TEST_F(FrameMenusTest, MovieExportsNeedRecordedViewpoints)
{
    AllReady();
    V_FileMenu* file = Make<V_FileMenu>();
    V_Menu* exports = file->ItemRecord(13)->submenu;
    ASSERT_EQ(exports->ItemCount(), 5);
    EXPECT_EQ(Shown(exports, 4), "&Video for Windows...");
    EXPECT_EQ(Shown(exports, 5), "&Animator Pro...");
    EXPECT_EQ(States(exports, {1, 2, 4, 5}), "EE--");
    observer->SetRecordMode(1, 1);
    observer->SetPose(F(1), F(1), F(0), 0, 0, 0);
    observer->SetRecordMode(0, 0);
    EXPECT_EQ(States(exports, {1, 2, 4, 5}), "EEEE");
}

TEST_F(FrameMenusTest, FileCommandsReachTheFrame)
{
    V_FileMenu* file = Make<V_FileMenu>();
    plat::MSG m;
    while (plat::PeekMessage(&m, nullptr, kAppNotification, kAppNotification, plat::PM_REMOVE)) {
    }
    file->DoCommand(4, 0);
    file->DoCommand(5, 0);
    const std::vector<int32_t> expected = {1, 2};
    EXPECT_EQ(frame->saves, expected);
    // Print Setup asks the frame for its setup (-130); Print offers 'PRNT' to the front
    // view, whose pane prints itself. (Print Report runs its own dialog: the report's
    // tests drive it.)
    file->DoCommand(10, 0);
    file->DoCommand(11, 0);
    std::vector<int32_t> posted;
    while (plat::PeekMessage(&m, nullptr, kAppNotification, kAppNotification, plat::PM_REMOVE))
        if (m.lParam != kNotifyRebuildMenuBar)
            posted.push_back(static_cast<int32_t>(m.lParam));
    EXPECT_EQ(posted, (std::vector<int32_t>{kNotifyPrintSetup, static_cast<int32_t>(FourCC("PRNT"))}));
}

// Print Report... asks which plants to list first; Cancel there prints nothing (no Print
// dialog shows).
TEST_F(FrameMenusTest, PrintReportAsksWhichPlantsAndCancelPrintsNothing)
{
    V_FileMenu* file = Make<V_FileMenu>();
    static int32_t printDialogs = 0;
    printDialogs = 0;
    plat::test::SetPrintDialogShownHook([](plat::HWND d) {
        ++printDialogs;
        plat::SendMessage(plat::GetDlgItem(d, plat::IDCANCEL), plat::BM_CLICK, 0, 0);
    });
    std::string title;
    dialog_testing::Then([&] {
        if (V_DialogPane* d = dialog_testing::FrontDialog())
            title = d->Title();
        dialog_testing::ClickControl(plat::IDCANCEL);
    });
    file->DoCommand(8, 0);
    plat::test::SetPrintDialogShownHook(nullptr);
    EXPECT_EQ(title, "Yardora Report");
    EXPECT_EQ(printDialogs, 0);
}

}  // namespace
