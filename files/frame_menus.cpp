// The frame menus: their items, enable and tick rules, and commands.
#include "files/frame_menus.h"

#include <cstring>
#include <vector>

#include "catalogue/plant_report.h"
#include "document/app_documents.h"
#include "document/controller.h"
#include "document/doc_window.h"
#include "document/edit_window.h"
#include "document/document_hooks.h"
#include "document/scene_document.h"
#include "editors/editors_hooks.h"
#include "editors/surface_window.h"
#include "files/export_command.h"
#include "files/ole_transfer.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/undo.h"
#include "document/walk_window.h"
#include "document/window_menu.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/message_loop.h"
#include "framework/print_port.h"
#include "framework/splash.h"
#include "plat/help.h"
#include "views/scene_observer.h"

// Builds the pull-down menus of the document frames, decides which items are enabled or ticked,
// and carries out the chosen ones. A Build function gives a table of rows to BuildItems, which
// appends them and remembers the command at every position; Update then combines the kind of front
// pane and the hooks' answers with the ready marks, and DoCommand calls the frame, posts a
// four-letter code or changes the preferences and broadcasts that. Positions count from 1 with
// separators included, and Update and DoCommand use them as plain numbers, so moving a row means
// changing those too. InstallFrameMenuHooks connects the menus to documents and frames, and a
// document must be bound with SetDocWindow before the rules that need one can hold.
int32_t gFrameCommandReady[kFrameCommandCount] = {};
// The rules put their questions about the front pane through these pointers. They are null until
// InstallFrameMenuHooks runs, and a null one counts as the answer 0.
int32_t (*gFrontHasSelectionHook)(V_Controller*) = nullptr;
int32_t (*gFrontCanPasteHook)(V_Controller*) = nullptr;
int32_t (*gFrontObjectQueryHook)(V_Controller*) = nullptr;
V_SceneObserver* (*gDocumentObserverHook)(V_Controller*) = nullptr;

// Rebuilds the table from nothing, so marks changed by other code are lost. A command in neither
// list below stays 0, and EnableByRule then keeps its item greyed whatever the menu's own rule
// says.
void ResetFrameCommandReady()
{
    std::memset(gFrameCommandReady, 0, sizeof gFrameCommandReady);
    // What this build carries out: the file commands and Send, Print and Print Setup, undo, the About
    // box, the exports, the walk commands, Snap to Grid, and Environment and Preferences (which
    // also wait for the preferences dialog's hook, gDocumentFrameHooks.showPreferences), Select
    // All and Unselect All, Group, Ungroup, Lock Selected and Unlock All, Object Properties, the
    // plant report, Edit Ground, the Surface Editor's Arrange, and the help.
    for (FrameCommand c : {FrameCommand::About, FrameCommand::HelpContents, FrameCommand::HelpSearch,
                           FrameCommand::HelpOnHelp, FrameCommand::ExportBmp, FrameCommand::ExportJpeg,
                           FrameCommand::ExportVideo, FrameCommand::ExportAnimator, FrameCommand::New,
                           FrameCommand::Open, FrameCommand::Save,
                           FrameCommand::SaveAs, FrameCommand::Revert, FrameCommand::PrintSetup, FrameCommand::Print,
                           FrameCommand::Send, FrameCommand::Exit, FrameCommand::Undo,
                           FrameCommand::Environment, FrameCommand::Preferences, FrameCommand::HomeObserver,
                           FrameCommand::LevelObserver, FrameCommand::Lens, FrameCommand::Rendering,
                           FrameCommand::StopRewind, FrameCommand::Play, FrameCommand::Record,
                           FrameCommand::SnapToGrid, FrameCommand::SelectAll, FrameCommand::UnselectAll,
                           FrameCommand::Group, FrameCommand::Ungroup, FrameCommand::LockSelected,
                           FrameCommand::UnlockAll, FrameCommand::ObjectProperties, FrameCommand::PrintReport,
                           FrameCommand::EditGround, FrameCommand::Arrange, FrameCommand::ArrangeOrder})
        gFrameCommandReady[static_cast<int32_t>(c)] = 1;
    // The Design pane's clipboard commands, and OLE Copy (which has its own rule besides).
    for (FrameCommand c : {FrameCommand::Cut, FrameCommand::Copy, FrameCommand::Paste, FrameCommand::Delete,
                           FrameCommand::Duplicate, FrameCommand::OleCopy})
        gFrameCommandReady[static_cast<int32_t>(c)] = 1;
}

namespace {

// The constructor of this one object fills the table during static initialisation, before main.
// The table is zeroed before that and stands earlier in the same file, so the write cannot be
// overwritten by the table's own initialisation.
struct ReadyAtStart {
    ReadyAtStart() { ResetFrameCommandReady(); }
} gReadyAtStart;

// The key number sits above the low byte (20 << 8 is 5120), which keeps it apart from the plain
// character keys such as 'N'. The File menu combines it with kKeyAlt for Exit.
constexpr int32_t kF4 = 20 << 8;

// The parameter is a reference to an array of exactly five characters, four letters and the
// terminator, so a code of any other length does not compile.
void PostCode(const char (&code)[5]) { (void)PostAppNotification(static_cast<int32_t>(FourCC(code))); }

// The document's broadcast to its windows.
void Broadcast(V_Controller* document, int32_t type, int32_t code)
{
    // A menu may have no document bound, so the test is made here once and the callers can
    // broadcast without their own.
    if (document != nullptr)
        document->Notify(document, type, code, 0);
}

V_Preferences* PreferencesOf(V_Controller* document)
{
    return document != nullptr ? document->GetPreferences() : nullptr;
}

int32_t Ask(int32_t (*hook)(V_Controller*), V_Controller* document)
{
    // A missing hook and a missing document both answer 0, which the rules read as "no" and grey
    // the item.
    return hook != nullptr && document != nullptr ? hook(document) : 0;
}

V_SceneObserver* ObserverOf(V_Controller* document)
{
    // Null has two causes here, no document or no hook installed, besides whatever the hook itself
    // answers. Callers must test the result before using it.
    return document != nullptr && gDocumentObserverHook != nullptr ? gDocumentObserverHook(document) : nullptr;
}

// The preferences dialog is not part of the frames: until its hook is there, Environment
// and Preferences stay greyed and V_DesignDocWindow::ShowPreferences does nothing.
bool PreferencesDialogThere() { return gDocumentFrameHooks.showPreferences != nullptr; }

// OLE Copy copies the main frame's design for another program: it needs the embedding
// services, a main frame that is a document frame of its own (not the application frame,
// not embedded in a container) and the 3-D library in its side panel.
bool OleCopyPossible()
{
    // The cheapest condition comes first. The casts below accept a null main frame and give null
    // for it, so no separate test is needed.
    if (gOleAvailable == 0)
        return false;
    V_DocFrame* main = GetMainDocFrame();
    const auto* frame = dynamic_cast<const V_DocWindow*>(main);
    if (frame == nullptr || main == gApplicationFrame || frame->SidePanelFlag() != 1)
        return false;
    const auto* design = dynamic_cast<const V_DesignDocWindow*>(frame);
    // Only a design window can be embedded, so a frame of another class that got this far passes
    // without being asked.
    return design == nullptr || design->IsEmbedded() == 0;
}

}  // namespace

// ---- The common part ---------------------------------------------------------------------

int32_t V_FrameMenu::BuildItems(const char* title, V_Object* owner, const ItemSpec* items, int32_t count)
{
    // InitMenu comes before everything else, and a result other than 0 ends the build with nothing
    // appended. The same holds for a failed append further down: the menu is then left half
    // filled, and whoever made it has to destroy it.
    const int32_t result = InitMenu(title, owner);
    if (result != 0)
        return result;
    // By default the title is reached by its first letter. A menu that needs another letter sets
    // it again after this function returns, as the Walk menu does.
    SetTitleMnemonicIndex(0);
    SetTitleMnemonicKey(title[0]);
    SetItemMnemonicsEnabled(1);
    for (int32_t i = 0; i < count; ++i) {
        const ItemSpec& item = items[i];
        // Menu positions count from 1 and the arrays from 0, so row 0 is position 1 and its
        // command goes into commands[0].
        const int32_t n = i + 1;
        const int32_t added = item.text != nullptr ? Append(item.text) : AppendSeparator();
        if (added < 0)
            return added;
        // The command array has a fixed size. A position past its end is still appended but has no
        // command recorded, and CommandAt answers None for it. Separators record their None as
        // well, which keeps array and positions in step.
        if (n <= static_cast<int32_t>(std::size(commands)))
            commands[n - 1] = item.command;
        if (item.text == nullptr)
            continue;
        if (item.key != 0)
            SetItemKey(n, item.key);
        // The search is case-sensitive and takes the first match: 'a' in "Save As..." gives index
        // 1, the a of Save, not the A of As. A letter that the text does not contain falls back to
        // index 0.
        const char* at = std::strchr(item.text, item.letter);
        SetItemMnemonicIndex(n, at != nullptr ? static_cast<int32_t>(at - item.text) : 0);
        SetItemMnemonicKey(n, item.letter);
    }
    return 0;
}

// Takes over a submenu that has already been through its Build, with that result in `built`. On
// failure the submenu is destroyed here, because nothing else holds it yet; on success it is hung
// at position n and remembered, so that SetDocWindow can reach it.
int32_t V_FrameMenu::HangBuiltSubmenu(int32_t n, V_FrameMenu* made, int32_t built)
{
    if (made == nullptr)
        return kArrayOutOfMemory;
    if (built != 0) {
        made->Destroy();
        return built;
    }
    SetItemSubmenu(n, made);
    submenu = made;
    return 0;
}

void V_FrameMenu::SetDocWindow(V_Controller* newDocument)
{
    // The pointer is only stored, so it has to be set again when the frame changes its document.
    // The call goes on to the submenu, which must therefore be hung before the binding or it keeps
    // no document.
    document = newDocument;
    if (submenu != nullptr)
        submenu->SetDocWindow(newDocument);
}

// The cast is unchecked, so an owner of any other type would be undefined behaviour. A null owner
// stays null, which callers must test for.
V_DocFrame* V_FrameMenu::Frame() const
{
    // Every frame menu is owned by a document frame (or by nothing in tests).
    return static_cast<V_DocFrame*>(OwnerWindow());
}

FrameCommand V_FrameMenu::CommandAt(int32_t n) const
{
    // Numbers outside the array, 0 and negatives included, answer None, so a caller can pass on
    // whatever item number it was given.
    return n >= 1 && n <= static_cast<int32_t>(std::size(commands)) ? commands[n - 1] : FrameCommand::None;
}

int32_t V_FrameMenu::FrontKind() const
{
    // No document answers kFrontNone, while a document without the hook answers plain 0. The rules
    // compare the result with the kFront constants.
    if (document == nullptr)
        return kFrontNone;
    return gActiveViewKindHook != nullptr ? gActiveViewKindHook(document) : 0;
}

void V_FrameMenu::EnableByRule(int32_t n, bool rule)
{
    // Both conditions must hold: the menu's rule for the present state and a command marked ready.
    // Passing true as the rule leaves the decision to the ready mark alone.
    EnableItem(n, rule && IsFrameCommandReady(CommandAt(n)) ? 1 : 0);
}

// ---- Help ----------------------------------------------------------------------------------

int32_t V_HelpMenu::Build(V_Object* ownerFrame)
{
    static constexpr ItemSpec items[] = {
        {"Contents", 0, 'C', FrameCommand::HelpContents},
        {"Search for Help On...", 0, 'S', FrameCommand::HelpSearch},
        {"How to Use Help", 0, 'H', FrameCommand::HelpOnHelp},
        {nullptr, 0, 0, FrameCommand::None},
        {"About Yardora Plantwright...", 0, 'A', FrameCommand::About},
    };
    const int32_t result = BuildItems("Help", ownerFrame, items, 5);
    if (result != 0)
        return result;
    SetOrder(6);
    SetContinuation(kMenuContinuesUnhandled);
    return 0;
}

void V_HelpMenu::Update()
{
    // The help commands need the frame's window to own the help.
    const bool window = Frame() != nullptr && Frame()->FrameWindow() != nullptr;
    // Position 4 is the separator, so the three help topics and About are set apart.
    for (int32_t n : {1, 2, 3})
        EnableByRule(n, window);
    EnableByRule(5, true);
}

void V_HelpMenu::DoCommand(int32_t itemNumber, int32_t flags)
{
    // A number that is not one of this menu's five positions is handed to the default handling;
    // the other menus here simply ignore numbers they do not know.
    if (itemNumber < 1 || itemNumber > 5) {
        DefaultCommand(itemNumber);
        return;
    }
    (void)flags;
    plat::HWND window = Frame() != nullptr ? Frame()->FrameWindow() : nullptr;
    // The window and the ready mark are tested again here, so a command that arrives while its
    // item should be grey does nothing.
    if (window == nullptr || !IsFrameCommandReady(CommandAt(itemNumber)))
        return;
    // The string lives until the function returns, which keeps the pointer from c_str valid during
    // the calls below.
    const std::string helpFile = HelpFilePath();
    switch (CommandAt(itemNumber)) {
    case FrameCommand::HelpContents:
        (void)plat::WinHelp(window, helpFile.c_str(), plat::HELP_CONTENTS, 0);
        return;
    case FrameCommand::HelpSearch:
        (void)plat::WinHelp(window, helpFile.c_str(), plat::HELP_PARTIALKEY, reinterpret_cast<uintptr_t>(""));
        return;
    case FrameCommand::HelpOnHelp:
        (void)plat::WinHelp(window, nullptr, plat::HELP_HELPONHELP, 0);
        return;
    case FrameCommand::About:
        ShowAnimatedSplash(1);
        return;
    default:
        return;
    }
}

// ---- Export ----------------------------------------------------------------------------------

int32_t V_ExportMenu::Build(V_Object* ownerFrame)
{
    static constexpr ItemSpec items[] = {
        {"BMP...", 0, 'B', FrameCommand::ExportBmp},
        {"JPEG...", 0, 'J', FrameCommand::ExportJpeg},
        {nullptr, 0, 0, FrameCommand::None},
        {"Video for Windows...", 0, 'V', FrameCommand::ExportVideo},
        {"Animator Pro...", 0, 'A', FrameCommand::ExportAnimator},
    };
    return BuildItems("Export", ownerFrame, items, 5);
}

void V_ExportMenu::Update()
{
    const V_SceneObserver* observer = ObserverOf(document);
    EnableByRule(1, true);
    EnableByRule(2, true);
    // The two movie exports play recorded viewpoints, so they need an observer with at least one;
    // no observer counts as none recorded. The still pictures above have no such condition.
    const bool recorded = observer != nullptr && observer->ViewpointCount() > 0;
    EnableByRule(4, recorded);
    EnableByRule(5, recorded);
}

// Works from the command instead of a menu position, so it can be called without a menu. It
// repeats the ready test itself, and a command that is no export falls through the switch without
// effect.
void RunExportMenuCommand(V_DocFrame* frame, FrameCommand command)
{
    if (frame == nullptr || command == FrameCommand::None || !IsFrameCommandReady(command))
        return;
    switch (command) {
    case FrameCommand::ExportBmp: (void)ExportCommand(frame, 1, kExportBmp); break;
    case FrameCommand::ExportJpeg: (void)ExportCommand(frame, 1, kExportJpeg); break;
    case FrameCommand::ExportVideo: (void)ExportCommand(frame, 1, kExportAvi); break;
    case FrameCommand::ExportAnimator: (void)ExportCommand(frame, 1, kExportFlc); break;
    default: break;
    }
}

void V_ExportMenu::DoCommand(int32_t itemNumber, int32_t) { RunExportMenuCommand(Frame(), CommandAt(itemNumber)); }

// ---- File ------------------------------------------------------------------------------------

int32_t V_FileMenu::Build(V_Object* ownerFrame)
{
    const ItemSpec head[] = {
        {"New", 'N', 'N', FrameCommand::New},
        {"Open...", 'O', 'O', FrameCommand::Open},
        {nullptr, 0, 0, FrameCommand::None},
        {"Save", 'S', 'S', FrameCommand::Save},
        {"Save As...", 0, 'a', FrameCommand::SaveAs},
        {"Revert to Saved", 0, 'R', FrameCommand::Revert},
        {nullptr, 0, 0, FrameCommand::None},
        {"Print Report...", 0, 'i', FrameCommand::PrintReport},
        {nullptr, 0, 0, FrameCommand::None},
        {"Print Setup...", 0, 't', FrameCommand::PrintSetup},
        {"Print...", 'P', 'P', FrameCommand::Print},
        {nullptr, 0, 0, FrameCommand::None},
        {"Export", 0, 'E', FrameCommand::None},
        {nullptr, 0, 0, FrameCommand::None},
        {"Send...", 0, 'd', FrameCommand::Send},
        {nullptr, 0, 0, FrameCommand::None},
        {"Exit", kKeyAlt | kF4, 'x', FrameCommand::Exit},
    };
    // Without mail "Send..." and one separator go: fifteen positions, a separator still
    // between Export and "Exit".
    ItemSpec items[17];
    int32_t count = 0;
    // Entries 14 and 15 of the head table are "Send..." and the separator after it. Dropping them
    // moves Exit from position 17 to 15, but Export stays at 13, which the submenu below and the
    // last line of Update both depend on.
    for (int32_t i = 0; i < 17; ++i)
        if (gMailAvailable != 0 || i < 14 || i > 15)
            items[count++] = head[i];
    const int32_t result = BuildItems("File", ownerFrame, items, count);
    if (result != 0)
        return result;
    SetOrder(0);
    return HangSubmenu<V_ExportMenu>(13, ownerFrame);
}

namespace {

// A library frame that is no design's side panel: its file is saved as it is edited, and
// it has no garden to export.
bool IsLibraryOfItsOwn(V_DocFrame* frame)
{
    // The cast also turns a null frame into null, so frame->Host() below is reached only with a
    // real frame. A library hosted by another library counts as its own; one hosted by any other
    // window does not.
    const auto* window = dynamic_cast<const V_DocWindow*>(frame);
    if (window == nullptr || window->GetWindowClass() != kLibraryWindowClass)
        return false;
    const auto* host = dynamic_cast<const V_DocWindow*>(frame->Host());
    return host == nullptr || host->GetWindowClass() == kLibraryWindowClass;
}

}  // namespace

void V_FileMenu::Update()
{
    const int32_t kind = FrontKind();
    const bool ownLibrary = IsLibraryOfItsOwn(Frame());
    // Two flags cover most of the rules. A library of its own has none false and saving false, so
    // Print Setup stays available while Save is greyed. A report in front gives the same pair: it
    // can be printed but not saved. A gallery in front of a design frame sets none, and both
    // groups go grey.
    const bool none = !ownLibrary && (kind == kFrontGallery || kind == kFrontNone || kind == kFrontLibrary);
    const bool saving = !ownLibrary && !none && kind != kFrontReport;
    const V_DocFrame* frame = Frame();
    V_DocFrame* mutableFrame = Frame();
    // The rules go by command and not by position, because the positions after Export differ with
    // and without mail.
    for (int32_t n = 1; n <= ItemCount(); ++n) {
        switch (CommandAt(n)) {
        case FrameCommand::New:
        case FrameCommand::Open:
        case FrameCommand::Exit:
            EnableByRule(n, true);
            break;
        case FrameCommand::Save:
        case FrameCommand::SaveAs:
            EnableByRule(n, saving);
            break;
        case FrameCommand::Revert:
            // Revert depends only on unsaved changes, not on which pane is in front.
            EnableByRule(n, mutableFrame != nullptr && mutableFrame->IsModified() != 0);
            break;
        case FrameCommand::PrintReport:
        case FrameCommand::PrintSetup:
        case FrameCommand::Send:
            EnableByRule(n, !none);
            break;
        case FrameCommand::Print: {
            const V_PrintPort* port = frame != nullptr ? frame->PrintPort() : nullptr;
            // Printing needs a port with an installed printer, whereas Print Setup above does not
            // ask for one.
            EnableByRule(n, !none && port != nullptr && port->PrinterInstalled() != 0);
            break;
        }
        default:
            break;
        }
    }
    // Export: a submenu, enabled with the Save rule while any of its exports exists.
    const bool anyExport = IsFrameCommandReady(FrameCommand::ExportBmp) || IsFrameCommandReady(FrameCommand::ExportJpeg) ||
                           IsFrameCommandReady(FrameCommand::ExportVideo) ||
                           IsFrameCommandReady(FrameCommand::ExportAnimator);
    // The Export row has no command of its own (its table entry is None), so EnableByRule cannot
    // decide for it and the item is set directly.
    EnableItem(13, saving && anyExport ? 1 : 0);
}

void V_FileMenu::DoCommand(int32_t itemNumber, int32_t flags)
{
    V_DocFrame* frame = Frame();
    const FrameCommand command = CommandAt(itemNumber);
    // This also stops separators and the Export row, whose command is None, and anything chosen
    // while its command is not ready.
    if (frame == nullptr || command == FrameCommand::None || !IsFrameCommandReady(command))
        return;
    (void)flags;
    switch (command) {
    case FrameCommand::New:
        frame->NewDocumentFromMenu();
        return;
    case FrameCommand::Open:
        (void)frame->OpenCommand(kStartOpenCommand);
        return;
    case FrameCommand::Save:
        (void)frame->Save(1);
        return;
    case FrameCommand::SaveAs:
        (void)frame->Save(2);
        return;
    case FrameCommand::Revert:
        // An untitled document has no file to go back to, so reverting means starting a new one.
        if (frame->IsUntitled() != 0) {
            frame->NewDocumentFromMenu();
            return;
        }
        // Reading the file again: code 5 of the frame's open. A failed read (1) leaves a
        // document that is neither the file nor the edits; the frame goes.
        if (frame->OpenCommand(5) == 1)
            frame->CloseAndDelete();
        // The frame may be gone after CloseAndDelete, so nothing after that call may use it.
        return;
    case FrameCommand::PrintReport:
        // The report asks which plants to list, then prints through the frame's printer.
        (void)PrintPlantReport(frame->PrintPort());
        return;
    case FrameCommand::PrintSetup:
        (void)PostAppNotification(-130);
        return;
    case FrameCommand::Print:
        PostCode("PRNT");
        return;
    case FrameCommand::Send:
        (void)frame->Save(kSaveCommandSend);
        return;
    case FrameCommand::Exit:
        (void)frame->QuitApplication();
        return;
    default:
        return;
    }
}

// ---- Edit ------------------------------------------------------------------------------------

namespace {

// The design frame a library frame's side panel belongs to, or null (a library of its own,
// or a frame that is no library).
V_DesignDocWindow* HostDesignOf(V_DocFrame* frame)
{
    const auto* window = dynamic_cast<const V_DocWindow*>(frame);
    if (window == nullptr || window->GetWindowClass() != kLibraryWindowClass)
        return nullptr;
    // A library without a host and a library hosted by something other than a design both end as
    // null, because the cast passes a null host through.
    return dynamic_cast<V_DesignDocWindow*>(frame->Host());
}

}  // namespace

int32_t V_EditMenu::Build(V_Object* ownerFrame)
{
    // DoClipboardCommand serves this menu and V_DesignEditMenu by position, so both tables must
    // keep the same thirteen rows in the same order. They differ only in some shortcut keys and
    // mnemonic letters.
    static constexpr ItemSpec items[] = {
        {"Undo", 'Z', 'U', FrameCommand::Undo},
        {nullptr, 0, 0, FrameCommand::None},
        {"Cut", 'X', 't', FrameCommand::Cut},
        {"Copy", 'C', 'C', FrameCommand::Copy},
        {"Paste", 'V', 'P', FrameCommand::Paste},
        {"Delete", kKeyDelete, 'e', FrameCommand::Delete},
        {"Select All", 0, 'S', FrameCommand::SelectAll},
        {"Unselect All", 0, 'U', FrameCommand::UnselectAll},
        {nullptr, 0, 0, FrameCommand::None},
        {"OLE Copy", 0, 'O', FrameCommand::OleCopy},
        {nullptr, 0, 0, FrameCommand::None},
        {"Environment...", 0, 'E', FrameCommand::Environment},
        {"Preferences...", 0, 'P', FrameCommand::Preferences},
    };
    const int32_t result = BuildItems("Edit", ownerFrame, items, 13);
    if (result == 0)
        SetOrder(1);
    return result;
}

void V_EditMenu::Update()
{
    const int32_t kind = FrontKind();
    // Everything except Undo and Preferences needs the Walk View or a library in front; with
    // another pane in front, the selection and paste hooks are not even called.
    const bool open = kind == kFrontWalk || kind == kFrontLibrary;
    const bool selection = open && Ask(gFrontHasSelectionHook, document) != 0;
    const bool paste = open && Ask(gFrontCanPasteHook, document) != 0;
    // Undo is switched off outright in this menu, whatever its ready mark says; only the design's
    // version of the menu works out when there is something to undo.
    EnableItem(1, 0);
    EnableByRule(3, selection);
    EnableByRule(4, selection);
    EnableByRule(5, paste);
    EnableByRule(6, selection);
    EnableByRule(7, open);
    EnableByRule(8, open);
    EnableByRule(10, open && OleCopyPossible());
    // The command is carried out by the host design, so the item needs one: a library that is no
    // design's side panel keeps it grey.
    EnableByRule(12, open && HostDesignOf(Frame()) != nullptr && PreferencesDialogThere());
    EnableByRule(13, document != nullptr && PreferencesDialogThere());
}

bool V_EditMenu::DoClipboardCommand(int32_t itemNumber)
{
    // The index is the item position less 1, and the 0 stands for the separator at position 2.
    // Item 3 reads codes[2] and posts CUTT; item 2 finds 0 and is reported as not handled.
    static constexpr uint32_t codes[] = {FourCC("UNDO"), 0, FourCC("CUTT"), FourCC("COPY"),
                                         FourCC("PAST"), FourCC("CLER"), FourCC("SEAL"), FourCC("DEAL")};
    if (itemNumber >= 1 && itemNumber <= 8 && codes[itemNumber - 1] != 0) {
        (void)PostAppNotification(static_cast<int32_t>(codes[itemNumber - 1]));
        return true;
    }
    if (itemNumber == 10) {
        (void)OleCopyToClipboard();
        return true;
    }
    // False tells the caller to go on with its own items. That covers the separators and positions
    // 12 and 13.
    return false;
}

void V_EditMenu::DoCommand(int32_t itemNumber, int32_t)
{
    if (DoClipboardCommand(itemNumber))
        return;
    if (itemNumber == 12) {
        // The garden's Time And Environment is the host design's; a library of its own
        // has none (the item is greyed).
        if (V_DesignDocWindow* host = HostDesignOf(Frame()))
            host->ShowPreferences(1);
        return;
    }
    // The hook can be null even though the item is normally greyed then, so it is tested again
    // before the call. A frame without a model has no preferences to show and is skipped.
    if (itemNumber == 13 && gDocumentFrameHooks.showPreferences != nullptr)
        if (auto* frame = dynamic_cast<V_DocWindow*>(Frame()); frame != nullptr && frame->Model() != nullptr)
            gDocumentFrameHooks.showPreferences(frame, 0);
}

int32_t V_DesignEditMenu::Build(V_Object* ownerFrame)
{
    // Keep these rows in step with V_EditMenu::Build, since the clipboard codes are looked up by
    // position for both menus.
    static constexpr ItemSpec items[] = {
        {"Undo", 'Z', 'U', FrameCommand::Undo},
        {nullptr, 0, 0, FrameCommand::None},
        {"Cut", 'X', 't', FrameCommand::Cut},
        {"Copy", 'C', 'C', FrameCommand::Copy},
        {"Paste", 'V', 'P', FrameCommand::Paste},
        {"Delete", kKeyDelete, 'e', FrameCommand::Delete},
        {"Select All", 'A', 'S', FrameCommand::SelectAll},
        {"Unselect All", 0, 'n', FrameCommand::UnselectAll},
        {nullptr, 0, 0, FrameCommand::None},
        {"OLE Copy", 0, 'O', FrameCommand::OleCopy},
        {nullptr, 0, 0, FrameCommand::None},
        {"Environment...", 0, 'v', FrameCommand::Environment},
        {"Preferences...", 0, 'f', FrameCommand::Preferences},
    };
    const int32_t result = BuildItems("Edit", ownerFrame, items, 13);
    if (result == 0)
        SetOrder(1);
    return result;
}

void V_DesignEditMenu::Update()
{
    const int32_t kind = FrontKind();
    const V_UndoGroup* group = CurrentUndo();
    const int32_t domains = group != nullptr ? group->GetDomain() : 0;
    // The mask holds the kinds of change that can be undone from the front pane, and it stays 0
    // for panes not named below. With the plan in front the mask is objects and rulers, so a group
    // that changed only surfaces gives 0 in the test below and Undo is greyed.
    int32_t undoMask = 0;
    if (kind == kFrontDesign)
        undoMask = kUndoObjects | kUndoRulers;
    else if (kind == kFrontSurface)
        undoMask = kUndoSurfaces | kUndoRulers;
    else if (kind == kFrontTumble)
        undoMask = kUndoObjects | kUndoSurfaces | kUndoRulers;
    // Stated as an exclusion, so a pane kind added later counts as editing unless it is named
    // here. The selecting rule below is the opposite and has to name a pane to include it.
    const bool editing = kind != kFrontGallery && kind != kFrontNone && kind != kFrontWalk && kind != kFrontLibrary;
    const bool selecting = kind == kFrontDesign || kind == kFrontSurface;
    const bool selection = Ask(gFrontHasSelectionHook, document) != 0;
    const bool paste = Ask(gFrontCanPasteHook, document) != 0;
    EnableByRule(1, (domains & undoMask) != 0);
    EnableByRule(3, editing && selection);
    EnableByRule(4, editing && selection);
    EnableByRule(5, editing && paste);
    EnableByRule(6, editing && selection);
    EnableByRule(7, selecting);
    // Unselect All wants something selected here, while in V_EditMenu an open pane is enough.
    EnableByRule(8, selecting && selection);
    EnableByRule(10, editing && OleCopyPossible());
    EnableByRule(12, PreferencesDialogThere());
    EnableByRule(13, document != nullptr && PreferencesDialogThere());
}

void V_DesignEditMenu::DoCommand(int32_t itemNumber, int32_t)
{
    if (DoClipboardCommand(itemNumber))
        return;
    // The Time And Environment page, or the page the preferences remember.
    if (itemNumber == 12 || itemNumber == 13)
        if (auto* frame = dynamic_cast<V_DesignDocWindow*>(Frame()); frame != nullptr)
            frame->ShowPreferences(itemNumber == 12 ? 1 : 0);
}

// ---- Walk ------------------------------------------------------------------------------------

namespace {

// Each pair is a menu position and the lens value stored for it. Update ticks from this table and
// DoCommand stores from it, so choosing position 5 stores 35 and the next Update ticks position 5.
constexpr int32_t kLensItems[3][2] = {{4, 15}, {5, 35}, {6, 135}};
// Rendering items: position, mode, detail.
constexpr int32_t kRenderItems[3][3] = {{8, 3, 7}, {9, 11, 4}, {10, 10, 0}};
// These must match the rows of V_WalkMenu::Build; Update also runs from the first to the last of
// them, so they have to stay next to each other.
constexpr int32_t kItemStop = 12;
constexpr int32_t kItemPlay = 13;
constexpr int32_t kItemRecord = 14;

}  // namespace

int32_t V_WalkMenu::Build(V_Object* ownerFrame)
{
    static constexpr ItemSpec items[] = {
        {"Home Observer", 'H', 'H', FrameCommand::HomeObserver},
        {"Level Observer", 'L', 'L', FrameCommand::LevelObserver},
        {nullptr, 0, 0, FrameCommand::None},
        {"Wide Angle", 0, 'W', FrameCommand::Lens},
        {"Standard", 0, 'S', FrameCommand::Lens},
        {"Telephoto", 0, 'T', FrameCommand::Lens},
        {nullptr, 0, 0, FrameCommand::None},
        {"Normal", 0, 'o', FrameCommand::Rendering},
        {"Flat Shaded", 0, 'l', FrameCommand::Rendering},
        {"Wireframe", 0, 'i', FrameCommand::Rendering},
        {nullptr, 0, 0, FrameCommand::None},
        {"Stop", 0, 'p', FrameCommand::StopRewind},
        {"Play", 0, 'a', FrameCommand::Play},
        {"Record", 0, 'e', FrameCommand::Record},
        {nullptr, 0, 0, FrameCommand::None},
    };
    const int32_t result = BuildItems("Walk", ownerFrame, items, 15);
    if (result != 0)
        return result;
    // BuildItems has already set the W at index 0, so this has to come after it: the k of "Walk"
    // is at index 3.
    SetTitleMnemonicIndex(3);
    SetTitleMnemonicKey('k');
    SetOrder(3);
    viewpointMode = kWalkIdle;
    return 0;
}

void V_WalkMenu::Update()
{
    const int32_t kind = FrontKind();
    const bool observerKinds = kind == kFrontDesign || kind == kFrontWalk || kind == kFrontGallery;
    EnableByRule(1, observerKinds);
    EnableByRule(2, observerKinds);
    // The range takes in the separators at 7 and 11, which the None test leaves out.
    for (int32_t n = 4; n <= 14; ++n)
        if (CommandAt(n) != FrameCommand::None)
            EnableByRule(n, true);

    const V_Preferences* preferences = PreferencesOf(document);
    // Without preferences all three values are 0, which matches no lens and no rendering row, so
    // nothing is ticked.
    const int32_t lens = preferences != nullptr ? preferences->Navigation()->lens : 0;
    const int32_t mode = preferences != nullptr ? preferences->Render()->mode : 0;
    const int32_t detail = preferences != nullptr ? preferences->Render()->detail : 0;
    for (const auto& item : kLensItems)
        CheckItem(item[0], lens == item[1] ? 1 : 0);
    // Normal is ticked for mode 3 with any detail and for mode 11 with detail 7; mode 11 with
    // detail 4 is Flat Shaded. Mode 11 with another detail, say 5, ticks none of the three.
    CheckItem(8, mode == 3 || (mode == 11 && detail == 7) ? 1 : 0);
    CheckItem(9, mode == 11 && detail == 4 ? 1 : 0);
    CheckItem(10, mode == 10 ? 1 : 0);

    // Every Update clears these ticks and puts back only the one for a running recording. The
    // ticks DoCommand sets on Stop or Play therefore last until the next Update.
    for (int32_t n = kItemStop; n <= kItemRecord; ++n)
        CheckItem(n, 0);
    const bool recording = viewpointMode == kWalkRecording;
    CheckItem(kItemRecord, recording ? 1 : 0);
    // One position serves both names. The letter and its index change along with the text: p is at
    // index 3 of "Stop", R at index 0 of "Rewind".
    SetItemText(kItemStop, recording ? "Stop" : "Rewind");
    SetItemMnemonicKey(kItemStop, recording ? 'p' : 'R');
    SetItemMnemonicIndex(kItemStop, recording ? 3 : 0);
}

void V_WalkMenu::DoCommand(int32_t itemNumber, int32_t)
{
    V_Preferences* preferences = PreferencesOf(document);
    V_SceneObserver* observer = ObserverOf(document);
    switch (itemNumber) {
    case 1:
        PostCode("CTRO");
        return;
    case 2:
        PostCode("TILT");
        return;
    case kItemStop:
        // Recording ends before the observer goes back to the first viewpoint, so that the move
        // itself is not recorded. The broadcasts come last, when the observer is already in place
        // for the windows that read it. If the mode is already idle, only the ticks below change.
        if (viewpointMode != kWalkIdle && observer != nullptr) {
            observer->SetRecordMode(0, 0);
            (void)observer->GoToViewpoint(0);
            Broadcast(document, kNotifyViewOnly, kCodeObserverMoved);
            Broadcast(document, kNotifyRefresh, kCodeViewDirection);
        }
        if (viewpointMode != kWalkIdle)
            viewpointMode = kWalkIdle;
        CheckItem(kItemStop, 1);
        CheckItem(kItemPlay, 0);
        CheckItem(kItemRecord, 0);
        return;
    case kItemPlay:
        if (observer != nullptr) {
            // A recording that runs (begun here or by the Walk View's button) ends first,
            // keeping its list, and plays from its first viewpoint: the poses played would
            // otherwise be recorded again as they play.
            if (viewpointMode == kWalkRecording || observer->recordMode != 0) {
                observer->SetRecordMode(0, 0);
                // Going to viewpoint 0 needs at least one in the list, and a recording can end
                // with none.
                if (observer->ViewpointCount() > 0)
                    (void)observer->GoToViewpoint(0);
            }
            observer->PlayViewpoints();
        }
        // The mode changes even without an observer, and nothing in this menu resets it when the
        // playing runs out: it stays until Stop or Record is chosen.
        viewpointMode = kWalkPlaying;
        CheckItem(kItemStop, 0);
        CheckItem(kItemPlay, 1);
        CheckItem(kItemRecord, 0);
        return;
    case kItemRecord:
        if (observer != nullptr)
            observer->SetRecordMode(1, 1);
        viewpointMode = kWalkRecording;
        CheckItem(kItemStop, 0);
        CheckItem(kItemPlay, 0);
        CheckItem(kItemRecord, 1);
        return;
    default:
        break;
    }
    // Only the lens and rendering rows are left here, and both write to the preferences. A number
    // in neither table runs through both loops without effect.
    if (preferences == nullptr)
        return;
    for (const auto& item : kLensItems)
        if (item[0] == itemNumber) {
            V_PrefNavigation* navigation = preferences->Navigation();
            // The value is stored before the broadcast, so a window that reads the preferences
            // while answering finds the new lens. The change flag is up only for the length of
            // that call, to mark which group of settings the notice is about.
            navigation->lens = static_cast<int16_t>(item[1]);
            navigation->SetChange(1);
            Broadcast(document, kNotifyRefresh, kCodeDisplaySettings);
            navigation->SetChange(0);
            return;
        }
    for (const auto& item : kRenderItems)
        if (item[0] == itemNumber) {
            V_PrefRender* render = preferences->Render();
            // Mode and detail belong together and must both be stored before the broadcast.
            // Position 9 stores 11 and 4, exactly the pair that Update ticks as Flat Shaded.
            render->mode = item[1];
            render->detail = item[2];
            render->SetChange(1);
            Broadcast(document, kNotifyRefresh, kCodeReset);
            return;
        }
}

// ---- Arrange and Design ------------------------------------------------------------------------

int32_t V_ArrangeMenu::Build(V_Object* ownerFrame)
{
    static constexpr ItemSpec items[] = {
        {"Move Forward", 0, 'F', FrameCommand::ArrangeOrder},
        {"Move to Front", 0, 'r', FrameCommand::ArrangeOrder},
        {"Move Backward", 0, 'B', FrameCommand::ArrangeOrder},
        {"Move to Back", 0, 'a', FrameCommand::ArrangeOrder},
    };
    const int32_t result = BuildItems("Arrange", ownerFrame, items, 4);
    if (result == 0)
        SetItemMnemonicIndex(2, 9);  // "Move to F&ront": the r of Front, not of "to"
    return result;
}

void V_ArrangeMenu::DoCommand(int32_t itemNumber, int32_t)
{
    // The codes go out as application notifications and carry no document, so this submenu works
    // without looking at the one it is bound to.
    switch (itemNumber) {
    case 1: PostCode("PPOP"); return;
    case 2: PostCode("PFRT"); return;
    case 3: PostCode("PPUS"); return;
    case 4: PostCode("PBAK"); return;
    default: return;
    }
}

int32_t V_DesignMenu::Build(V_Object* ownerFrame)
{
    static constexpr ItemSpec items[] = {
        {"Arrange", 0, 'A', FrameCommand::Arrange},
        {"Snap to Grid", 0, 'S', FrameCommand::SnapToGrid},
        {nullptr, 0, 0, FrameCommand::None},
        {"Group", 'G', 'G', FrameCommand::Group},
        {"Ungroup", 'G' | kKeyShift, 'U', FrameCommand::Ungroup},
        {nullptr, 0, 0, FrameCommand::None},
        {"Lock Selected", 'J', 'L', FrameCommand::LockSelected},
        {"Unlock All", 'J' | kKeyShift, 'k', FrameCommand::UnlockAll},
        {nullptr, 0, 0, FrameCommand::None},
        {"Duplicate", 'D', 'D', FrameCommand::Duplicate},
        {nullptr, 0, 0, FrameCommand::None},
        {"Edit Ground", 0, 'E', FrameCommand::EditGround},
        {"Object Properties...", kKeyCtrl | kKeyEnter, 'P', FrameCommand::ObjectProperties},
    };
    int32_t result = BuildItems("Design", ownerFrame, items, 13);
    if (result != 0)
        return result;
    SetOrder(3);
    auto* arrange = NewObject<V_ArrangeMenu>();
    if (arrange == nullptr)
        return kArrayOutOfMemory;
    // Until the submenu is hung nothing else owns it, so a failed build must destroy it here. The
    // Design menu itself is left to its maker, which sees the returned error.
    result = arrange->Build(ownerFrame);
    if (result != 0) {
        arrange->Destroy();
        return result;
    }
    SetItemSubmenu(1, arrange);
    // Remembered so that SetDocWindow passes the document on to the submenu as well.
    submenu = arrange;
    return 0;
}

void V_DesignMenu::Update()
{
    const int32_t kind = FrontKind();
    // Position 1 carries the submenu, so greying it outside the Surface Editor puts the four
    // ordering commands out of reach together.
    EnableByRule(1, kind == kFrontSurface);
    EnableByRule(2, true);
    const V_Preferences* preferences = PreferencesOf(document);
    CheckItem(2, preferences != nullptr && (preferences->Editor()->flags & kEditorSnapToGrid) != 0 ? 1 : 0);
    // The plan pane does not answer these yet; they enable with their commands.
    for (int32_t n : {4, 5, 7, 8, 10})
        EnableByRule(n, true);
    EnableByRule(12, true);
    // The hook answers non-zero only for exactly one selected object, so both an empty and a
    // multiple selection grey the item.
    EnableByRule(13, Ask(gFrontObjectQueryHook, document) != 0);
}

void V_DesignMenu::DoCommand(int32_t itemNumber, int32_t)
{
    switch (itemNumber) {
    case 2: {
        V_Preferences* preferences = PreferencesOf(document);
        if (preferences == nullptr)
            return;
        V_PrefEditor* editor = preferences->Editor();
        // The exclusive or flips this one bit and leaves the other editor flags alone, so choosing
        // the item twice restores the first state. As with the lens, the change flag is raised
        // just for the broadcast.
        editor->flags ^= kEditorSnapToGrid;
        editor->SetChange(1);
        Broadcast(document, kNotifyModelEdit, kCodePreferenceToggled);
        editor->SetChange(0);
        return;
    }
    case 4: PostCode("GRUP"); return;
    case 5: PostCode("UGRP"); return;
    case 7: PostCode("LOCK"); return;
    case 8: PostCode("UNLK"); return;
    case 10: PostCode("DUPL"); return;
    case 12: OpenGroundEditor(document); return;
    case 13: PostCode("OBJP"); return;
    default: return;
    }
}

// ---- The menus' makers ------------------------------------------------------------------------

namespace {

// The menus each frame got, kept here: the frame only lends its bar list.
struct FrameMenuSet {
    // The frame pointer is only a key to compare with and is not owned. The menus belong to the
    // set until DestroyFrameMenus destroys them, and any of them can be null when its build
    // failed.
    const V_DocWindow* frame = nullptr;
    V_HelpMenu* help = nullptr;
    V_FileMenu* file = nullptr;
    V_EditMenu* edit = nullptr;
};

std::vector<FrameMenuSet>& FrameMenuSets()
{
    // A static inside the function is made at the first call, so the list is ready even when
    // something asks for it during static initialisation.
    static std::vector<FrameMenuSet> sets;
    return sets;
}

FrameMenuSet* FindSet(const V_DocWindow* frame)
{
    // The answer points into the vector, so it is good only until a set is added or erased.
    // Callers use it at once and do not keep it.
    for (FrameMenuSet& s : FrameMenuSets())
        if (s.frame == frame)
            return &s;
    return nullptr;
}

template <class M>
M* MakeMenu(V_DocWindow* frame)
{
    auto* menu = NewObject<M>();
    // A half-built menu is destroyed and reported as null, so a failure costs the frame this one
    // menu and not the others.
    if (menu != nullptr && menu->Build(frame) < 0) {
        menu->Destroy();
        return nullptr;
    }
    return menu;
}

void DestroyFrameMenus(V_DocWindow* frame)
{
    auto& sets = FrameMenuSets();
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        if (it->frame != frame)
            continue;
        // A menu's Destroy takes it off the frame's bar list.
        for (V_Menu* m : {static_cast<V_Menu*>(it->help), static_cast<V_Menu*>(it->file), static_cast<V_Menu*>(it->edit)})
            if (m != nullptr)
                m->Destroy();
        // The set holds plain pointers, so erasing it frees no menu; the menus must be destroyed
        // first. Erasing also invalidates the iterator, which is why the function returns here,
        // and one pass is enough because a frame never has more than one set.
        sets.erase(it);
        return;
    }
}

// Hands the frame's present model to the File and Edit menus and has to run again whenever that
// model changes. The Help menu is left out, since its rules ask nothing of a document. A frame
// without a set is ignored.
void BindFrameMenus(V_DocWindow* frame)
{
    FrameMenuSet* set = FindSet(frame);
    if (set == nullptr)
        return;
    if (set->file != nullptr)
        set->file->SetDocWindow(frame->Model());
    if (set->edit != nullptr)
        set->edit->SetDocWindow(frame->Model());
}

void BuildFrameMenus(V_DocWindow* frame)
{
    // A frame set up again keeps one set of menus.
    DestroyFrameMenus(frame);
    FrameMenuSet set;
    set.frame = frame;
    set.help = MakeMenu<V_HelpMenu>(frame);
    set.file = MakeMenu<V_FileMenu>(frame);
    // A library gets the plain Edit menu, and every other window class the design's version, which
    // adds the undo rule. Both are kept through the same V_EditMenu pointer.
    if (frame->GetWindowClass() == kLibraryWindowClass)
        set.edit = MakeMenu<V_EditMenu>(frame);
    else
        set.edit = MakeMenu<V_DesignEditMenu>(frame);
    // Without a bar list the menus are still kept in the set, so they can be found and are
    // destroyed with the frame's others.
    if (V_MenuBarList* bar = frame->MenuBarList(); bar != nullptr)
        for (V_Menu* m : {static_cast<V_Menu*>(set.help), static_cast<V_Menu*>(set.file), static_cast<V_Menu*>(set.edit)})
            if (m != nullptr)
                (void)bar->Append(m);
    // The set has to be in the list before the binding, because BindFrameMenus looks it up by
    // frame.
    FrameMenuSets().push_back(set);
    BindFrameMenus(frame);
}

}  // namespace

// For this and the two functions below, null means either that the frame has no set or that this
// menu could not be built. The menu stays owned by the set and goes when the frame's menus are
// destroyed or built again.
V_HelpMenu* FrameHelpMenu(const V_DocWindow* frame)
{
    const FrameMenuSet* s = FindSet(frame);
    return s != nullptr ? s->help : nullptr;
}
V_FileMenu* FrameFileMenu(const V_DocWindow* frame)
{
    const FrameMenuSet* s = FindSet(frame);
    return s != nullptr ? s->file : nullptr;
}
V_EditMenu* FrameEditMenu(const V_DocWindow* frame)
{
    const FrameMenuSet* s = FindSet(frame);
    return s != nullptr ? s->edit : nullptr;
}

namespace {

// A document's own menu (Walk, Design) built for its frame and bound to the document; null
// when it could not be built.
template <class Menu>
V_Menu* MakeDocumentMenu(V_Object* owner, V_Controller* document)
{
    // This menu is not entered in the frame's set, so DestroyFrameMenus does not destroy it: it is
    // the caller's to look after.
    auto* menu = NewObject<Menu>();
    if (menu == nullptr)
        return nullptr;
    if (menu->Build(owner) < 0) {
        menu->Destroy();
        return nullptr;
    }
    // Binding comes after Build so that a submenu hung there, such as the Design menu's Arrange,
    // gets the document too.
    menu->SetDocWindow(document);
    return menu;
}

}  // namespace

namespace {

// The design's answers to the menus' questions.
V_SceneObserver* DocumentObserver(V_Controller* document)
{
    // The cast accepts null and other kinds of document, and both give null, so the Walk and
    // Export menus act as if there were no observer.
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    return scene != nullptr ? scene->GetObserver() : nullptr;
}

int32_t FrontHasSelection(V_Controller* document)
{
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    // A view that is not an edit window has no selection as far as the menus are concerned, and
    // neither has a document without an active view.
    auto* editor = scene != nullptr ? dynamic_cast<V_EditWindow*>(scene->GetActiveView()) : nullptr;
    return editor != nullptr ? editor->HasSelection() : 0;
}

// Object Properties is for exactly one selected object of the active view.
int32_t FrontSingleObject(V_Controller* document)
{
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    auto* editor = scene != nullptr ? dynamic_cast<V_EditWindow*>(scene->GetActiveView()) : nullptr;
    return editor != nullptr ? editor->HasSingleSelection() : 0;
}

// Paste asks the active view whether the clipboard holds a clip of its kind.
int32_t FrontCanPaste(V_Controller* document)
{
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    V_Controller* view = scene != nullptr ? scene->GetActiveView() : nullptr;
    // Any active view may be asked, not just an edit window. Without a clipboard stream the answer
    // is 0 and Paste stays grey.
    return view != nullptr && gClipboardStream != nullptr ? view->HasData(*gClipboardStream) : 0;
}

}  // namespace

// Until this runs, the selection, paste and object questions answer 0 and no observer is found, so
// the items that depend on them stay grey. Frames set up earlier would also miss their menus,
// because the build, destroy and bind steps are reached only through the pointers set here.
void InstallFrameMenuHooks()
{
    gDocumentObserverHook = DocumentObserver;
    gFrontHasSelectionHook = FrontHasSelection;
    gFrontObjectQueryHook = FrontSingleObject;
    gFrontCanPasteHook = FrontCanPaste;
    gDocumentFrameHooks.buildMenus = BuildFrameMenus;
    gDocumentFrameHooks.destroyMenus = DestroyFrameMenus;
    gDocumentFrameHooks.bindMenus = BindFrameMenus;
    gMakeWalkMenuHook = MakeDocumentMenu<V_WalkMenu>;
    gMakeDesignMenuHook = MakeDocumentMenu<V_DesignMenu>;
}
