// The Color Bar: a small pane showing a window's current colour. Holding the mouse button
// on it for more than 15 ticks pops up the colour palette of the window's object-defaults
// section (editors/color_palette.h) beside it; a colour chosen there, a double click or
// the 'COLR' command tell the owning window to apply the colour (notification 6, 1006).
// The owner decides what the colour applies to.
//
// V_ColorBarButton is the document's shared button (child 7: the Design windows' side
// column and the Walk View's tool column), re-attached to whichever window is active;
// V_DesignColorBarPane is an edit window's own bar under its tool host (layout 35). Both
// derive from V_EditPartPane so the edit window places, binds and lets go of them as its
// other parts; a window that goes lets go of a bar it owns (Bind(nullptr, 0), or Attach
// with no window), so no bar keeps a dead owner.
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "framework/colour.h"

class V_ColorPalettePane;
class V_Controller;

// Press-and-hold: the palette opens once the button has been held more than this many
// ticks (the editable lists' threshold too).
constexpr uint32_t kColorBarHoldTicks = 15;
constexpr uint32_t kCommandColour = 0x434F4C52;  // 'COLR'

class V_ColorBarButton : public V_EditPartPane {
public:
    // Layout code 7 until bound otherwise.
    void Init(int32_t flags) override;
    // Stores the owner, finds the palette through its preferences and takes the palette's
    // most recent custom colour (the empty mark (1, 2, 3) without one). Null: lets go.
    virtual void Attach(V_Controller* controller);
    // V_EditPartPane's binding; the window becomes the owner too.
    void Bind(V_EditWindow* window, int32_t code) override;
    // Asks the owner with the layout code.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    int32_t DoCommand(int32_t code, int32_t argument) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] RGB48 GetColour() override { return colour; }
    void SetColour(const RGB48& value) override { colour = value; }

    void SetColor(const RGB48& value) { colour = value; }
    [[nodiscard]] RGB48 GetColor() const { return colour; }
    // Makes the colour current in the palette and first among its custom colours.
    void AddToPalette(const RGB48& value);

    V_Controller* owner = nullptr;
    V_ColorPalettePane* palette = nullptr;
    uint32_t pressTicks = 0;
    int32_t popupOpen = 0;  // a hold while the palette is up is not another

protected:
    ~V_ColorBarButton() override = default;
    // Tells the owner to apply the colour (6, 1006), its other bar showing it first.
    void NotifyOwner();
    void FindPalette();
    // The chosen colour: shown, then the owner is told.
    void TakeChosen(const RGB48& value);
};

// An edit window's own bar, placed under the tool host.
class V_DesignColorBarPane : public V_ColorBarButton {
protected:
    ~V_DesignColorBarPane() override = default;
};

// Installs the colour button's hooks and the edit windows' bar maker and colour setter
// (document/document_hooks.h).
void InstallColorBarHooks();
