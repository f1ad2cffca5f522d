// The Color Bar button: drawing, press-and-hold into the colour palette, double clicks
// and 'COLR', and the hooks through which the documents' windows make and use it.
#include "editors/color_bar.h"

#include "document/controller.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "editors/color_palette.h"
#include "framework/display.h"
#include "framework/drawing_layer.h"
#include "framework/v_pane.h"
#include "plat/clock.h"
#include "plat/window.h"

namespace {

constexpr RGB48 kBlack{0, 0, 0};
constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGB48 kBarGrey{47841, 47841, 47841};
constexpr int32_t kPopupGap = 2;

}  // namespace

void V_ColorBarButton::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    layoutCode = kEditPartColorButton;
    colour = kEmptyCustomColour;
}

void V_ColorBarButton::FindPalette()
{
    // Cleared first, so no pointer from an earlier owner survives when the new one is null or has
    // no defaults. A defaults palette of another type also leaves null.
    palette = nullptr;
    if (owner == nullptr)
        return;
    if (V_Preferences* p = owner->GetPreferences(); p != nullptr && p->Defaults() != nullptr)
        palette = dynamic_cast<V_ColorPalettePane*>(p->Defaults()->palette);
}

// With a null controller the owner, window and palette all become null and the colour falls back
// to the empty mark. A controller that is not an edit window still becomes the owner, but
// NotifyOwner then has no sibling bars to update.
void V_ColorBarButton::Attach(V_Controller* controller)
{
    owner = controller;
    window = dynamic_cast<V_EditWindow*>(controller);
    FindPalette();
    colour = palette != nullptr ? palette->GetRecentColor() : kEmptyCustomColour;
}

void V_ColorBarButton::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    owner = w;
    // Runs after owner is set, because the search goes through the owner's preferences.
    FindPalette();
}

void V_ColorBarButton::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    // Without an owner or a layout code the frame collapses to an empty rectangle at its top left
    // corner.
    if (owner == nullptr || layoutCode == 0) {
        rect.right = rect.left;
        rect.bottom = rect.top;
        return;
    }
    owner->LayoutChild(rect, reason, layoutCode);
}

void V_ColorBarButton::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    int32_t penMode = 0;
    SavePenMode(penMode);
    ResetPenAndPattern();
    const plat::Rect& b = localBounds;
    const int32_t bits = depth != 0 ? depth : GetScreenDepth();
    SetForeColor(bits < 3 ? kWhite : kBarGrey);
    PaintRectangle(b);
    SetForeColor(kBlack);
    FrameRectangle(b);
    // A pane no more than four pixels wide or high leaves nothing here, hence the emptiness tests
    // before the fill and the inner frame.
    const plat::Rect inset{b.left + 2, b.top + 2, b.right - 2, b.bottom - 2};
    if (!inset.IsEmpty())
        FillRectThroughRasteriser(inset, colour, &kBlack);
    SetForeColor(kBlack);
    SelectPattern(kPatternSolid);
    // Four vertical lines shrink into a small triangle pointing right: the first runs from top + 2
    // to top + 8, the last is at top + 5 only. It comes after the fill, which would otherwise
    // cover it.
    for (int32_t i = 0; i < 4; ++i) {
        MovePenTo(b.right - 7 + i, b.top + 2 + i);
        DrawLineTo(b.right - 7 + i, b.top + 8 - i);
    }
    if (!inset.IsEmpty())
        FrameRectangle(inset);
    RestorePenMode(penMode);
    V_Pane::Update(code, hScrollPos, vScrollPos);
}

void V_ColorBarButton::NotifyOwner()
{
    // An edit window has two bars (its own and the shared button) and applies the
    // button's colour: both show the colour it is told to apply.
    if (window != nullptr)
        for (V_Pane* other : {window->colorButton, static_cast<V_Pane*>(window->colorBar)})
            if (auto* bar = dynamic_cast<V_ColorBarButton*>(other); bar != nullptr && bar != this) {
                // Set directly on the other bar rather than through its NotifyOwner, so the two
                // bars cannot keep notifying each other.
                bar->SetColor(colour);
                if (bar->IsPlaced() != 0)
                    bar->Draw(kUpdateFull);
            }
    if (owner != nullptr)
        owner->Notify(this, kNotifyModelEdit, kCodeColourPicked, 0);
}

void V_ColorBarButton::MouseDown(int32_t, int32_t, int32_t flags)
{
    if ((flags & kMouseDoubleClick) != 0)
        NotifyOwner();
    // Every press restarts the hold timer that MouseTrack measures against.
    pressTicks = plat::GetAppTicks();
}

void V_ColorBarButton::MouseUp(int32_t, int32_t, int32_t flags)
{
    if ((flags & kMouseDoubleClick) != 0)
        NotifyOwner();
}

void V_ColorBarButton::MouseTrack(int32_t, int32_t, int32_t flags, int32_t inside)
{
    if ((flags & kMouseHeld) == 0 || inside == 0 || popupOpen != 0 || palette == nullptr)
        return;
    // The hold must exceed the threshold: for a press at tick 100 the palette can open from tick
    // 116.
    if (plat::GetAppTicks() - pressTicks <= kColorBarHoldTicks)
        return;
    // The anchor the palette stands beside: the bar on the screen.
    plat::Point topLeft{localBounds.left, localBounds.top}, bottomRight{localBounds.right, localBounds.bottom};
    // Without a window handle the corners stay in pane coordinates.
    if (GetHwnd() != nullptr) {
        plat::ClientToScreen(GetHwnd(), &topLeft);
        plat::ClientToScreen(GetHwnd(), &bottomRight);
    }
    const plat::Rect screen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    // The popup works on a copy, so a dismissed palette leaves the bar's colour as it was.
    RGB48 chosen = colour;
    popupOpen = 1;
    // The position is given in pane coordinates, just right of the bar, while the anchor rectangle
    // has been converted to the screen.
    const int32_t result = palette->RunPopup(localBounds.right + kPopupGap, localBounds.top, chosen, &screen);
    popupOpen = 0;
    if (result != 0)
        TakeChosen(chosen);
}

void V_ColorBarButton::TakeChosen(const RGB48& value)
{
    // Stored before NotifyOwner runs, since that copies this field to the other bars and its
    // notification carries no colour value.
    colour = value;
    if (IsPlaced() != 0)
        Draw(kUpdateFull);
    NotifyOwner();
}

// Returns 1 when the command was taken and 0 for other codes. The command applies the colour
// already showing; it does not open the palette.
int32_t V_ColorBarButton::DoCommand(int32_t code, int32_t)
{
    if (static_cast<uint32_t>(code) != kCommandColour)
        return 0;
    NotifyOwner();
    return 1;
}

void V_ColorBarButton::ShowHelp(int32_t x, int32_t y, int32_t)
{
    const plat::Rect hot{x - 8, y - 8, x + 8, y + 8};
    ShowStatusText(x, y, &hot, "Use the Color Bar to change the color of an object.");
}

void V_ColorBarButton::AddToPalette(const RGB48& value)
{
    // Searched for again here, since the preferences may not have had a palette when the owner was
    // set. If there still is none, the colour is not recorded.
    if (palette == nullptr)
        FindPalette();
    if (palette != nullptr)
        palette->SetColor(value);
}

// ---- Hooks -----------------------------------------------------------------------------------

void InstallColorBarHooks()
{
    gMakeColorBarButtonHook = []() -> V_Pane* {
        auto* button = NewObject<V_ColorBarButton>();
        if (button != nullptr)
            button->Init(0);
        return button;
    };
    gAttachColorBarButtonHook = [](V_Pane* pane, V_Controller* window) {
        if (auto* button = dynamic_cast<V_ColorBarButton*>(pane); button != nullptr)
            button->Attach(window);
    };
    // Returns 0 and leaves out untouched when the pane is not a colour bar, so the caller must
    // test the result before using the colour.
    gColorBarButtonColorHook = [](V_Pane* pane, RGB48& out) -> int32_t {
        auto* button = dynamic_cast<V_ColorBarButton*>(pane);
        if (button == nullptr)
            return 0;
        out = button->GetColor();
        return 1;
    };
    gEditPartMakers.colorBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_DesignColorBarPane>(); };
    gEditPartMakers.setButtonColour = [](V_Pane* pane, const RGB48& value) {
        if (auto* button = dynamic_cast<V_ColorBarButton*>(pane); button != nullptr)
            button->SetColor(value);
    };
}
