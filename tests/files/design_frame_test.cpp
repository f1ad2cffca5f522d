// The design frame's file commands with the design document and the safe transfer installed:
// open and save in both directions, Save with nothing to save or no name, Revert, Save a
// Copy and the sibling type leaving the document as it was, Send mailing only a written
// copy and leaving nothing behind, read-only files, and files that are no design.
#include "files/doc_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/edit_pane.h"
#include "document/edit_window.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "editors/clip_stream.h"
#include "editors/design_document.h"
#include "files/frame_menus.h"
#include "files/read_write_document.h"
#include "files/recovery.h"
#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "framework/menu_table.h"
#include "framework/pane_input.h"
#include "framework/session_end.h"
#include "framework/splash.h"
#include "framework/v_file_stream.h"
#include "framework/v_menu.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/config.h"
#include "plat/file_dialog.h"
#include "plat/file_layer.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/mail.h"
#include "plat/menu.h"
#include "plat/menu.h"
#include "plat/msgbox.h"
#include "plat/signals.h"
#include "plat/ole.h"
#include "plat/window.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/plan_view.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "views/scene_observer.h"
#include "tests/document/document_frames.h"
#include "tests/files/export_steps.h"
#include "tests/framework/write_rights.h"
#include "tests/scoped_clock.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using write_rights::RunWithoutWriteRights;
using Bytes = std::vector<uint8_t>;
using document_frames::AddBox;
using document_frames::Slurp;

std::vector<std::string> g_alerts;
// What the file dialog answers: a path to name the file object with, or empty to cancel.
std::string g_chosen;
int32_t g_dialogs = 0;
int32_t g_discardAnswer = 0;
std::vector<std::string> g_discardAsked;

// The chunks of a document file, each with its header, all but 'PREF'.
std::vector<Bytes> ChunksBesidesPreferences(const Bytes& file)
{
    std::vector<Bytes> out;
    auto get32 = [&file](size_t at) {
        return (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) | (uint32_t{file[at + 2]} << 8) | file[at + 3];
    };
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const size_t length = get32(at + 4);
        const size_t end = std::min(file.size(), at + 8 + length + (length & 1));
        if (std::string(reinterpret_cast<const char*>(&file[at]), 4) != "PREF")
            out.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    EXPECT_GE(out.size(), 5u);
    return out;
}

class DesignFrameTest : public document_frames::DocumentFramesTest {
protected:
    DesignFrameTest() : DocumentFramesTest("yd_frames_") {}

    void InstallHooks() override
    {
        g_alerts.clear();
        g_chosen.clear();
        g_dialogs = 0;
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        gTransferAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        g_discardAsked.clear();
        gAskDiscardChangesHook = [](const char* name) {
            g_discardAsked.emplace_back(name);
            return g_discardAnswer;
        };
        gChooseDocumentFileHook = [](V_FileStream* f) -> int32_t {
            // Save, Revert and a given file use the name the object holds, as the file
            // object's own chooser does.
            const int32_t kind = f->DialogKind();
            if ((kind == 1 || kind == 5 || kind == 9) && !f->GetFileName().empty())
                return 0;
            ++g_dialogs;
            if (g_chosen.empty())
                return 1;
            const std::string chosen = g_chosen;
            (void)f->InitFromPath(chosen);
            return 0;
        };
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
    }
    void RemoveHooks() override
    {
        gTransferAlertHook = nullptr;
        gChooseDocumentFileHook = nullptr;
        gAskDiscardChangesHook = nullptr;
        plat::test::SetMessageBoxObserver(nullptr);
        gMakeDesignDocumentHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    static V_DesignDocWindow* Current()
    {
        return gDocumentList->Count() > 0 ? dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1))
                                          : nullptr;
    }
    // The objects of the world besides the ground plane every new garden starts with.
    static int32_t Boxes() { return Current()->Model()->CountObjects(0) - 1; }
    static V_DesignDocument* Design() { return dynamic_cast<V_DesignDocument*>(Current()->Model()); }
    // A new untitled design with `boxes` boxes, modified, saved as `name`.
    fs::path SavedDesign(const char* name, int32_t boxes)
    {
        EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        for (int32_t i = 0; i < boxes; ++i)
            AddBox(*Current()->Model(), i);
        Current()->Model()->SetModified(1);
        const fs::path p = folder / name;
        g_chosen = p.string();
        EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
        g_chosen.clear();
        return p;
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "config")
                out.insert(e.path().filename().string());
        return out;
    }
};

TEST_F(DesignFrameTest, ASavedDesignOpensAgainAndSavesToTheSameBytes)
{
    const fs::path a = SavedDesign("a.rur", 3);
    EXPECT_EQ(g_dialogs, 1);  // an untitled document asks for its name
    EXPECT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(Current()->IsUntitled(), 0);
    EXPECT_EQ(Current()->IsModified(), 0);
    ASSERT_NE(Design(), nullptr);

    ASSERT_EQ(OpenDocumentFile(FileObject(a), kStartNamedFile), 0);
    ASSERT_NE(Design(), nullptr);
    EXPECT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(Boxes(), 3);
    EXPECT_EQ(Design()->GetLayers()->Count(), 1);
    // Save As b.rur writes what a.rur holds, byte for byte. The views here have no system
    // window and are never activated, so the window placements inside 'PREF' keep their
    // order only because reopening puts each placed view in front itself; the other chunks
    // are compared on their own first, to tell a placement fault from any other.
    const fs::path b = folder / "b.rur";
    g_chosen = b.string();
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSaveAs), 0);
    EXPECT_EQ(ChunksBesidesPreferences(Slurp(b)), ChunksBesidesPreferences(Slurp(a)));
    EXPECT_TRUE(Slurp(b) == Slurp(a));
    EXPECT_STREQ(Current()->Title(), "b.rur");
    EXPECT_TRUE(g_alerts.empty());
    // No temporary file is left beside them.
    EXPECT_EQ(Names(), (std::set<std::string>{"a.rur", "b.rur"}));
}

TEST_F(DesignFrameTest, AFrameAndItsDesignPutTheirMenusOnTheBarAndKeepThemPointedAtTheModel)
{
    const fs::path a = SavedDesign("a.rur", 1);
    V_DesignDocWindow* frame = Current();
    V_MenuBarList* bar = frame->MenuBarList();
    ASSERT_NE(bar, nullptr);
    // Help, File and Edit from the frame; Design, Walk and Window from the design.
    auto titles = [bar] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < bar->Count(); ++i)
            out.emplace_back(bar->Item(i)->Title());
        return out;
    };
    const std::vector<std::string> expected = {"Help", "File", "Edit", "Design", "Walk", "Window"};
    EXPECT_EQ(titles(), expected);
    ASSERT_NE(FrameFileMenu(frame), nullptr);
    ASSERT_NE(FrameEditMenu(frame), nullptr);
    ASSERT_NE(FrameHelpMenu(frame), nullptr);
    EXPECT_EQ(FrameFileMenu(frame)->Document(), frame->Model());
    EXPECT_EQ(FrameEditMenu(frame)->Document(), frame->Model());
    // A revert replaces the model: the menus follow it, and the bar keeps one set.
    AddBox(*frame->Model(), 4);
    frame->Model()->SetModified(1);
    g_discardAnswer = 1;
    ASSERT_EQ(frame->OpenCommand(kOpenRevert), 0);
    EXPECT_EQ(FrameFileMenu(frame)->Document(), frame->Model());
    EXPECT_EQ(FrameEditMenu(frame)->Document(), frame->Model());
    EXPECT_EQ(titles(), expected);
    // (The frame's end releases every menu; ASan's leak check sees it.)
}

TEST_F(DesignFrameTest, SaveWritesOnlyWhatNeedsWritingAndAsksForANameWhenThereIsNone)
{
    const fs::path a = SavedDesign("a.rur", 2);
    const Bytes before = Slurp(a);
    // Not modified and not empty: nothing happens.
    fs::remove(a);
    g_dialogs = 0;
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(g_dialogs, 0);
    // Modified: written under its name without a dialog.
    Current()->Model()->SetModified(1);
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
    EXPECT_EQ(Slurp(a), before);
    EXPECT_EQ(g_dialogs, 0);
    EXPECT_EQ(Current()->IsModified(), 0);

    // An untitled document runs Save As; cancelling it keeps everything.
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    Current()->Model()->SetModified(1);
    g_dialogs = 0;
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 1);
    EXPECT_EQ(g_dialogs, 1);
    EXPECT_EQ(Current()->IsUntitled(), 1);
    EXPECT_EQ(Current()->IsModified(), 1);
    EXPECT_TRUE(g_alerts.empty());
}

// The real Save dialog's answers: the name typed into it the first time, Escape after.
int32_t g_saveDialogs = 0;
std::string g_typedName;
void AnswerSaveDialog(plat::HWND dialog)
{
    const int32_t key = ++g_saveDialogs == 1 ? plat::VK_RETURN : plat::VK_ESCAPE;
    if (key == plat::VK_RETURN)
        (void)plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), g_typedName.c_str());
    plat::test::KeyDown(key);
    plat::test::KeyUp(key);
}

// Once Save As has named an untitled garden, Save (Ctrl+S) and the quit prompt's Yes write
// it where it went, as they do a reopened garden: no second Save dialog and no question
// whether to replace the file it was just saved to (both came, through the file object's
// own chooser, after every change).
TEST_F(DesignFrameTest, AGardenNamedBySaveAsSavesInPlaceFromThenOn)
{
    gChooseDocumentFileHook = nullptr;
    g_saveDialogs = 0;
    const fs::path named = folder / "named.rur";
    g_typedName = named.string();
    plat::test::SetFileDialogShownHook(AnswerSaveDialog);
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    AddBox(*Current()->Model(), 0);
    Current()->Model()->SetModified(1);
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSaveAs), 0);
    EXPECT_EQ(g_saveDialogs, 1);
    ASSERT_TRUE(fs::exists(named));
    EXPECT_STREQ(Current()->Title(), "named.rur");
    // Ctrl+S after a change, then the quit prompt's Yes (ConfirmClose's save) after another.
    const std::function<int32_t()> saves[] = {
        [] { return Current()->SaveCommand(kSaveCommandSave); },
        [] { return Current()->Save(Current()->IsUntitled() != 0 ? kSaveCommandSaveAs : kSaveCommandSave); },
    };
    int32_t boxes = 1;
    for (const auto& save : saves) {
        SCOPED_TRACE(boxes);
        const auto before = fs::file_size(named);
        AddBox(*Current()->Model(), boxes++);
        Current()->Model()->SetModified(1);
        EXPECT_EQ(save(), 0);
        EXPECT_EQ(g_saveDialogs, 1);
        EXPECT_EQ(Current()->IsModified(), 0);
        EXPECT_TRUE(g_alerts.empty());
        EXPECT_GT(fs::file_size(named), before);  // the new box went into the file
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"named.rur"}));
    plat::test::SetFileDialogShownHook(nullptr);
}

TEST_F(DesignFrameTest, ACopyAndTheSiblingTypeLeaveTheDocumentAsItWas)
{
    const fs::path a = SavedDesign("a.rur", 2);
    AddBox(*Current()->Model(), 5);
    Current()->Model()->SetModified(1);
    struct Case {
        int32_t kind;
        const char* target;
    };
    for (const Case c : {Case{kSaveCommandCopy, "copy.rur"}, Case{kSaveCommandSibling, "other.amk"}}) {
        SCOPED_TRACE(c.target);
        g_chosen = (folder / c.target).string();
        EXPECT_EQ(Current()->SaveCommand(c.kind), 0);
        EXPECT_STREQ(Current()->Title(), "a.rur");
        EXPECT_EQ(Current()->File()->GetFileName(), "a.rur");
        EXPECT_EQ(Current()->IsModified(), 1);
        EXPECT_EQ(Current()->IsUntitled(), 0);
        // The copy holds the document as it is now; the document's own file is untouched.
        ASSERT_TRUE(fs::exists(folder / c.target));
        EXPECT_NE(Slurp(folder / c.target), Slurp(a));
    }
    // The copy is the document: reading it gives the three boxes. Replacing the modified
    // design asks first; No (its mnemonic, typed into the frame's prompt) does not save it.
    plat::test::KeyDown('N');
    plat::test::KeyUp('N');
    ASSERT_EQ(OpenDocumentFile(FileObject(folder / "copy.rur"), kStartNamedFile), 0);
    plat::MSG m;
    EXPECT_FALSE(plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_KEYLAST, plat::PM_REMOVE))
        << "the prompt took the answer";
    EXPECT_EQ(Boxes(), 3);
}

// Send's surroundings: the folder of temporary files and a stand-in mail command that writes
// each argument it gets on a line of record.txt, all in <folder>/mail; put back on exit.
class MailStandIn {
public:
    explicit MailStandIn(const fs::path& folder) : root_(folder / "mail")
    {
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "tmp");
        for (const char* name : {"PATH", "TMPDIR"}) {
            const char* v = std::getenv(name);
            kept_.push_back({name, v != nullptr ? std::optional<std::string>(v) : std::nullopt});
        }
        ::setenv("PATH", (root_ / "bin").c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        const fs::path command = root_ / "bin" / "xdg-email";
        std::ofstream(command) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                               << (root_ / "record.txt").string() << "'\n";
        fs::permissions(command, fs::perms::owner_all);
    }
    ~MailStandIn()
    {
        plat::test::WaitForMailPrograms();
        for (const auto& [name, value] : kept_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    void RemoveCommand() { fs::remove(root_ / "bin" / "xdg-email"); }
    fs::path Temp() const { return root_ / "tmp"; }
    // The arguments of the last run, once every run has ended; empty when it never ran.
    std::vector<std::string> Recorded() const
    {
        plat::test::WaitForMailPrograms();
        std::vector<std::string> lines;
        std::ifstream in(root_ / "record.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ForgetRecord() const { fs::remove(root_ / "record.txt"); }
    // What the folder of temporary files holds besides the mail's copies.
    std::set<std::string> Leftovers() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(Temp()))
            if (e.path().filename().string().rfind("yardowri-mail-", 0) != 0)
                out.insert(e.path().filename().string());
        return out;
    }

private:
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// What Send must leave as it was.
struct FrameState {
    std::string title;
    std::string file;
    int32_t untitled = 0;
    int32_t modified = 0;
    bool operator==(const FrameState&) const = default;
};
FrameState StateOf(V_DocWindow* frame)
{
    return {frame->Title(), frame->File()->GetFileName(), frame->IsUntitled(), frame->IsModified()};
}

TEST_F(DesignFrameTest, SendMailsAWrittenCopyUnderTheDocumentsNameAndLeavesItAsItWas)
{
    MailStandIn mail(folder);
    struct Case {
        const char* what;
        std::function<void()> make;
        int32_t boxes;
        const char* attachment;
    };
    const Case cases[] = {
        {"a new untitled document", [this] {
             ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
             AddBox(*Current()->Model(), 1);
             AddBox(*Current()->Model(), 2);
             Current()->Model()->SetModified(1);
         }, 2, "Untitled.WSB"},
        {"a document read from its file", [this] {
             (void)SavedDesign("GARDEN.RUR", 3);
             Current()->Model()->SetModified(1);
         }, 3, "GARDEN.RUR"},
        // As a read-only file opened leaves it: untitled under a name with an extension.
        {"an untitled name with an extension", [this] {
             ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
             AddBox(*Current()->Model(), 4);
             Current()->SetTitle("PLAN.RUR");
             Current()->MarkUntitled();
         }, 1, "PLAN.RUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        mail.ForgetRecord();
        g_alerts.clear();
        const FrameState before = StateOf(Current());
        EXPECT_EQ(Current()->SaveCommand(kSaveCommandSend), 0);
        const FrameState after = StateOf(Current());
        EXPECT_EQ(after.title, before.title);
        EXPECT_EQ(after.file, before.file);
        EXPECT_EQ(after.untitled, before.untitled);
        EXPECT_EQ(after.modified, before.modified);
        EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
        EXPECT_TRUE(mail.Leftovers().empty()) << "the temporary file stays: " << *mail.Leftovers().begin();
        const std::vector<std::string> args = mail.Recorded();
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], "--attach");
        const fs::path attached = args[1];
        EXPECT_EQ(attached.filename(), c.attachment);
        // The attachment is the document: it opens with its boxes.
        Current()->Model()->SetModified(0);
        ASSERT_EQ(OpenDocumentFile(FileObject(attached), kStartNamedFile), 0);
        EXPECT_STREQ(Current()->Title(), c.attachment);
        EXPECT_EQ(Boxes(), c.boxes);
    }
}

// The commands that write through a file object of their own leave an untitled document
// without a file, so that its Save still asks for a name.
TEST_F(DesignFrameTest, AnUntitledDocumentGetsNoFileFromACopyOrTheSiblingType)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    AddBox(*Current()->Model(), 1);
    Current()->Model()->SetModified(1);
    const FrameState before = StateOf(Current());
    for (const auto& [kind, target] : {std::pair{kSaveCommandCopy, "copy.rur"}, std::pair{kSaveCommandSibling, "other.amk"}}) {
        SCOPED_TRACE(target);
        g_chosen = (folder / target).string();
        EXPECT_EQ(Current()->SaveCommand(kind), 0);
        EXPECT_TRUE(fs::exists(folder / target));
        const FrameState after = StateOf(Current());
        EXPECT_EQ(after.title, before.title);
        EXPECT_EQ(after.file, before.file);
        EXPECT_EQ(after.untitled, 1);
        EXPECT_EQ(after.modified, 1);
    }
    g_chosen.clear();
    g_dialogs = 0;
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 1) << "Save asks for a name; the dialog is cancelled";
    EXPECT_EQ(g_dialogs, 1);
}

TEST_F(DesignFrameTest, SendWithoutMailATemporaryFileOrAWrittenDocumentMailsNothing)
{
    MailStandIn mail(folder);
    (void)SavedDesign("GARDEN.RUR", 1);
    Current()->Model()->SetModified(1);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t result;
        std::vector<std::string> alerts;
        bool mailed = false;
        bool leftover = false;
    };
    const Case cases[] = {
        {"no mail program", [&mail] { mail.RemoveCommand(); }, 0, {"Failed to load the MAPI DLL"}},
        {"no folder for the temporary file", [this] { ::setenv("TMPDIR", (folder / "missing").c_str(), 1); }, 1,
         {"Failed to create TMP file"}},
        // A folder name longer than a path may be: nothing to say, nothing done.
        {"a folder name too long", [] { ::setenv("TMPDIR", ("/" + std::string(300, 't')).c_str(), 1); }, 1, {}},
        // A write that fails: its error, and nothing mailed of a half-written file.
        {"a failing write", [] { plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpWrite); }, 1,
         {"Error in saving file \"GARDEN.RUR.\"\nNo space left on device."}},
        // Mailed, but the temporary file cannot go: the user is told.
        {"a temporary file that cannot be deleted",
         [] { plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpRemove); }, 0, {"Failed to delete TMP file"},
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailStandIn fresh(folder);  // the command back, the folder of temporary files its own
        mail.ForgetRecord();
        g_alerts.clear();
        c.arrange();
        const FrameState before = StateOf(Current());
        EXPECT_EQ(Current()->SaveCommand(kSaveCommandSend), c.result);
        plat::FileClearFault();
        EXPECT_EQ(g_alerts, c.alerts);
        EXPECT_TRUE(StateOf(Current()) == before) << "now " << Current()->Title();
        EXPECT_EQ(mail.Recorded().empty(), !c.mailed);
        if (c.leftover) {
            ASSERT_EQ(mail.Leftovers().size(), 1u);
            fs::remove(mail.Temp() / *mail.Leftovers().begin());
        }
        EXPECT_TRUE(mail.Leftovers().empty()) << "the temporary file stays: " << *mail.Leftovers().begin();
    }
}

TEST_F(DesignFrameTest, RevertAnswersByTheStateOfTheDocument)
{
    const fs::path a = SavedDesign("a.rur", 2);
    // Not modified: nothing to revert.
    EXPECT_EQ(Current()->OpenCommand(kOpenRevert), 1);
    EXPECT_EQ(Boxes(), 2);
    AddBox(*Current()->Model(), 7);
    Current()->Model()->SetModified(1);
    // Anything but Yes leaves the document as it is.
    g_discardAnswer = 0;
    EXPECT_EQ(Current()->OpenCommand(kOpenRevert), 0);
    EXPECT_EQ(Boxes(), 3);
    EXPECT_EQ(Current()->IsModified(), 1);
    // Yes reads the saved file into a new model.
    g_discardAnswer = 1;
    EXPECT_EQ(Current()->OpenCommand(kOpenRevert), 0);
    EXPECT_EQ(Boxes(), 2);
    EXPECT_EQ(Current()->IsModified(), 0);
    EXPECT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(g_discardAsked, (std::vector<std::string>{"a.rur", "a.rur"}));
    ASSERT_NE(Design(), nullptr);
    EXPECT_EQ(Design()->GetLayers()->Count(), 1);
    // A garden emptied of everything, its ground too, is still a modified saved garden:
    // Revert reads the file again.
    V_Object3D* root = Current()->Model()->GetRoot();
    while (root->ChildCount() > 0)
        root->Child(0)->Destroy();
    Current()->Model()->SetModified(1);
    ASSERT_EQ(Current()->IsEmpty(), 1);
    EXPECT_EQ(Current()->OpenCommand(kOpenRevert), 0);
    EXPECT_EQ(Boxes(), 2);
    EXPECT_EQ(Current()->IsModified(), 0);
    EXPECT_EQ(g_discardAsked.size(), 3u);
}

TEST_F(DesignFrameTest, AReadOnlyFileWarnsOnceAndLeavesTheDocumentUntitled)
{
    const fs::path a = SavedDesign("ro.rur", 2);
    ::chmod(a.c_str(), 0444);
    ::chmod(folder.c_str(), 0777);
    const std::string rw = (folder / "rw.rur").string();
    // Each step answers its own code, so a failure in the child names itself.
    const std::optional<int> code = RunWithoutWriteRights([&]() -> int {
        g_alerts.clear();
        if (OpenDocumentFile(FileObject(a), kStartNamedFile) != 0)
            return 1;
        if (g_alerts != std::vector<std::string>{"\"ro.rur\" is a read-only file, changes cannot be saved to it."})
            return 2;
        if (Boxes() != 2 || Current()->IsUntitled() != 1)
            return 3;
        // Saving asks for a new name; the new file is written without a warning...
        g_alerts.clear();
        Current()->Model()->SetModified(1);
        g_chosen = rw;
        if (Current()->SaveCommand(kSaveCommandSave) != 0 || Current()->IsUntitled() != 0 || !g_alerts.empty())
            return 4;
        // ...and is no read-only file to the next Save either.
        Current()->Model()->SetModified(1);
        if (Current()->SaveCommand(kSaveCommandSave) != 0 || !g_alerts.empty())
            return 5;
        return 0;
    });
    if (!code)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*code, 0);
}

TEST_F(DesignFrameTest, AFailedSaveKeepsThePreviousFileAndTheDocumentModified)
{
    const fs::path a = SavedDesign("a.rur", 2);
    const Bytes before = Slurp(a);
    AddBox(*Current()->Model(), 9);
    Current()->Model()->SetModified(1);
    // Writes fail, as on a full disk. The file stream gathers small writes, so a document
    // this small reaches the file in a single write: the first one fails.
    plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpWrite);
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 1);
    plat::FileClearFault();
    EXPECT_EQ(Slurp(a), before);
    EXPECT_EQ(Current()->IsModified(), 1);
    EXPECT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"Error in saving file \"a.rur.\"\nNo space left on device."}));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.rur"}));
}

// A failed save says why, in the system's words, under the usual message; and a design
// whose name is as long as the system allows is saved like any other, though the new
// version is written under a longer temporary name first.
TEST_F(DesignFrameTest, AFailedSaveSaysWhyAndTheLongestNamesSave)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    const std::string longest = std::string(static_cast<size_t>(limit) - 4, 'g') + ".rur";
    struct Case {
        const char* what;
        std::string name;
        std::function<void()> arrange;
        int32_t result;
        std::string reason;  // "" for a save that succeeds
    };
    const Case cases[] = {
        {"a full disk", "a.rur", [] { plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpWrite); }, 1,
         "No space left on device"},
        {"a refused new version", "a.rur",
         [] { plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpOpen, EACCES); }, 1, "Permission denied"},
        {"the folder gone", "b.rur", [this] { fs::remove_all(folder / "sub"); }, 1, "No such file or directory"},
        {"the longest name", longest, [] {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(folder / "sub");
        const fs::path saved = SavedDesign(c.name.c_str(), 1);
        const fs::path file = folder / "sub" / c.name;
        fs::rename(saved, file);
        ASSERT_EQ(OpenDocumentFile(FileObject(file), kStartNamedFile), 0);
        AddBox(*Current()->Model(), 5);
        Current()->Model()->SetModified(1);
        g_alerts.clear();
        c.arrange();
        EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), c.result);
        plat::FileClearFault();
        if (c.reason.empty()) {
            EXPECT_TRUE(g_alerts.empty()) << g_alerts[0];
            EXPECT_EQ(Current()->IsModified(), 0);
            ASSERT_EQ(OpenDocumentFile(FileObject(file), kStartNamedFile), 0);
            EXPECT_EQ(Boxes(), 2) << "the saved design holds the new box";
        } else {
            EXPECT_EQ(g_alerts, (std::vector<std::string>{"Error in saving file \"" + c.name + ".\"\n" + c.reason + "."}));
            EXPECT_EQ(Current()->IsModified(), 1);
            Current()->Model()->SetModified(0);  // the next case's new design asks nothing
        }
        fs::remove_all(folder / "sub");
    }
}

// A design opened through a link from another folder is saved into the linked file, which
// keeps its permissions and group, and the link stays a link; what a killed save left
// beside the file goes. A save whose new version cannot be made (the folder refuses it,
// as only a user without write rights meets for real) leaves the file byte-identical and
// says so once.
TEST_F(DesignFrameTest, ADesignOpenedThroughALinkIsSavedIntoTheLinkedFile)
{
    const fs::path made = SavedDesign("made.rur", 2);
    const fs::path realFolder = folder / "real";
    fs::create_directories(realFolder);
    const fs::path real = realFolder / "plot.rur";
    fs::rename(made, real);
    const gid_t group = ::geteuid() == 0 ? 1 : ::getegid();
    ASSERT_EQ(::chown(real.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const fs::path link = folder / "a.rur";
    fs::create_symlink(real, link);
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    std::ofstream(realFolder / ("plot.rur.~" + std::to_string(gone) + "-1")) << "left by a killed save";

    ASSERT_EQ(OpenDocumentFile(FileObject(link), kStartNamedFile), 0);
    EXPECT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(Boxes(), 2);
    const Bytes before = Slurp(real);
    AddBox(*Current()->Model(), 7);
    Current()->Model()->SetModified(1);
    g_alerts.clear();
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
    EXPECT_TRUE(g_alerts.empty());
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(Names(), (std::set<std::string>{"a.rur", "real"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(realFolder), fs::directory_iterator{}), 1)
        << "nothing but the design in its folder";
    const Bytes saved = Slurp(real);
    EXPECT_FALSE(saved == before);
    ASSERT_EQ(OpenDocumentFile(FileObject(real), kStartNamedFile), 0);
    EXPECT_EQ(Boxes(), 3) << "the linked file holds what was saved";

    ASSERT_EQ(OpenDocumentFile(FileObject(link), kStartNamedFile), 0);
    AddBox(*Current()->Model(), 8);
    Current()->Model()->SetModified(1);
    g_alerts.clear();
    plat::FileFailAt(1, plat::FileFault::Persistent, plat::kFileOpOpen, EACCES);
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 1);
    EXPECT_TRUE(plat::FileFaultHit());
    plat::FileClearFault();
    EXPECT_EQ(g_alerts, (std::vector<std::string>{"Error in saving file \"a.rur.\"\nPermission denied."}));
    EXPECT_TRUE(Slurp(real) == saved);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Current()->IsModified(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(realFolder), fs::directory_iterator{}), 1);
}

// File > Open from a design with content asks for the file while the design is still on
// the screen, and the design goes only for a file that holds a design: a cancelled dialog
// or a refused file leave it as it was, frame, title, world and modified flag.
TEST_F(DesignFrameTest, OpenAsksForTheFileBeforeTheDesignCloses)
{
    const fs::path a = SavedDesign("a.rur", 2);
    const fs::path notes = folder / "notes.txt";
    std::ofstream(notes) << "hello, garden";
    struct Seen {
        int32_t frames = 0;
        V_DocFrame* frame = nullptr;
    };
    static Seen seen;
    static std::string pick;
    struct Case {
        const char* what;
        std::string chosen;   // empty: Cancel
        int32_t code;
        int32_t answer;
        bool replaced;
        std::vector<std::string> alerts;
    } cases[] = {
        {"cancel", "", kStartOpenCommand, 1, false, {}},
        {"cancel from outside a menu", "", kOpenExternal, 0, false, {}},
        {"no design", notes.string(), kStartOpenCommand, 1, false,
         {"Cannot load \"" + notes.string() + ".\"\nNot a garden file."}},
        {"missing", (folder / "gone.rur").string(), kStartOpenCommand, 1, false,
         {"Cannot load \"" + (folder / "gone.rur").string() + ".\"\nNo such file or directory."}},
        {"a design", a.string(), kStartOpenCommand, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (gDocumentList->Count() > 0)
            Current()->Model()->SetModified(0);  // the last case's design goes without a prompt
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        AddBox(*Current()->Model(), 5);
        Current()->Model()->SetModified(1);
        V_DesignDocWindow* before = Current();
        const plat::HWND window = before->FrameWindow();
        g_alerts.clear();
        seen = Seen{};
        pick = c.chosen;
        gChooseDocumentFileHook = [](V_FileStream* f) -> int32_t {
            if (f->DialogKind() == kStartNamedFile)
                return 0;  // the chosen file, read without a second dialog
            seen.frames = gDocumentList->Count();
            seen.frame = gDocumentList->Item(0);
            if (pick.empty())
                return 1;
            (void)f->InitFromPath(pick);
            return 0;
        };
        // The save prompt of the design that closes: No.
        plat::test::KeyDown('N');
        plat::test::KeyUp('N');
        EXPECT_EQ(before->OpenCommand(c.code), c.answer);
        plat::MSG m;
        while (plat::PeekMessage(&m, nullptr, plat::WM_KEYFIRST, plat::WM_KEYLAST, plat::PM_REMOVE)) {
        }
        EXPECT_EQ(seen.frames, 1);
        EXPECT_EQ(seen.frame, before) << "the dialog came while the design was on the screen";
        EXPECT_EQ(g_alerts, c.alerts);
        ASSERT_EQ(gDocumentList->Count(), 1);
        EXPECT_EQ(Current()->FrameWindow(), window);
        EXPECT_EQ(gFrontFrameWindow, window);
        if (c.replaced) {
            EXPECT_STREQ(Current()->Title(), "a.rur");
            EXPECT_EQ(Current()->IsUntitled(), 0);
            EXPECT_EQ(Boxes(), 2);
            continue;
        }
        EXPECT_EQ(Current(), before);
        EXPECT_STREQ(Current()->Title(), "Untitled");
        EXPECT_EQ(Current()->IsModified(), 1);
        EXPECT_EQ(Boxes(), 1);
        char caption[128] = {};
        (void)plat::GetWindowText(window, caption, sizeof caption);
        EXPECT_STREQ(caption, "Yardora Plantwright - Untitled");
    }
}

// A saved garden with nothing in it (its ground deleted too) reads the chosen file into its
// own frame. A cancelled dialog read nothing: the garden keeps its file, and a later Save
// writes there without asking for a name.
TEST_F(DesignFrameTest, ACancelledOpenOverAnEmptyGardenKeepsItsFile)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_Object3D* root = Current()->Model()->GetRoot();
    while (root->ChildCount() > 0) {
        V_Object3D* child = root->Child(0);
        root->RemoveChild(child);
        child->Destroy();
    }
    Current()->Model()->SetModified(1);
    const fs::path e = folder / "e.rur";
    g_chosen = e.string();
    ASSERT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
    g_chosen.clear();
    V_DesignDocWindow* before = Current();
    ASSERT_EQ(before->IsEmpty(), 1);
    ASSERT_EQ(before->IsModified(), 0);
    g_dialogs = 0;
    EXPECT_EQ(before->OpenCommand(kStartOpenCommand), 1);
    EXPECT_EQ(g_dialogs, 1);
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_EQ(Current(), before);
    EXPECT_STREQ(Current()->Title(), "e.rur");
    EXPECT_EQ(Current()->IsUntitled(), 0);
    Current()->Model()->SetModified(1);
    EXPECT_EQ(Current()->SaveCommand(kSaveCommandSave), 0);
    EXPECT_EQ(g_dialogs, 1) << "Save asked for a name again";
    EXPECT_EQ(Names(), (std::set<std::string>{"e.rur"}));
}

// A design opened by File > Open is the same world as the same file named on the command
// line: no second sky over it, and the sky drawn the same way.
TEST_F(DesignFrameTest, OpenShowsTheGardenAsTheCommandLineDoes)
{
    const fs::path a = SavedDesign("a.rur", 2);
    struct Look {
        int32_t objects = -1;
        int32_t skyApplied = -1;
        bool skyFromWorld = false;
    };
    auto look = [] {
        Look l;
        l.objects = Current()->Model()->CountObjects(0);
        l.skyApplied = PlantListSkyAppliedFlag();
        V_Object3D* sky = PlantListGetSkyObject();
        l.skyFromWorld = sky != nullptr && sky->parent == Current()->Model()->GetRoot();
        return l;
    };
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    ASSERT_EQ(OpenDocumentFile(FileObject(a), kStartNamedFile), 0);
    const Look named = look();
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    g_chosen = a.string();
    ASSERT_EQ(Current()->OpenCommand(kStartOpenCommand), 0);
    ASSERT_STREQ(Current()->Title(), "a.rur");
    const Look opened = look();
    EXPECT_EQ(opened.objects, named.objects);
    EXPECT_EQ(opened.skyApplied, named.skyApplied);
    EXPECT_EQ(opened.skyFromWorld, named.skyFromWorld);
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

// A design that breaks while it is read says where: the byte at which reading stopped.
// The ground of a new garden is in its first layer, as an object drawn later would be in
// the current one: a ground in no layer is neither hidden nor locked with its layer.
TEST_F(DesignFrameTest, ANewGardensGroundIsInItsFirstLayer)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    auto* ground = dynamic_cast<V_GardenObject*>(PlantListGetGroundObject());
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(Design()->GetLayers(), nullptr);
    ASSERT_GT(Design()->GetLayers()->Count(), 0);
    EXPECT_EQ(ground->GetLayer(), LayerAt(Design()->GetLayers(), 0));
}

TEST_F(DesignFrameTest, ADamagedDesignSaysWhereItBroke)
{
    const fs::path a = SavedDesign("a.rur", 3);
    Bytes bytes = Slurp(a);
    // The world's chunk holds the objects; its first inner chunk's header claims more than
    // the world holds.
    size_t root = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t length = (size_t{bytes[at + 4]} << 24) | (size_t{bytes[at + 5]} << 16) |
                              (size_t{bytes[at + 6]} << 8) | bytes[at + 7];
        if (std::string(reinterpret_cast<const char*>(&bytes[at]), 4) == "ROOT") {
            root = at;
            break;
        }
        at += 8 + length + (length & 1);
    }
    ASSERT_GT(root, 0u);
    const size_t rootLength = (size_t{bytes[root + 4]} << 24) | (size_t{bytes[root + 5]} << 16) |
                              (size_t{bytes[root + 6]} << 8) | bytes[root + 7];
    ASSERT_GT(rootLength, 8u);
    for (size_t i = root + 12; i < root + 16; ++i)
        bytes[i] = 0x7F;
    const fs::path broken = folder / "broken.rur";
    std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    g_alerts.clear();
    (void)OpenDocumentFile(FileObject(broken), kStartNamedFile);
    ASSERT_EQ(g_alerts.size(), 1u);
    const std::string prefix = "Error in loading file \"broken.rur.\"\nDamaged at byte ";
    ASSERT_EQ(g_alerts[0].substr(0, prefix.size()), prefix) << g_alerts[0];
    const long at = std::stol(g_alerts[0].substr(prefix.size()));
    EXPECT_GE(at, static_cast<long>(root));
    EXPECT_LE(at, static_cast<long>(root + 8 + rootLength));
    EXPECT_EQ(Current()->IsUntitled(), 1);
    EXPECT_NE(PlantListGetGroundObject(), nullptr);
}

// Every opening of a menu updates the whole bar. The Window menu used to find the views'
// windows by asking the design for them, which makes a new hidden window per question:
// three per opening, and after a Save As rebuilt the bar the frame's own window list showed
// them as a second "Window" menu.
TEST_F(DesignFrameTest, OpeningTheMenusMakesNoWindowsAndTheBarKeepsOneWindowMenu)
{
    (void)SavedDesign("a.rur", 1);
    V_DesignDocWindow* frame = Current();
    MakeMenuTable();
    frame->RebuildMenuBar();
    const int32_t windows = frame->WindowCount();
    ASSERT_GE(windows, 2) << "the plan window and the Walk View";
    auto barTitles = [frame] {
        std::vector<std::string> out;
        plat::HMENU bar = plat::GetMenu(frame->FrameWindow());
        for (int32_t i = 0; bar != nullptr && i < plat::GetMenuItemCount(bar); ++i) {
            char text[64] = {};
            (void)plat::GetMenuString(bar, static_cast<uint32_t>(i), text, sizeof text, plat::MF_BYPOSITION);
            out.emplace_back(text);
        }
        return out;
    };
    const std::vector<std::string> expected = {"&File", "&Edit", "Wal&k", "&Design", "&Window", "&Help"};
    EXPECT_EQ(barTitles(), expected);
    for (int32_t i = 0; i < 3; ++i)
        frame->UpdateMenus();
    g_chosen = (folder / "c.rur").string();
    ASSERT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 0);
    frame->UpdateMenus();
    frame->RebuildMenuBar();
    EXPECT_EQ(frame->WindowCount(), windows);
    EXPECT_EQ(barTitles(), expected);
    DestroyMenuTable();
}

// A view window's caption as the window layer shows it.
std::string Caption(const V_Window* window)
{
    char text[128] = {};
    (void)plat::GetWindowText(window->GetHwnd(), text, sizeof text);
    return text;
}

// The document's name goes to the frame's caption only: a Save As used to hand it to every
// view, so the Walk View read "Walk c.rur" and a view rebuilt by LayoutFrame "Walk Walk View".
TEST_F(DesignFrameTest, ANewNameShowsInTheFrameAndEveryViewKeepsItsOwn)
{
    // The views' windows are real windows here, so their captions can be read back.
    plat::WNDCLASS wc;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = kWindowClassName;
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    (void)SavedDesign("a.rur", 1);
    V_DesignDocWindow* frame = Current();
    V_DesignDocument* design = Design();
    V_Controller* walk = design->FindView(kKindWalkWindow);
    V_Controller* plan = design->FindView(kKindDesignWindow);
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(plan, nullptr);
    auto expectOwnTitles = [&] {
        EXPECT_STREQ(walk->Title(), "Walk View");
        EXPECT_STREQ(plan->Title(), "Top View");
        EXPECT_EQ(Caption(walk->GetWindow(kKindWalkWindow)), "Walk View");
        EXPECT_EQ(Caption(design->FindViewWindow(kKindDesignWindow)), "Top View");
    };
    expectOwnTitles();

    g_chosen = (folder / "c.rur").string();
    ASSERT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 0);
    g_chosen.clear();
    char caption[128] = {};
    (void)plat::GetWindowText(frame->FrameWindow(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Yardora Plantwright - c.rur");
    EXPECT_STREQ(design->Title(), "c.rur");
    {
        SCOPED_TRACE("after Save As");
        expectOwnTitles();
    }
    // The Walk View's panes moved into a new window keep the window's name.
    (void)design->LayoutFrame(walk, 0);
    {
        SCOPED_TRACE("after LayoutFrame");
        expectOwnTitles();
    }
}

// A menu of the frame's bar by its title, or null.
template <class M>
M* BarMenu(V_DocWindow* frame, const char* title)
{
    V_MenuBarList* bar = frame->MenuBarList();
    for (int32_t i = 0; bar != nullptr && i < bar->Count(); ++i)
        if (std::string(bar->Item(i)->Title()) == title)
            return dynamic_cast<M*>(bar->Item(i));
    return nullptr;
}

// Walk > Record, a walk, then item 12 ("Stop"): the design's observer leaves record mode
// with its list and stands at the first recorded viewpoint again; the item reads "Rewind".
TEST_F(DesignFrameTest, RecordThenStopReturnsTheDesignsObserverToTheFirstViewpoint)
{
    (void)SavedDesign("a.rur", 1);
    auto* walk = BarMenu<V_WalkMenu>(Current(), "Walk");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->Document(), Design());
    V_SceneObserver* observer = Design()->GetObserver();
    ASSERT_NE(observer, nullptr);
    constexpr Fixed kOne = 0x10000;
    observer->SetPose(3 * kOne, 4 * kOne, 5 * kOne, 0, 0, 0);

    // One change a frame of the movie (a tenth of a second) apart, by a clock that moves
    // only when told: a recording keeps each.
    const ScopedFakeClock clock;
    walk->DoCommand(14, 0);
    EXPECT_EQ(walk->ViewpointMode(), kWalkRecording);
    const Fixed steps[3][2] = {{10 * kOne, 20 * kOne}, {30 * kOne, 40 * kOne}, {50 * kOne, 60 * kOne}};
    for (const auto& step : steps) {
        plat::test::AdvanceClock(100);
        const Fixed position[3] = {step[0], step[1], 5 * kOne};
        const Fixed angles[3] = {0, 0, 16 * kOne};
        Design()->MoveObserverEverywhere(position, angles);
    }
    ASSERT_EQ(observer->ViewpointCount(), 3);

    walk->DoCommand(12, 0);
    EXPECT_EQ(walk->ViewpointMode(), kWalkIdle);
    Fixed position[3] = {};
    Fixed angles[3] = {};
    Design()->GetObserverPose(position, angles);
    EXPECT_EQ(position[0], 10 * kOne);
    EXPECT_EQ(position[1], 20 * kOne);
    // No longer recording: a step now leaves the list as it is.
    const Fixed elsewhere[3] = {70 * kOne, 70 * kOne, 5 * kOne};
    Design()->MoveObserverEverywhere(elsewhere, angles);
    EXPECT_EQ(observer->ViewpointCount(), 3);
    walk->Update();
    EXPECT_STREQ(walk->ItemRecord(12)->text, "Rewind");
    EXPECT_EQ(walk->ItemRecord(14)->itemFlags & kMenuItemChecked, 0);
}

// Environment and Preferences open the preferences dialog through the frame's hook; until
// the dialog is installed they stay greyed and choosing them does nothing.
// Paste follows the clipboard's type word: the Design window takes only its own clips, and
// asking leaves the shared stream where its writer stands.
TEST_F(DesignFrameTest, PasteFollowsTheClipboardsTypeWord)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_DesignDocument* model = Design();
    ASSERT_NE(model, nullptr);
    model->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, DoubleToFixed(1.0), nullptr, kViewTop);
    plat::test::RunUntilIdle();
    V_Controller* plan = nullptr;
    for (int32_t i = 0; i < model->WindowCount(); ++i)
        if (dynamic_cast<V_EditWindow*>(model->WindowAt(i)) != nullptr)
            plan = model->WindowAt(i);
    ASSERT_NE(plan, nullptr);
    (void)model->ViewEvent(plan->GetWindow(plan->GetKind()), kViewActivated);
    ASSERT_EQ(model->GetActiveView(), plan);
    ASSERT_NE(gFrontCanPasteHook, nullptr);
    ASSERT_NE(gClipboardStream, nullptr);
    EXPECT_EQ(gFrontCanPasteHook(model), 0);
    const struct {
        const char (&type)[5];
        int32_t answer;
    } cases[] = {{"PRSM", 1}, {"FEAT", 0}, {"SLIC", 0}, {"PRSM", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(BeginClip(*gClipboardStream, FourCC(c.type)), 0);
        EXPECT_EQ(gFrontCanPasteHook(model), c.answer);
        EXPECT_EQ(gClipboardStream->Mode(), kStreamWriting);
        EXPECT_EQ(gClipboardStream->Position(), 4);
    }
    EXPECT_EQ(gFrontCanPasteHook(nullptr), 0);
}

// Object Properties is for one object: the Design menu's item follows the selection of
// the active view, greyed with none and with two.
TEST_F(DesignFrameTest, ObjectPropertiesNeedsExactlyOneSelectedObject)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_DesignDocument* model = Design();
    ASSERT_NE(model, nullptr);
    AddBox(*model, 0);
    AddBox(*model, 1);
    model->OpenView(plat::Rect{0x8000, 0x8000, 0x8000, 0x8000}, 0, 0, DoubleToFixed(1.0), nullptr, kViewTop);
    plat::test::RunUntilIdle();
    V_EditWindow* plan = nullptr;
    for (int32_t i = 0; i < model->WindowCount(); ++i)
        if (auto* e = dynamic_cast<V_EditWindow*>(model->WindowAt(i)); e != nullptr)
            plan = e;
    ASSERT_NE(plan, nullptr);
    (void)model->ViewEvent(plan->GetWindow(plan->GetKind()), kViewActivated);
    ASSERT_EQ(model->GetActiveView(), plan);
    ASSERT_NE(plan->editPane, nullptr);
    V_TypedArray<V_Object3D*>* selection = plan->editPane->selection;
    ASSERT_NE(selection, nullptr);
    auto* menu = NewObject<V_DesignMenu>();
    ASSERT_EQ(menu->Build(Current()), 0);
    menu->SetDocWindow(model);
    auto state = [menu] {
        menu->Update();
        return (menu->ItemRecord(13)->itemFlags & kMenuItemEnabled) != 0 ? 'E' : '-';
    };
    V_Object3D* world = model->GetRoot();
    ASSERT_GE(world->children->Count(), 3);
    const int32_t n = world->children->Count();
    std::string states;
    (void)selection->SetCount(0);
    states += state();
    ASSERT_GE(selection->AppendItem(world->children->Item(n - 1)), 0);
    states += state();
    ASSERT_GE(selection->AppendItem(world->children->Item(n - 2)), 0);
    states += state();
    EXPECT_EQ(states, "-E-");
    (void)selection->SetCount(0);
    menu->Destroy();
}

TEST_F(DesignFrameTest, PreferencesWaitForTheDialogsHook)
{
    (void)SavedDesign("a.rur", 1);
    V_DesignDocWindow* frame = Current();
    V_EditMenu* edit = FrameEditMenu(frame);
    ASSERT_NE(edit, nullptr);
    static std::vector<std::pair<V_DocWindow*, int32_t>> shown;
    shown.clear();
    auto states = [edit] {
        edit->Update();
        std::string out;
        for (int32_t n : {12, 13})
            out += (edit->ItemRecord(n)->itemFlags & kMenuItemEnabled) != 0 ? "E" : "-";
        return out;
    };
    ASSERT_EQ(gDocumentFrameHooks.showPreferences, nullptr);
    EXPECT_EQ(states(), "--");
    edit->DoCommand(12, 0);
    edit->DoCommand(13, 0);
    frame->ShowPreferences(0);

    gDocumentFrameHooks.showPreferences = [](V_DocWindow* f, int32_t environment) { shown.emplace_back(f, environment); };
    EXPECT_EQ(states(), "EE");
    EXPECT_TRUE(shown.empty());
    edit->DoCommand(12, 0);
    edit->DoCommand(13, 0);
    const std::vector<std::pair<V_DocWindow*, int32_t>> expected = {{frame, 1}, {frame, 0}};
    EXPECT_EQ(shown, expected);
}

// Open from a design with content closes it and opens in a new frame. A cancelled dialog
// leaves a new untitled design; the frame that showed the dialog used to destroy the frame
// window it had taken over, so the new design came up in another window and the program's
// front frame window changed although nothing was opened.
TEST_F(DesignFrameTest, ACancelledOpenKeepsTheFrameWindowInFront)
{
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    const plat::HWND window = Current()->FrameWindow();
    const plat::HWND client = Current()->MdiClientWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(gFrontFrameWindow, window);
    const plat::HWND foreground = plat::GetForegroundWindow();

    static plat::HWND shownIn;
    shownIn = nullptr;
    gChooseDocumentFileHook = [](V_FileStream*) -> int32_t {
        shownIn = gFrontFrameWindow;
        return 1;
    };
    (void)Current()->OpenCommand(kStartOpenCommand);
    EXPECT_EQ(shownIn, window) << "the dialog belongs to the same frame window";
    ASSERT_EQ(gDocumentList->Count(), 1);
    EXPECT_EQ(Current()->IsUntitled(), 1);
    EXPECT_EQ(Current()->FrameWindow(), window);
    EXPECT_EQ(Current()->MdiClientWindow(), client);
    EXPECT_EQ(gFrontFrameWindow, window);
    EXPECT_EQ(gFrontMdiClient, client);
    EXPECT_EQ(GetActiveDocFrame(), Current());
    EXPECT_EQ(plat::GetWindowLongPtr(window, 0), reinterpret_cast<intptr_t>(Current()));
    EXPECT_EQ(plat::GetForegroundWindow(), foreground);
    char caption[128] = {};
    (void)plat::GetWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Yardora Plantwright - Untitled");
    EXPECT_TRUE(g_alerts.empty());
}

// The sample garden's layout does not place the tools palette: it opens with the Walk View
// all the same, and its place is saved with the layout. Saved twice, and saved again after
// opening that save, the garden keeps the same bytes: the palette comes back where it was
// saved, and its place does not drift from one save to the next.
TEST_F(DesignFrameTest, TheSampleOpensWithItsToolsPaletteAndSavesTheSameBytesEveryTime)
{
    const fs::path sample = fs::path(YD_TEST_DATA_DIR) / ".." / ".." / "content" / "samples" / "garden.rur";
    const fs::path garden = folder / "garden.rur";
    fs::copy_file(sample, garden);
    ASSERT_EQ(OpenDocumentFile(FileObject(garden), kStartNamedFile), 0);
    ASSERT_NE(Design(), nullptr);
    ASSERT_NE(Design()->FindView(kKindWalkWindow), nullptr);
    V_Window* palette = Design()->FindViewWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr) << "no tools palette with the Walk View";
    EXPECT_NE(palette->IsVisible(), 0);

    auto saveAs = [this](const char* name) {
        g_chosen = (folder / name).string();
        EXPECT_EQ(Current()->SaveCommand(kSaveCommandSaveAs), 0);
        g_chosen.clear();
        return Slurp(folder / name);
    };
    const Bytes a = saveAs("a.rur");
    const V_TypedArray<V_Placement>* list = Design()->GetPreferences()->Windows()->placements;
    ASSERT_NE(list, nullptr);
    int32_t palettes = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        palettes += list->Item(i).code == 8 ? 1 : 0;
    EXPECT_EQ(palettes, 1) << "the palette's place is saved once";
    EXPECT_TRUE(saveAs("b.rur") == a);

    ASSERT_EQ(OpenDocumentFile(FileObject(folder / "a.rur"), kStartNamedFile), 0);
    EXPECT_STREQ(Current()->Title(), "a.rur");
    palette = Design()->FindViewWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr);
    EXPECT_NE(palette->IsVisible(), 0);
    const Bytes c = saveAs("c.rur");
    EXPECT_EQ(ChunksBesidesPreferences(c), ChunksBesidesPreferences(a));
    EXPECT_TRUE(c == a);
    EXPECT_TRUE(saveAs("d.rur") == a);
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(DesignFrameTest, DestroyingAFrameLetsItsEmbeddingLinksGo)
{
    const int32_t before = plat::test::LiveOleObjects();
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    V_DesignDocWindow* frame = Current();
    plat::IDataObject* running = nullptr;
    ASSERT_EQ(plat::CoCreateInstance(plat::CLSID_TransferObject, nullptr, plat::CLSCTX_INPROC_SERVER,
                                     plat::IID_IDataObject, reinterpret_cast<void**>(&running)),
              plat::S_OK);
    ASSERT_EQ(plat::CreateFileMoniker(u"/tmp/linked.rur", &frame->oleMoniker), plat::S_OK);
    ASSERT_EQ(plat::CreateOleAdviseHolder(&frame->oleAdviseHolder), plat::S_OK);
    ASSERT_EQ(plat::CreateDataAdviseHolder(&frame->dataAdviseHolder), plat::S_OK);
    running->AddRef();
    frame->oleDataObject = running;
    plat::IRunningObjectTable* table = nullptr;
    ASSERT_EQ(plat::GetRunningObjectTable(0, &table), plat::S_OK);
    ASSERT_EQ(table->Register(0, running, frame->oleMoniker, &frame->runningObjectCookie), plat::S_OK);
    plat::IMoniker* name = nullptr;
    ASSERT_EQ(plat::CreateFileMoniker(u"/tmp/linked.rur", &name), plat::S_OK);

    frame->Destroy();
    frame->Free();
    EXPECT_EQ(table->IsRunning(name), plat::S_FALSE);  // the registration went with the frame
    name->Release();
    table->Release();
    EXPECT_EQ(running->Release(), 0u);  // the frame's reference was given back
    EXPECT_EQ(plat::test::LiveOleObjects(), before);
}

}  // namespace

// A design opened while its frame window is hidden: each view it shows is not visible on
// the screen while the frame is hidden, and bringing it forward must not take that for a
// view not yet shown and show it again without end. Shown again, the frame has its views.
TEST_F(DesignFrameTest, ADesignOpensWhileItsFrameWindowIsHidden)
{
    plat::WNDCLASS wc;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = kWindowClassName;
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    const fs::path a = SavedDesign("a.rur", 2);
    const plat::HWND window = Current()->FrameWindow();
    ASSERT_NE(window, nullptr);
    plat::ShowWindow(window, plat::SW_HIDE);
    ASSERT_EQ(OpenDocumentFile(FileObject(a), kStartNamedFile), 0);
    ASSERT_STREQ(Current()->Title(), "a.rur");
    EXPECT_EQ(Boxes(), 2);
    ASSERT_NE(Current()->FrameWindow(), nullptr);
    plat::ShowWindow(Current()->FrameWindow(), plat::SW_SHOW);
    V_Window* active = GetActiveChildWindow(Current());
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active->IsVisible(), 0);
    EXPECT_TRUE(g_alerts.empty());
}

namespace {

int32_t g_recoveryAnswer = 0;
std::vector<std::string> g_recoveryAsked;

}  // namespace

// A session that ends without asking (a termination signal) keeps a changed garden in a
// recovery copy beside it and never writes the garden itself; an untitled garden's copy
// goes to the configuration folder; an unchanged garden leaves nothing. The frame then
// closes without the save prompt. The next start offers each copy: "Not Now" keeps it
// listed, "Open" opens it as a garden of its own and drops it from the list.
TEST_F(DesignFrameTest, ASessionEndedWithoutAskingKeepsChangesInRecoveryCopies)
{
    // One document at a time: each ends its session in turn.
    auto endSession = [] {
        (void)plat::SendMessage(Current()->FrameWindow(), plat::WM_ENDSESSION, 1, plat::ENDSESSION_CRITICAL);
        EXPECT_EQ(gSessionEnding, 1);
        EXPECT_EQ(Current()->ConfirmClose(), 1) << "nothing is asked";
        gSessionEnding = 0;
        Current()->Model()->SetModified(0);
    };
    const fs::path a = SavedDesign("a.rur", 1);
    const Bytes saved = Slurp(a);
    AddBox(*Current()->Model(), 5);
    Current()->Model()->SetModified(1);
    endSession();
    EXPECT_TRUE(Slurp(a) == saved) << "the garden's own file is never written";
    const fs::path beside = folder / "a (recovered).rur";
    ASSERT_TRUE(fs::exists(beside));

    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    AddBox(*Current()->Model(), 1);
    AddBox(*Current()->Model(), 2);
    Current()->Model()->SetModified(1);
    endSession();
    const fs::path recovered = folder / "config" / "yardowri" / "Recovered";
    ASSERT_TRUE(fs::is_directory(recovered));
    ASSERT_EQ(std::distance(fs::directory_iterator(recovered), fs::directory_iterator{}), 1);
    const fs::path untitledCopy = fs::directory_iterator(recovered)->path();

    (void)SavedDesign("b.rur", 1);
    endSession();
    EXPECT_FALSE(fs::exists(folder / "b (recovered).rur"));
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), beside.string());
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy2", ""), untitledCopy.string());
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy3", ""), "");

    // The next start.
    g_recoveryAsked.clear();
    gAskRecoveryHook = [](const char* m) {
        g_recoveryAsked.emplace_back(m);
        return g_recoveryAnswer;
    };
    g_recoveryAnswer = 0;
    OfferRecoveryCopies();
    ASSERT_EQ(g_recoveryAsked.size(), 2u);
    EXPECT_NE(g_recoveryAsked[0].find("\"a.rur\""), std::string::npos) << g_recoveryAsked[0];
    EXPECT_NE(g_recoveryAsked[0].find(beside.string()), std::string::npos) << g_recoveryAsked[0];
    EXPECT_STREQ(Current()->Title(), "b.rur");
    g_recoveryAnswer = 1;
    OfferRecoveryCopies();
    EXPECT_EQ(g_recoveryAsked.size(), 4u);
    EXPECT_STREQ(Current()->Title(), untitledCopy.filename().c_str());
    EXPECT_EQ(Boxes(), 2);
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), "");
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy2", ""), "");
    OfferRecoveryCopies();
    EXPECT_EQ(g_recoveryAsked.size(), 4u) << "an opened copy is not offered again";
    gAskRecoveryHook = nullptr;
}

// An untitled garden's copy, where the configuration folder takes no folder for copies (a
// file stands in its place, as a read-only home would refuse one), goes to the temporary
// folder and is listed there, not lost with a message that nothing could be kept.
TEST_F(DesignFrameTest, AnUntitledGardensCopyGoesToTheTemporaryFolderWhenTheConfigurationFolderTakesNone)
{
    const fs::path blocked = folder / "config" / "yardowri" / "Recovered";
    fs::create_directories(blocked.parent_path());
    std::ofstream(blocked) << "not a folder";
    const fs::path temp = folder / "tmp";
    fs::create_directories(temp);
    {
        const ScopedEnv tmpdir("TMPDIR", temp.c_str());
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        AddBox(*Current()->Model(), 3);
        Current()->Model()->SetModified(1);
        (void)plat::SendMessage(Current()->FrameWindow(), plat::WM_ENDSESSION, 1, plat::ENDSESSION_CRITICAL);
        EXPECT_EQ(Current()->ConfirmClose(), 1) << "nothing is asked";
        gSessionEnding = 0;
        Current()->Model()->SetModified(0);
    }

    const fs::path recovered = temp / "yardowri-Recovered";
    ASSERT_TRUE(fs::is_directory(recovered));
    ASSERT_EQ(std::distance(fs::directory_iterator(recovered), fs::directory_iterator{}), 1);
    const fs::path copy = fs::directory_iterator(recovered)->path();
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), copy.string());
    ASSERT_EQ(OpenDocumentFile(FileObject(copy), kStartNamedFile), 0);
    EXPECT_EQ(Boxes(), 1) << "the copy holds the untitled garden's box";
}

// The question at the next start, answered with the keys as a user answers it: Escape is
// "Not Now" and keeps the copy listed; Return takes "Open", the button drawn as the
// default, and opens the copy. The caption names the garden the copy keeps, not the
// untitled document open meanwhile. The garden was opened by a name relative to the
// working folder: its copy is listed from the root, and a start in another folder finds it.
TEST_F(DesignFrameTest, ReturnOnTheRecoveryQuestionOpensTheCopyNamedInItsCaption)
{
    (void)SavedDesign("a.rur", 2);
    const fs::path startedIn = fs::current_path();
    fs::current_path(folder);
    ASSERT_EQ(OpenDocumentFile(FileObject("a.rur"), kStartNamedFile), 0);
    AddBox(*Current()->Model(), 7);
    Current()->Model()->SetModified(1);
    (void)plat::SendMessage(Current()->FrameWindow(), plat::WM_ENDSESSION, 1, plat::ENDSESSION_CRITICAL);
    gSessionEnding = 0;
    Current()->Model()->SetModified(0);
    fs::current_path(startedIn);
    const fs::path copy = folder / "a (recovered).rur";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), copy.string());

    // The next start, in an untitled garden.
    ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
    const std::string untitled = Current()->Title();
    ASSERT_TRUE(export_steps::StartDriver());
    struct Seen {
        std::string caption;
        int32_t asked = 0;
    };
    static Seen seen;
    seen = Seen{};
    // Once the question is in front (a loop may turn before it shows): its caption is read
    // and the key pressed.
    static std::function<void(int32_t)> answer;
    answer = [](int32_t key) {
        char name[64] = {};
        const plat::HWND front = plat::GetActiveWindow();
        if (front == nullptr || plat::GetClassName(front, name, sizeof name) == 0 ||
            std::string(name) != kWindoidClassName) {
            export_steps::Then([key] { answer(key); });
            return;
        }
        char caption[256] = {};
        plat::GetWindowText(front, caption, sizeof caption);
        seen.caption = caption;
        ++seen.asked;
        plat::test::KeyDown(key);
        plat::test::KeyUp(key);
    };
    export_steps::Then([] { answer(plat::VK_ESCAPE); });
    OfferRecoveryCopies();
    EXPECT_EQ(seen.asked, 1);
    EXPECT_EQ(seen.caption, "a.rur");
    EXPECT_EQ(Current()->Title(), untitled) << "Not Now opened the copy";
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), copy.string());

    export_steps::Then([] { answer(plat::VK_RETURN); });
    OfferRecoveryCopies();
    EXPECT_EQ(seen.asked, 2);
    EXPECT_STREQ(Current()->Title(), "a (recovered).rur") << "Return did not open the copy";
    EXPECT_EQ(Boxes(), 3);
    EXPECT_EQ(plat::GetProfileString(kRecoverySection, "Copy1", ""), "");
    export_steps::StopDriver();
}
