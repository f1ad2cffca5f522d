// Library frames over real library files on the headless screen: reading a library into
// the side-panel column, the open codes and their outcomes with the dialogs and alerts,
// the save kinds (a library's own file is never written over), damaged files, and frames
// attached to a design frame as their host.
#include "files/library_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/gallery_grid.h"
#include "catalogue/library_document.h"
#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/scene_document.h"
#include "editors/design_document.h"
#include "files/doc_commands.h"
#include "files/frame_menus.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/menu_table.h"
#include "framework/print_port.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/menu.h"
#include "plat/msgbox.h"
#include "plat/window.h"
#include "tests/catalogue/gallery_test_support.h"
#include "tests/document/document_frames.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::vector<std::string> g_alerts;
// The dialogs asked for, as "kind title" with " +New" when the Open dialog offered "New".
std::vector<std::string> g_dialogs;
// What a dialog answers: a path, "" to cancel, "NEW" to press the "New" button.
std::vector<std::string> g_answers;

int32_t ChooseStandIn(V_FileStream* f)
{
    const int32_t kind = f->DialogKind();
    // Save, Revert and a named file use the name the object holds, as the real chooser does.
    if ((kind == 1 || kind == 5 || kind == 9) && !f->GetFileName().empty())
        return 0;
    g_dialogs.push_back(std::to_string(kind) + " " + f->DialogTitle() + (f->NewButtonPressed() != 0 ? " +New" : ""));
    const std::string answer = g_answers.empty() ? std::string() : g_answers.front();
    if (!g_answers.empty())
        g_answers.erase(g_answers.begin());
    if (answer == "NEW")
        return 1;  // the New button stays set
    f->SetNewButton(0);
    if (answer.empty())
        return 1;
    return f->InitFromPath(answer) == 0 ? 0 : 1;
}

class LibraryFrameTest : public document_frames::DocumentFramesTest {
protected:
    LibraryFrameTest() : DocumentFramesTest("yd_libframes_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        g_dialogs.clear();
        g_answers.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gChooseDocumentFileHook = ChooseStandIn;
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
    }
    void Started() override
    {
        InstallLayerSceneServices();
        InstallDesignDocumentHooks();
        InstallDocumentCommands();
        // A design frame on the screen, as the side panels always have one.
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        design = dynamic_cast<V_DesignDocWindow*>(GetMainDocFrame());
        ASSERT_NE(design, nullptr);
    }
    void RemoveHooks() override
    {
        gChooseDocumentFileHook = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        gMakeDesignDocumentHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }

    // A library of two boxes (or the given entries) in the scratch folder.
    fs::path WriteLibrary(const char* name, int32_t boxes = 2)
    {
        std::vector<Bytes> bodies;
        for (int32_t i = 0; i < boxes; ++i)
            bodies.push_back(catalogue_test::BoxEntry(kLibraryKindPrism, "Box " + std::to_string(i)));
        return WriteBytes(name, catalogue_test::LibraryOf(bodies));
    }
    fs::path WriteBytes(const char* name, const Bytes& bytes)
    {
        const fs::path p = folder / name;
        catalogue_test::WriteFileBytes(p.string(), bytes);
        return p;
    }
    // A library frame read from the file as the side panels open it (code 9, no window of
    // its own); null when it did not open.
    V_LibraryDocWindow* OpenNamed(const fs::path& p) { return NewLibraryFrame(kStartNamedFile, FileObject(p), kFrameWithoutWindow); }
    // An empty library frame: the Open dialog of a new frame answered with "New" and a name.
    V_LibraryDocWindow* NewEmptyLibrary(const fs::path& p)
    {
        g_answers = {"NEW", p.string()};
        V_LibraryDocWindow* frame = NewLibraryFrame(kStartOpenCommand, nullptr, kFrameWithoutWindow);
        g_dialogs.clear();
        return frame;
    }
    static int32_t Entries(V_LibraryDocWindow* frame)
    {
        return frame->GalleryView() != nullptr ? frame->GalleryView()->Grid()->ItemCount() : -1;
    }
    static int32_t Frames() { return gDocumentList->Count(); }

    V_DesignDocWindow* design = nullptr;
};

// ---- Reading a library ----------------------------------------------------------------------

TEST_F(LibraryFrameTest, NamedLibraryOpensInTheSidePanelColumnOfTheActiveFrame)
{
    const fs::path p = WriteLibrary("trees.AMB", 3);
    V_LibraryDocWindow* frame = OpenNamed(p);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_EQ(frame->GetWindowClass(), kLibraryWindowClass);
    EXPECT_STREQ(frame->Title(), "trees.AMB");
    EXPECT_EQ(frame->IsUntitled(), 0);
    char prefix[kTitleCapacity];
    frame->GetTitlePrefix(prefix);
    EXPECT_STREQ(prefix, "Yardora Plantwright Library");
    EXPECT_EQ(frame->FrameWindow(), nullptr) << "a library frame makes no system window";
    EXPECT_EQ(frame->IsVisible(), 1);
    EXPECT_EQ(Entries(frame), 3);

    // The gallery window: 204 pixels wide from the design frame's client corner, down to
    // the top of its status line.
    V_Window* gallery = frame->GalleryWindow();
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->GetOwner(), frame);
    plat::Rect client{}, status{}, got{};
    design->GetClientScreenRect(client);
    design->StatusLineRect(status);
    gallery->GetScreenBounds(got);
    EXPECT_EQ(got.left, client.left);
    EXPECT_EQ(got.top, client.top);
    EXPECT_EQ(got.right - got.left, kSidePanelWidth);
    EXPECT_EQ(got.bottom, status.top);

    // A library document of its own, made the way document frames with a window are,
    // still makes no system window and leaves the design its own.
    const plat::HWND designWindow = design->FrameWindow();
    V_LibraryDocWindow* own = NewLibraryFrame(kStartNamedFile, FileObject(p), kFrameWithWindow);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->FrameWindow(), nullptr);
    EXPECT_EQ(own->MdiClientWindow(), nullptr);
    EXPECT_EQ(design->FrameWindow(), designWindow);
    EXPECT_STREQ(own->Title(), "trees.AMB");
    own->GetTitlePrefix(prefix);
    EXPECT_STREQ(prefix, "Yardora Plantwright Library");
}

TEST_F(LibraryFrameTest, DamagedLibraryShowsOneLoadErrorAndTheFrameGoes)
{
    const Bytes good = catalogue_test::LibraryOf({catalogue_test::BoxEntry(kLibraryKindPrism, "A"),
                                                  catalogue_test::BoxEntry(kLibraryKindPrism, "B")});
    ASSERT_GT(good.size(), 40u);
    const size_t firstEntryEnd = 12 + 8 + catalogue_test::Get32(good, 16);
    auto patched = [&good](size_t at, uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return b;
    };
    // The alert names the file and, on a line of its own, what is wrong with it.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    const char* damaged = "Damaged at byte ";
    const Case cases[] = {
        {"cut inside the CAT header", Bytes(good.begin(), good.begin() + 6), "Not a gallery library."},
        {"empty file", Bytes{}, "The file is empty."},
        {"not a library", patched(8, FourCC("VMDL")), "Not a gallery library."},
        {"cut after the form type", Bytes(good.begin(), good.begin() + 12), damaged},
        {"cut inside the first entry's header", Bytes(good.begin(), good.begin() + 18), damaged},
        {"cut inside the first entry", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(firstEntryEnd / 2)),
         damaged},
        {"cut inside the second entry", Bytes(good.begin(), good.end() - 9), damaged},
        {"entry longer than the library", patched(16, 0x7FFFFFF0u), damaged},
        {"library longer than the file", patched(4, static_cast<uint32_t>(good.size()) + 100), damaged},
        {"second entry's length past the end", patched(firstEntryEnd + 4, 0x00100000u), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = WriteBytes("damaged.AMB", c.bytes);
        g_alerts.clear();
        const int32_t before = Frames();
        EXPECT_EQ(OpenNamed(p), nullptr);
        ASSERT_EQ(g_alerts.size(), 1u);
        const std::string head = "Error in loading file \"damaged.AMB.\"\n";
        EXPECT_EQ(g_alerts[0].substr(0, head.size()), head) << g_alerts[0];
        EXPECT_EQ(g_alerts[0].substr(head.size(), std::string(c.reason).size()), c.reason) << g_alerts[0];
        EXPECT_EQ(Frames(), before) << "the frame that could not read its library is gone";
    }
    // A file that is not there does not open: the same single alert, with the system's reason.
    g_alerts.clear();
    EXPECT_EQ(OpenNamed(folder / "missing.AMB"), nullptr);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"Error in loading file \"missing.AMB.\"\nNo such file or directory."});
}

// ---- Open by code ---------------------------------------------------------------------------

TEST_F(LibraryFrameTest, OpenCodesWithoutADialog)
{
    V_LibraryDocWindow* frame = OpenNamed(WriteLibrary("shrubs.AMB"));
    ASSERT_NE(frame, nullptr);
    struct Case {
        int32_t code;
        int32_t answer;
    };
    // 5: nothing to revert (edits are in the file); above 500 and codes the frame does not
    // know: nothing loaded.
    const Case cases[] = {{kOpenRevert, 0}, {501, 1}, {kStartUntitled, 1}, {kStartFileNew, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_alerts.clear();
        EXPECT_EQ(frame->OpenCommand(c.code), c.answer);
        EXPECT_TRUE(g_alerts.empty());
        EXPECT_TRUE(g_dialogs.empty());
        EXPECT_STREQ(frame->Title(), "shrubs.AMB");
        EXPECT_EQ(Entries(frame), 2) << "the library shown stays";
    }
}

TEST_F(LibraryFrameTest, OpenInALibraryWithItemsStartsANewDocument)
{
    V_LibraryDocWindow* frame = OpenNamed(WriteLibrary("shrubs.AMB"));
    ASSERT_NE(frame, nullptr);
    g_answers = {""};
    EXPECT_EQ(frame->OpenCommand(kStartOpenCommand), 0);
    // The design's Open dialog ran (cancelled here), not the library's.
    EXPECT_EQ(g_dialogs, std::vector<std::string>{"6 Open"});
    EXPECT_STREQ(frame->Title(), "shrubs.AMB");
    EXPECT_EQ(Entries(frame), 2);
}

TEST_F(LibraryFrameTest, OpenInAnEmptyLibraryOffersNewWhichSavesTheEmptyLibrary)
{
    const fs::path made = folder / "fresh.AMB";
    g_answers = {"NEW", made.string()};
    V_LibraryDocWindow* frame = NewLibraryFrame(kStartOpenCommand, nullptr, kFrameWithoutWindow);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(g_dialogs, (std::vector<std::string>{"6 Open Library +New", "2 Save Library As"}));
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_STREQ(frame->Title(), "fresh.AMB");
    EXPECT_EQ(frame->IsUntitled(), 0);
    // The empty library, which the library edits can add entries to.
    EXPECT_EQ(document_frames::Slurp(made), (Bytes{'C', 'A', 'T', ' ', 0, 0, 0, 4, 'V', 'C', 'L', 'P'}));

    // "New" with the Save dialog cancelled, and a plain cancel: nothing opens.
    for (const std::vector<std::string>& answers : {std::vector<std::string>{"NEW", ""}, std::vector<std::string>{""}}) {
        g_answers = answers;
        g_dialogs.clear();
        const int32_t before = Frames();
        EXPECT_EQ(NewLibraryFrame(kStartOpenCommand, nullptr, kFrameWithoutWindow), nullptr);
        EXPECT_EQ(g_dialogs.size(), answers.size());
        EXPECT_EQ(Frames(), before);
        EXPECT_TRUE(g_alerts.empty());
    }
}

TEST_F(LibraryFrameTest, OpenReadsTheChosenLibraryIntoAnEmptyFrame)
{
    V_LibraryDocWindow* frame = NewEmptyLibrary(folder / "empty.AMB");
    ASSERT_NE(frame, nullptr);
    const fs::path p = WriteLibrary("roses.AMB", 4);
    g_answers = {p.string()};
    EXPECT_EQ(frame->OpenCommand(kStartOpenCommand), 0);
    EXPECT_EQ(g_dialogs, std::vector<std::string>{"6 Open Library +New"});
    EXPECT_STREQ(frame->Title(), "roses.AMB");
    EXPECT_EQ(Entries(frame), 4);
}

TEST_F(LibraryFrameTest, OpeningALibraryAnotherFrameShowsLeavesThisOneAsItWas)
{
    const fs::path p = WriteLibrary("ferns.AMB");
    V_LibraryDocWindow* shown = OpenNamed(p);
    ASSERT_NE(shown, nullptr);
    V_LibraryDocWindow* frame = NewEmptyLibrary(folder / "empty.AMB");
    ASSERT_NE(frame, nullptr);
    g_answers = {p.string()};
    EXPECT_EQ(frame->OpenCommand(kStartOpenCommand), 1);
    EXPECT_TRUE(g_alerts.empty());
    EXPECT_STREQ(frame->Title(), "empty.AMB");
    EXPECT_LE(Entries(frame), 0) << "the library is not read a second time";
    EXPECT_EQ(Entries(shown), 2);
}

TEST_F(LibraryFrameTest, OpenWithCode500MakesADesignFrame)
{
    // A garden to open.
    const fs::path garden = folder / "plot.rur";
    design->Model()->SetModified(1);
    g_answers = {garden.string()};
    ASSERT_EQ(design->SaveCommand(kSaveCommandSaveAs), 0);

    V_LibraryDocWindow* frame = OpenNamed(WriteLibrary("herbs.AMB"));
    ASSERT_NE(frame, nullptr);
    g_dialogs.clear();
    const int32_t before = Frames();
    g_answers = {garden.string()};
    EXPECT_EQ(frame->OpenCommand(kOpenExternal), 0);
    ASSERT_EQ(Frames(), before + 1);
    auto* made = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(Frames() - 1));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->Title(), "plot.rur");
    EXPECT_STREQ(frame->Title(), "herbs.AMB");

    // Cancelled: no frame, and no load error for the library.
    g_answers = {""};
    g_alerts.clear();
    EXPECT_EQ(frame->OpenCommand(kOpenExternal), 1);
    EXPECT_EQ(Frames(), before + 1);
    EXPECT_TRUE(g_alerts.empty());
}

// ---- Save -----------------------------------------------------------------------------------

TEST_F(LibraryFrameTest, SaveKindsWithTheirDialogsAndAlerts)
{
    const fs::path p = WriteLibrary("bulbs.AMB", 3);
    V_LibraryDocWindow* frame = OpenNamed(p);
    ASSERT_NE(frame, nullptr);
    // As the library is now, with the icons its first showing added.
    const Bytes original = document_frames::Slurp(p);
    ASSERT_GT(original.size(), 100u);
    V_SceneDocument* model = frame->Model();

    // Save with nothing modified: nothing to do.
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSave), 0);
    EXPECT_TRUE(g_dialogs.empty());

    // Save of a modified library over its own file: the file holds every edit already and
    // stays whole.
    model->SetModified(1);
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSave), 0);
    EXPECT_TRUE(g_dialogs.empty());
    EXPECT_EQ(model->IsModified(), 0);
    EXPECT_EQ(document_frames::Slurp(p), original);

    // Save As under its own name: the same.
    model->SetModified(1);
    g_answers = {p.string()};
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 0);
    EXPECT_EQ(g_dialogs, std::vector<std::string>{"2 Save Library As"});
    EXPECT_EQ(document_frames::Slurp(p), original);

    // Save As under another name: a copy of the library, which the frame then shows.
    const fs::path copy = folder / "bulbs2.AMB";
    g_answers = {copy.string()};
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 0);
    EXPECT_EQ(document_frames::Slurp(copy), original);
    EXPECT_STREQ(frame->Title(), "bulbs2.AMB");

    // Cancelled: the title and the modified flag stay.
    model->SetModified(1);
    g_answers = {""};
    EXPECT_EQ(frame->SaveCommand(kSaveCommandCopy), 1);
    EXPECT_STREQ(frame->Title(), "bulbs2.AMB");
    EXPECT_EQ(model->IsModified(), 1);
    EXPECT_TRUE(g_alerts.empty());

    // A failed save: the alert with the window name; the library stays modified.
    g_answers = {(folder / "no_such_folder" / "x.AMB").string()};
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"Error in saving file \"bulbs2.AMB.\""});
    EXPECT_STREQ(frame->Title(), "bulbs2.AMB");
    EXPECT_EQ(model->IsModified(), 1);
    EXPECT_EQ(document_frames::Slurp(copy), original);
}

TEST_F(LibraryFrameTest, SaveOfAnUntitledModifiedLibraryAsksForAName)
{
    V_LibraryDocWindow* frame = NewEmptyLibrary(folder / "blank.AMB");
    ASSERT_NE(frame, nullptr);
    frame->MarkUntitled();
    frame->Model()->SetModified(1);
    g_answers = {""};
    EXPECT_EQ(frame->SaveCommand(kSaveCommandSave), 1);
    EXPECT_EQ(g_dialogs, std::vector<std::string>{"2 Save Library As"});
    EXPECT_EQ(frame->IsUntitled(), 1);
}

// ---- Attached to a host ---------------------------------------------------------------------

TEST_F(LibraryFrameTest, AttachedFrameBorrowsItsHostAndLetsGoWhenEitherGoes)
{
    V_LibraryDocWindow* frame = OpenNamed(WriteLibrary("moss.AMB"));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->PrintPort(), design->PrintPort());
    frame->AttachToHost(design);
    frame->SetHostFrame(design);
    EXPECT_EQ(frame->Host(), design);
    EXPECT_EQ(frame->HostOrSelf(), design);
    EXPECT_EQ(frame->PrintPort(), design->PrintPort()) << "an attached frame prints through its host";
    EXPECT_EQ(design->AttachedCount(), 1);
    EXPECT_EQ(GetMainDocFrame(), design);
    // Attaching twice, to itself, or in a ring changes nothing.
    frame->AttachToHost(design);
    frame->AttachToHost(frame);
    design->AttachToHost(frame);
    EXPECT_EQ(design->AttachedCount(), 1);
    EXPECT_EQ(design->Host(), nullptr);

    // The host's menus are rebuilt for the attached frame: its own File menu stays out.
    MakeMenuTable();
    ASSERT_NE(gMenuTable, nullptr);
    frame->RebuildMenuBar();
    EXPECT_EQ(gMenuTable->CurrentFrame(), design);
    EXPECT_LT(gMenuTable->FindItem(static_cast<V_Menu*>(FrameFileMenu(frame))), 0);
    EXPECT_GE(gMenuTable->FindItem(static_cast<V_Menu*>(FrameFileMenu(design))), 0);
    plat::HMENU bar = plat::GetMenu(design->FrameWindow());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(plat::GetMenuItemCount(bar), gMenuTable->Count());
    DestroyMenuTable();

    // Detached: its own port again.
    frame->DetachFromHost();
    EXPECT_EQ(design->AttachedCount(), 0);
    EXPECT_NE(frame->PrintPort(), design->PrintPort());

    // An attached frame that goes leaves its host's list; the host going later reaches
    // nothing freed (ASan).
    frame->AttachToHost(design);
    frame->Destroy();
    frame->Free();
    EXPECT_EQ(design->AttachedCount(), 0);

    // The host goes first: the library frame is detached and has its own port again.
    V_LibraryDocWindow* second = OpenNamed(WriteLibrary("lichen.AMB"));
    ASSERT_NE(second, nullptr);
    second->AttachToHost(design);
    second->SetHostFrame(design);
    design->Destroy();
    design->Free();
    design = nullptr;
    EXPECT_EQ(second->Host(), nullptr);
    EXPECT_EQ(second->HostFrame(), nullptr);
    FrameEditMenu(second)->Update();  // asks for the host design: none now
    EXPECT_EQ(FrameEditMenu(second)->ItemRecord(12)->itemFlags & kMenuItemEnabled, 0);
    EXPECT_NE(second->PrintPort(), nullptr);
    EXPECT_EQ(GetMainDocFrame(), second);
}

// A notification given to an attached frame reaches its host.
class NotifyRecorder : public V_LibraryDocWindow {
public:
    void Notify(int32_t code, int32_t argument) override
    {
        heard.push_back(code);
        V_LibraryDocWindow::Notify(code, argument);
    }
    std::vector<int32_t> heard;

protected:
    ~NotifyRecorder() override = default;
};

TEST_F(LibraryFrameTest, NotificationsOfAnAttachedFrameGoToItsHost)
{
    auto* host = NewObject<NotifyRecorder>();
    ASSERT_EQ(host->Init(kStartNamedFile, FileObject(WriteLibrary("host.AMB")), kFrameWithoutWindow), 1);
    V_LibraryDocWindow* frame = OpenNamed(WriteLibrary("guest.AMB"));
    ASSERT_NE(frame, nullptr);
    frame->AttachToHost(host);
    frame->Notify(-141, 0);
    frame->Notify(4242, 0);
    EXPECT_EQ(host->heard, (std::vector<int32_t>{-141, 4242}));
    frame->DetachFromHost();
    frame->Notify(4243, 0);
    EXPECT_EQ(host->heard.size(), 2u);
}

// ---- Menus ----------------------------------------------------------------------------------

namespace menus {

int32_t g_kind = kFrontLibrary;
int32_t g_selection = 0;
int32_t g_paste = 0;
std::vector<std::pair<V_DocWindow*, int32_t>> g_preferences;

// After Update: per position, "E" enabled, "-" greyed.
std::string States(V_Menu* menu, std::initializer_list<int32_t> positions)
{
    menu->Update();
    std::string out;
    for (int32_t n : positions)
        out += (menu->ItemRecord(n)->itemFlags & kMenuItemEnabled) != 0 ? "E" : "-";
    return out;
}

}  // namespace menus

class LibraryMenuTest : public LibraryFrameTest {
protected:
    void Started() override
    {
        LibraryFrameTest::Started();
        savedKind = gActiveViewKindHook;
        savedSelection = gFrontHasSelectionHook;
        savedPaste = gFrontCanPasteHook;
        gActiveViewKindHook = [](V_Controller*) { return menus::g_kind; };
        gFrontHasSelectionHook = [](V_Controller*) { return menus::g_selection; };
        gFrontCanPasteHook = [](V_Controller*) { return menus::g_paste; };
        menus::g_preferences.clear();
        gDocumentFrameHooks.showPreferences = [](V_DocWindow* f, int32_t environment) {
            menus::g_preferences.emplace_back(f, environment);
        };
        own = OpenNamed(WriteLibrary("own.AMB"));
        panel = OpenNamed(WriteLibrary("panel.AMB"));
        ASSERT_NE(own, nullptr);
        ASSERT_NE(panel, nullptr);
        panel->AttachToHost(design);
        panel->SetHostFrame(design);
    }
    void RemoveHooks() override
    {
        gActiveViewKindHook = savedKind;
        gFrontHasSelectionHook = savedSelection;
        gFrontCanPasteHook = savedPaste;
        LibraryFrameTest::RemoveHooks();
    }

    V_LibraryDocWindow* own = nullptr;
    V_LibraryDocWindow* panel = nullptr;
    int32_t (*savedKind)(V_Controller*) = nullptr;
    int32_t (*savedSelection)(V_Controller*) = nullptr;
    int32_t (*savedPaste)(V_Controller*) = nullptr;
};

TEST_F(LibraryMenuTest, LibraryFramesHaveThePlainEditMenuBoundToTheirLibrary)
{
    V_EditMenu* edit = FrameEditMenu(own);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(dynamic_cast<V_DesignEditMenu*>(edit), nullptr);
    EXPECT_EQ(edit->Document(), own->Model());
    EXPECT_NE(dynamic_cast<V_DesignEditMenu*>(FrameEditMenu(design)), nullptr);
    EXPECT_EQ(FrameFileMenu(own)->Document(), own->Model());
}

TEST_F(LibraryMenuTest, EditUpdateRules)
{
    struct Case {
        const char* what;
        bool attached;
        int32_t kind;
        int32_t selection;
        int32_t paste;
        bool dialog;
        const char* states;  // positions 1 3 4 5 6 7 8 10 12 13
    };
    const Case cases[] = {
        {"own, gallery with selection and clip", false, kFrontLibrary, 1, 1, true, "-EEEEEE--E"},
        {"own, gallery, nothing selected", false, kFrontLibrary, 0, 0, true, "-----EE--E"},
        {"own, walk view", false, kFrontWalk, 1, 0, true, "-EE-EEE--E"},
        {"own, no view open", false, kFrontGallery, 1, 1, true, "---------E"},
        {"panel, gallery", true, kFrontLibrary, 0, 1, true, "---E-EE-EE"},
        {"panel, no view open", true, kFrontNone, 0, 0, true, "---------E"},
        {"panel, no preferences dialog", true, kFrontLibrary, 0, 0, false, "-----EE---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menus::g_kind = c.kind;
        menus::g_selection = c.selection;
        menus::g_paste = c.paste;
        if (!c.dialog)
            gDocumentFrameHooks.showPreferences = nullptr;
        V_EditMenu* edit = FrameEditMenu(c.attached ? panel : own);
        EXPECT_EQ(menus::States(edit, {1, 3, 4, 5, 6, 7, 8, 10, 12, 13}), c.states);
    }
}

TEST_F(LibraryMenuTest, EnvironmentOpensTheHostDesignsTimeAndEnvironmentPage)
{
    FrameEditMenu(panel)->DoCommand(12, 0);
    EXPECT_EQ(menus::g_preferences, (std::vector<std::pair<V_DocWindow*, int32_t>>{{design, 1}}));
    menus::g_preferences.clear();
    FrameEditMenu(own)->DoCommand(12, 0);
    EXPECT_TRUE(menus::g_preferences.empty()) << "a library of its own has no garden";
    // Preferences are the library's own.
    FrameEditMenu(own)->DoCommand(13, 0);
    EXPECT_EQ(menus::g_preferences, (std::vector<std::pair<V_DocWindow*, int32_t>>{{own, 0}}));
}

TEST_F(LibraryMenuTest, FileUpdateTakesTheHostsClass)
{
    const bool printer = own->PrintPort() != nullptr && own->PrintPort()->PrinterInstalled() != 0;
    const std::string print = printer ? "E" : "-";
    struct Case {
        const char* what;
        bool attached;
        int32_t kind;
        int32_t modified;
        std::string states;  // New Open Save SaveAs Revert Report Setup Print Export Exit
    };
    const Case cases[] = {
        // A library of its own saves as it is edited and exports nothing; the rest stays.
        {"own, gallery", false, kFrontLibrary, 0, "EE---EE" + print + "-E"},
        {"own, modified", false, kFrontLibrary, 1, "EE--EEE" + print + "-E"},
        {"own, no view", false, kFrontNone, 0, "EE---EE" + print + "-E"},
        // In a design's side panel the front kind rules as in the design.
        {"panel, gallery", true, kFrontLibrary, 0, "EE-------E"},
        {"panel, walk view", true, kFrontWalk, 0, "EEEE-EE" + print + "EE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menus::g_kind = c.kind;
        V_LibraryDocWindow* frame = c.attached ? panel : own;
        frame->Model()->SetModified(c.modified);
        EXPECT_EQ(menus::States(FrameFileMenu(frame), {1, 2, 4, 5, 6, 8, 10, 11, 13, 15}), c.states);
        frame->Model()->SetModified(0);
    }
}

}  // namespace
