// The embedded File and Export menus.
#include "files/embedded_menus.h"

#include "document/doc_window.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "files/export_command.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/print_port.h"
#include "views/scene_observer.h"

namespace {

// Shifted above the low byte, 20 << 8 is 5120, so Build can join it to kKeyAlt with | in the one
// shortcut field.
constexpr int32_t kF4 = 20 << 8;
// Positions count from 1 and separators take one each, so "Snapshot", at index 5 of Build's table,
// is item 6. Build drops entries only behind it, so the number holds with and without mail.
constexpr int32_t kSnapshotItem = 6;

// The exit item within the menu's 63 characters: a longer container name is cut and ends
// in "..." (the name is in the code page, one byte a character).
std::string ExitText(const char* containerName)
{
    // A null name counts as empty and leaves "Exit And Return To " alone.
    std::string text = std::string("Exit And Return To ") + (containerName != nullptr ? containerName : "");
    constexpr size_t kRoom = kMenuTextCapacity - 1;
    // The fixed words take 19 of the 63 characters, so a name of up to 44 fits whole. A name of 50
    // makes 69: the text is cut to 60 and the three dots bring it to 63 again.
    if (text.size() > kRoom) {
        text.resize(kRoom - 3);
        text += "...";
    }
    return text;
}

// One ready export is enough to open the Snapshot submenu.
bool AnyExportReady()
{
    return IsFrameCommandReady(FrameCommand::ExportBmp) || IsFrameCommandReady(FrameCommand::ExportVideo) ||
           IsFrameCommandReady(FrameCommand::ExportAnimator);
}

}  // namespace

// ---- Export --------------------------------------------------------------------------------------

int32_t V_EmbeddedExportMenu::Build(V_Object* ownerFrame)
{
    // The separator takes position 2, so the exports stand at 1, 3 and 4. Update addresses them by
    // these numbers, so a changed order here must be followed there.
    static constexpr ItemSpec items[] = {
        {"BMP...", 0, 'B', FrameCommand::ExportBmp},
        {nullptr, 0, 0, FrameCommand::None},
        {"Animator Pro...", 0, 'A', FrameCommand::ExportAnimator},
        {"Video for Windows...", 0, 'V', FrameCommand::ExportVideo},
    };
    return BuildItems("Export", ownerFrame, items, 4);
}

void V_EmbeddedExportMenu::Update()
{
    // The movies need recorded viewpoints, as in the frame's own Export menu.
    const V_SceneDocument* scene = dynamic_cast<const V_SceneDocument*>(document);
    // With another kind of document, or no observer, the count is taken as none and both movie
    // items follow the rule for false.
    const V_SceneObserver* observer = scene != nullptr ? scene->GetObserver() : nullptr;
    const bool recorded = observer != nullptr && observer->ViewpointCount() > 0;
    EnableByRule(1, true);
    EnableByRule(3, recorded);
    EnableByRule(4, recorded);
}

void V_EmbeddedExportMenu::DoCommand(int32_t itemNumber, int32_t)
{
    RunExportMenuCommand(Frame(), CommandAt(itemNumber));
}

// ---- File ----------------------------------------------------------------------------------------

int32_t V_EmbeddedFileMenu::Build(V_Object* ownerFrame, const char* containerName)
{
    // Held in the member because the item table below keeps a bare pointer into this string, which
    // must stay valid while the items are built.
    exitText = ExitText(containerName);
    const bool mail = gMailAvailable != 0;
    const ItemSpec items[] = {
        {"Save Copy As...", 0, 'C', FrameCommand::SaveAs},
        {nullptr, 0, 0, FrameCommand::None},
        {"Print...", 'P', 'P', FrameCommand::Print},
        {"Print Setup...", 0, 'r', FrameCommand::PrintSetup},
        {nullptr, 0, 0, FrameCommand::None},
        {"Snapshot", 0, 't', FrameCommand::None},
        {nullptr, 0, 0, FrameCommand::None},
        {"Send...", 0, 'S', FrameCommand::Send},
        {nullptr, 0, 0, FrameCommand::None},
        {exitText.c_str(), kKeyAlt | kF4, mail ? 'x' : 'E', FrameCommand::Exit},
    };
    // Without mail, indexes 7 and 8 ("Send..." and the separator after it) are left out, so ten
    // items become eight and Exit moves from position 10 to 8. Mail is looked at here alone: a
    // later change shows only when the menu is built again.
    ItemSpec kept[10];
    int32_t count = 0;
    for (int32_t i = 0; i < 10; ++i)
        if (mail || (i != 7 && i != 8))
            kept[count++] = items[i];
    const int32_t result = BuildItems("File", ownerFrame, kept, count);
    // A failed build returns before the submenu is hung, since there may be no item 6 to hang it
    // on.
    if (result != 0)
        return result;
    SetOrder(0);
    return HangSubmenu<V_EmbeddedExportMenu>(kSnapshotItem, ownerFrame);
}

// Goes by each item's command instead of its position, because positions after the snapshots
// depend on whether mail was there at Build.
void V_EmbeddedFileMenu::Update()
{
    const int32_t kind = FrontKind();
    const bool none = kind == kFrontGallery || kind == kFrontNone || kind == kFrontLibrary;
    // A report in front can still be printed and sent, but offers neither a saved copy nor
    // snapshots.
    const bool saving = !none && kind != kFrontReport;
    const V_DocFrame* frame = Frame();
    for (int32_t n = 1; n <= ItemCount(); ++n) {
        switch (CommandAt(n)) {
        case FrameCommand::SaveAs:
            EnableByRule(n, saving);
            break;
        case FrameCommand::PrintSetup:
        case FrameCommand::Send:
            EnableByRule(n, !none);
            break;
        case FrameCommand::Print: {
            // Printing needs a frame, its print port and an installed printer; a missing one of
            // the three disables the item.
            const V_PrintPort* port = frame != nullptr ? frame->PrintPort() : nullptr;
            EnableByRule(n, !none && port != nullptr && port->PrinterInstalled() != 0);
            break;
        }
        case FrameCommand::Exit:
            EnableByRule(n, true);
            break;
        // Separators and "Snapshot" carry FrameCommand::None and land here; "Snapshot" gets its
        // state after the loop.
        default:
            break;
        }
    }
    EnableItem(kSnapshotItem, saving && AnyExportReady() ? 1 : 0);
}

void V_EmbeddedFileMenu::DoCommand(int32_t itemNumber, int32_t)
{
    V_DocFrame* frame = Frame();
    const FrameCommand command = CommandAt(itemNumber);
    // Readiness is asked again here, so a command that cannot run does nothing even if its item
    // was chosen.
    if (frame == nullptr || command == FrameCommand::None || !IsFrameCommandReady(command))
        return;
    // Saving, sending and leaving call the frame directly, while the two print commands are posted
    // as application notifications and so are not carried out by this method itself.
    switch (command) {
    case FrameCommand::SaveAs:
        (void)frame->Save(kSaveCommandSibling);
        return;
    case FrameCommand::Print:
        (void)PostAppNotification(static_cast<int32_t>(FourCC("PRNT")));
        return;
    case FrameCommand::PrintSetup:
        (void)PostAppNotification(-130);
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
