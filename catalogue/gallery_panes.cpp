// The gallery selector, the name strip, the preview and the rotate buttons.
#include "catalogue/gallery_panes.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/gallery_grid.h"
#include "catalogue/plant_library.h"
#include "catalogue/plant_database.h"
#include "document/controller.h"
#include "document/preferences.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/drawing_layer.h"
#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_file_stream.h"
#include "plat/clock.h"
#include "plat/menu.h"
#include "plat/message.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "views/scene_observer.h"

namespace {

// Three quarters of the full 16-bit channel range, the same for red, green and blue.
constexpr uint16_t kPaneGrey = 0xC000;
constexpr int32_t kCaptionFontSize = 9;
constexpr int32_t kTextLeft = 12;
constexpr int32_t kTitleTextTop = 13;
constexpr int32_t kNameTextTop = 4;
// Dividing degrees by this gives radians: 180 / 57.29577951 is about 3.1416.
constexpr double kRadiansPerDegree = 57.29577951;

}  // namespace

// ---- Menu lines --------------------------------------------------------------------------

std::string GalleryMenuText(const std::string& fileName, bool threeD)
{
    std::string name = fileName;
    // Only the last extension goes, so "a.b.lib" becomes "a.b". A name whose only dot is its first
    // character stays whole rather than becoming empty.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    // Starts at 1 so the first letter keeps its case: "TREES.LIB" ends as "Trees Gallery". The
    // cast to unsigned char is needed because tolower is undefined for negative char values.
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name + (threeD ? " Gallery" : " 2-D Gallery");
}

std::vector<std::string> GalleryMenuLines(bool threeD)
{
    std::vector<std::string> lines;
    const V_TypedArray<V_FileStream*>* list = threeD ? gGallery3DLibraries : gGallery2DLibraries;
    if (list == nullptr)
        return lines;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (const V_FileStream* file = list->Item(i); file != nullptr)
            lines.push_back(GalleryMenuText(file->GetName(), threeD));
    return lines;
}

bool ChooseGallery(int32_t line, bool threeD)
{
    const V_TypedArray<V_FileStream*>* list = threeD ? gGallery3DLibraries : gGallery2DLibraries;
    if (line <= 0 || list == nullptr || line > list->Count())
        return false;
    (threeD ? gSelected3DGallery : gSelected2DGallery) = line - 1;
    // The frame opens the chosen gallery in place of the shown one, even when it is the
    // same: the user asked for it afresh.
    (void)PostAppNotification(threeD ? kNotifyGallery3D : kNotifyGallery2D);
    return true;
}

// ---- Caption panes -------------------------------------------------------------------------

void V_ObjectsCaptionPane::FillBackground()
{
    SelectPattern(kPatternSolid);
    // Below a depth of 4 the strip is erased instead of painted grey.
    if (depth < 4) {
        EraseRectangle(localBounds);
    } else {
        SetForeColor(RGB48{kPaneGrey, kPaneGrey, kPaneGrey});
        PaintRectangle(localBounds);
    }
}

void V_ObjectsCaptionPane::DrawCaption(const char* text, int32_t x, int32_t y, int32_t width, bool transparent)
{
    // A writable copy, because the fitting below shortens the text in place. Null is drawn as
    // empty text, and anything past 255 characters is cut.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", text != nullptr ? text : "");
    (void)SelectFont(kFaceSans, kCaptionFontSize, kStyleBold);
    // A width of 0 or less turns the fitting off and the text is drawn at its full length.
    if (width > 0)
        (void)FitTextWithEllipsis(std::span<char>(buffer, sizeof buffer), width);
    SetForeColor(kColorBlack);
    SetBackgroundMode(transparent ? kBackgroundTransparent : 0);
    DrawTextAt(buffer, 0, static_cast<int32_t>(std::strlen(buffer)), plat::Point{x, y});
    // The background mode and font are put back so that later drawing does not inherit the
    // caption's settings.
    SetBackgroundMode(0);
    (void)SelectFont(kFaceSystem, 12, 0);
}

void V_ObjectsCaptionPane::Update(int32_t, int32_t, int32_t)
{
    BeginDraw();
    FillBackground();
    // Starting at 12 with a width of right - 12, the caption can run as far as the pane's right
    // edge.
    DrawCaption("Objects", kTextLeft, kNameTextTop, localBounds.right - kTextLeft, true);
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

// ---- The selector -----------------------------------------------------------------------------

void V_GalleryMenu::FillList()
{
    lines = GalleryMenuLines(threeD);
    for (const std::string& line : lines)
        AddString(line.c_str());
    const int32_t current = threeD ? gSelected3DGallery : gSelected2DGallery;
    selection = current >= 0 && current < static_cast<int32_t>(lines.size()) ? current + 1 : 0;
    SetValue(selection);
}

std::string V_GalleryMenu::CurrentText() const
{
    if (selection <= 0 || selection > static_cast<int32_t>(lines.size()))
        return {};
    return lines[static_cast<size_t>(selection - 1)];
}

void V_GalleryMenu::SelectionChanged(int32_t s)
{
    // Zero means no choice was made, so the former selection stays and no gallery is opened.
    if (s == 0)
        return;
    selection = s;
    (void)ChooseGallery(s, threeD);
}

int32_t V_GalleryMenu::Notify(plat::HWND from, int32_t code)
{
    // The base class handles the notification first; the value is read only when it reports the
    // notification as taken.
    const int32_t taken = V_ComboItem::Notify(from, code);
    if (taken != 0)
        SelectionChanged(GetValue());
    return taken;
}

void V_GalleryTitlePane::Init(int32_t flags) { V_ObjectsCaptionPane::Init(flags); }

void V_GalleryTitlePane::SetWindow(V_GalleryHost* owner)
{
    V_ObjectsCaptionPane::SetWindow(owner);
    // The menu is made once. A later call changes the window but keeps the menu with the kind it
    // was created for.
    if (menu != nullptr)
        return;
    // The pane draws the chosen line itself and shows the list as a pop-up below the strip
    // on a press, so the menu holds the lines and the choice but no control of its own.
    menu = NewItem<V_GalleryMenu>();
    if (menu == nullptr)
        return;
    menu->Init();
    // The kind must be set before FillList, which picks the 3-D or 2-D library list by it. Without
    // an owner the menu is a 3-D one.
    menu->SetThreeD(owner == nullptr || owner->IsThreeD());
    menu->FillList();
}

void V_GalleryTitlePane::Destroy()
{
    if (menu != nullptr)
        menu->Destroy();
    menu = nullptr;
    // The base call comes last, after the menu is gone and its pointer cleared, so no member is
    // touched once the pane itself is being destroyed.
    V_ObjectsCaptionPane::Destroy();
}

void V_GalleryTitlePane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(window != nullptr ? window->HostController() : nullptr, rect, flag, kGalleryTitlePaneId);
}

void V_GalleryTitlePane::Update(int32_t, int32_t, int32_t)
{
    BeginDraw();
    FillBackground();
    const std::string text = menu != nullptr ? menu->CurrentText() : std::string();
    DrawCaption(text.c_str(), kTextLeft, kTitleTextTop - 9, localBounds.right - 30, true);
    SetForeColor(kColorBlack);
    // Six stacked lines make a solid triangle pointing down. Line i spans 2i + 1 pixels: 1 at
    // bottom - 8 for i = 0, and 11 at bottom - 13 for i = 5.
    for (int32_t i = 0; i < 6; ++i) {
        MovePenTo(localBounds.right - 15 - i, localBounds.bottom - 8 - i);
        DrawLineTo(localBounds.right - 15 + i + 1, localBounds.bottom - 8 - i);
    }
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

void V_GalleryTitlePane::MouseDown(int32_t, int32_t, int32_t flags)
{
    if ((flags & kMouseDoubleClick) != 0 || menu == nullptr || hwnd == nullptr)
        return;
    // Refilled on each press, so the lines and the check mark follow the libraries and the chosen
    // gallery as they are now.
    menu->FillList();
    const std::vector<std::string>& lines = menu->Lines();
    if (lines.empty())
        return;
    plat::HMENU list = plat::CreatePopupMenu();
    if (list == nullptr)
        return;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Command numbers start at 1 because TrackPopupMenu returns 0 when the user dismisses the
        // menu without choosing.
        const int32_t line = static_cast<int32_t>(i) + 1;
        (void)plat::AppendMenu(list, line == menu->Selection() ? plat::MF_CHECKED : 0u, static_cast<uintptr_t>(line),
                               lines[i].c_str());
    }
    // The pane's bottom left corner, converted because the pop-up is placed in screen coordinates.
    plat::Point below{0, localBounds.bottom};
    plat::ClientToScreen(hwnd, &below);
    // TPM_RETURNCMD hands the chosen line back directly instead of sending a command message, so
    // the menu can be destroyed before the choice is acted on.
    const int32_t chosen =
        plat::TrackPopupMenu(list, plat::TPM_RETURNCMD | plat::TPM_NONOTIFY, below.x, below.y, 0, hwnd, nullptr);
    (void)plat::DestroyMenu(list);
    if (chosen > 0) {
        menu->SelectionChanged(chosen);
        Draw(kUpdateFull);
    }
}

void V_GalleryTitlePane::ShowHelp(int32_t x, int32_t y, int32_t) { ShowStatusText(x, y, nullptr, kGalleryTitleHelp); }

// ---- The name strip ----------------------------------------------------------------------------

std::string V_GalleryNamePane::Text() const
{
    if (window == nullptr || window->Grid() == nullptr)
        return {};
    const V_GalleryItem* row = window->Grid()->SelectedItem();
    if (row == nullptr)
        return {};
    // The caption is the fallback: it is returned unchanged when there is no plant library, the
    // name is not found or the plant has no botanical name.
    std::string text = row->Caption();
    uint32_t id = 0;
    if (gPlantLibrary != nullptr && !text.empty() && gPlantLibrary->FindByCommonName(text.c_str(), id)) {
        PlantName botanical{};
        if (gPlantLibrary->GetBotanicalName(id, botanical)) {
            // Terminates the fixed array before it is read as a C string, whatever was filled in.
            botanical[kPlantNameCapacity - 1] = '\0';
            text = botanical;
        }
    }
    return text;
}

void V_GalleryNamePane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(window != nullptr ? window->HostController() : nullptr, rect, flag, kGalleryNamePaneId);
}

void V_GalleryNamePane::Update(int32_t, int32_t, int32_t)
{
    BeginDraw();
    FillBackground();
    // The width of 0 leaves the name unshortened. The temporary string lives until the call
    // returns, so the pointer stays valid throughout it.
    DrawCaption(Text().c_str(), kTextLeft, kNameTextTop, 0, true);
    SetForeColor(kColorBlack);
    MovePenTo(localBounds.left, localBounds.top);
    DrawLineTo(localBounds.right, localBounds.top);
    CopyOffscreenToScreen(localBounds);
    EndDraw();
}

void V_GalleryNamePane::ShowHelp(int32_t x, int32_t y, int32_t) { ShowStatusText(x, y, nullptr, kGalleryNameHelp); }

// ---- The preview ----------------------------------------------------------------------------------

void V_GalleryPreviewPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(window != nullptr ? window->HostController() : nullptr, rect, flag, kGalleryPreviewPaneId);
}

void V_GalleryPreviewPane::Update(int32_t code, int32_t, int32_t)
{
    BeginDraw();
    // The images stay locked for the whole drawing. The unlock below has the same condition, so an
    // early return added between them would leave the images locked.
    if (gTextureLibrary != nullptr)
        gTextureLibrary->LockImages();
    if (observer != nullptr) {
        if (code == kUpdatePrinter) {
            // The options are saved because black and white printing changes them for this one
            // frame; they are restored after it so the screen preview keeps its own look.
            const uint32_t saved = observer->GetOptions(0xFFFFFFFFu);
            V_Preferences* prefs = controller != nullptr ? controller->GetPreferences() : nullptr;
            if (prefs != nullptr && prefs->Render() != nullptr && prefs->Render()->blackWhite != 0)
                observer->SetOptions((saved | kOptMonochrome) & ~(kOptLighting | kOptReserved6));
            observer->DrawFrame(0);
            lastQuality = 0;
            observer->SetOptions(saved);
        } else {
            // The conditional applies to the whole "or" chain: quality 0 for a picture, while busy
            // or when the application is not running, and 1 otherwise.
            lastQuality = code == kUpdatePicture || busy || IsAppRunning() == 0 ? 0 : 1;
            observer->DrawFrame(lastQuality);
        }
    }
    // The frame and the copy to the screen belong to the window only; printer and picture output
    // gets just the scene.
    if (code != kUpdatePrinter && code != kUpdatePicture) {
        SetForeColor(kColorBlack);
        FrameRectangle(localBounds);
        CopyOffscreenToScreen(localBounds);
    }
    if (gTextureLibrary != nullptr)
        gTextureLibrary->UnlockImages();
    EndDraw();
    lastCode = code;
}

void V_GalleryPreviewPane::ShowHelp(int32_t x, int32_t y, int32_t) { ShowStatusText(x, y, nullptr, kGalleryPreviewHelp); }

// ---- The rotate buttons ---------------------------------------------------------------------------

void V_GalleryRotateBar::Populate()
{
    (void)V_ButtonGroup::Init(-2);
    controller = nullptr;
    // The order fixes the indexes: button 0 turns left and button 1 right, which Click and
    // ButtonTracked rely on.
    if (AddButton(kGalleryTurnLeftIcon) >= 0)
        SetButtonHelp(0, kGalleryTurnLeftHelp);
    if (AddButton(kGalleryTurnRightIcon) >= 0)
        SetButtonHelp(1, kGalleryTurnRightHelp);
}

void V_GalleryRotateBar::Click(int32_t index, int32_t)
{
    // The start of the hold, against which ButtonTracked measures its delay.
    pressTicks = plat::GetAppTicks();
    if (index != 0 && index != 1)
        return;
    Rotate(index == 1);
    if (pane != nullptr)
        pane->Draw(kUpdateFull);
}

void V_GalleryRotateBar::ButtonTracked(int32_t index, int32_t lastIndex, int32_t)
{
    // A held button keeps turning the view once the delay since Click has passed. The press time
    // is not renewed here, so after the delay each tracked call turns one more step. When the pane
    // is not a pop-up the cast gives null and the pressed index is not compared.
    const auto* host = dynamic_cast<const V_PopupPane*>(pane);
    if ((index == 0 || index == 1) && index == lastIndex && (host == nullptr || host->pressIndex == index) &&
        plat::GetAppTicks() - pressTicks > kGalleryHoldDelayTicks)
        Rotate(index == 1);
}

void V_GalleryRotateBar::Rotate(bool toTheRight)
{
    if (window == nullptr || window->Grid() == nullptr || window->Observer() == nullptr)
        return;
    V_GalleryGridPane* grid = window->Grid();
    V_SceneObserver* eye = window->Observer();
    int16_t c[3];
    int16_t p[3];
    grid->GetCentre(c);
    grid->GetViewPosition(p);
    // The position starts from the entry's stored one, but the height is the observer's present
    // height, which the turn keeps.
    p[2] = eye->z;
    const int32_t step = toTheRight ? -kGalleryTurnStep : kGalleryTurnStep;
    // The total turn is accumulated here and applied to the stored position each time, not to the
    // last result, so rounding to whole units does not build up over many steps. SetRotation wraps
    // it to 0..255.
    grid->SetRotation(grid->Rotation() + step);
    // A full circle is 256 units: a rotation of 64 is 90 degrees, or about 1.5708 radians.
    const double radians = grid->Rotation() / 256.0 * 360.0 / kRadiansPerDegree;
    V_Transform turn;
    turn.Init();
    // Multiplying by 65536 turns whole units into 16.16 fixed point; the 16-bit range of the
    // coordinates keeps the product within 32 bits.
    turn.SetPosition(V_Vector3{static_cast<Fixed>(p[0]) * 65536, static_cast<Fixed>(p[1]) * 65536,
                               static_cast<Fixed>(p[2]) * 65536});
    turn.RotateAbout(0, 0, DoubleToFixed(radians),
                     V_Vector3{static_cast<Fixed>(c[0]) * 65536, static_cast<Fixed>(c[1]) * 65536,
                               static_cast<Fixed>(c[2]) * 65536});
    V_Vector3 at{};
    turn.GetPosition(at);
    eye->SetPosition(static_cast<int16_t>(FixedRound(at.x)), static_cast<int16_t>(FixedRound(at.y)), p[2]);
    // Yaw advances by the same step as the position, so the observer keeps facing the centre the
    // same way while it circles. The mask wraps it within 0..255; roll and pitch are unchanged.
    eye->SetAngles(eye->roll, eye->pitch, (eye->yaw + step) & 0xFF);
    window->ViewTurned();
}

void V_GalleryRotateHost::AttachBar(V_Controller* newController, V_SceneObserver* eye)
{
    controller = newController;
    auto* bar = NewObject<V_GalleryRotateBar>();
    if (bar != nullptr) {
        // Populate clears the bar's controller, so the targets must be set after it.
        bar->Populate();
        bar->SetTargets(newController, eye);
        SetButtonGroup(bar);
    }
    navigationMode = kNavWalk;
}

void V_GalleryRotateHost::SetWindow(V_GalleryHost* owner)
{
    // Reaches only a bar that exists, so AttachBar has to come first. A bar without a window
    // ignores turns.
    if (V_GalleryRotateBar* bar = RotateBar(); bar != nullptr)
        bar->SetWindow(owner);
}

V_GalleryRotateBar* V_GalleryRotateHost::RotateBar() const { return dynamic_cast<V_GalleryRotateBar*>(buttonGroup); }

void V_GalleryRotateHost::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    // The layout sets the rectangle, so the cell sizes below must be worked out after it.
    ControllerLayoutChild(controller, rect, flag, kGalleryRotateHostId);
    if (buttonGroup == nullptr)
        return;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    const int32_t count = buttonGroup->Count();
    // The buttons share the width evenly, with any remainder unused: 101 pixels for two buttons
    // gives 50 each. The fixed width avoids dividing by zero in an empty group.
    buttonGroup->cellWidth = count > 0 ? width / count : kNavEmptyCellWidth;
    buttonGroup->cellHeight = height;
    // The cells are laid out from the host's own corner, not from its place in the window.
    plat::Rect cells{0, 0, width, height};
    buttonGroup->Layout(cells, nullptr);
}
