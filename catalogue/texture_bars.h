// The two texture panes every edit window shows under its colour bar.
//
// V_TextureBar: a swatch of the window's current texture (or "No Texture") with a small
// pop-up mark. Pressed and held for more than kTextureBarHoldTicks it runs the window's
// texture picker beside itself; a choice becomes the current texture and the window is
// told to apply it (notification kNotifyModelEdit, kCodeTexturePicked). A double click,
// or the command 'TEXT', applies the current texture again without the picker.
//
// V_TextureGalleryBar: a drop-down list of the texture sets (texture library files) from
// which the picker offers its textures. The WEATHER library holds the sky pictures and is
// never listed; the list keeps which library each of its entries stands for.
//
// Both come from gEditPartMakers (InstallTextureBarMakers); the window places them by the
// layout codes kEditLayoutUnderGallery (the bar) and kEditLayoutGallery (the set list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/edit_window.h"
#include "framework/button_group.h"
#include "framework/controls_items.h"

class V_Controller;
class V_SceneDocument;
class V_Texture;
class V_TexturePopupPane;

// Program ticks (16 ms) a press must be held, more than this, before the picker opens.
inline constexpr uint32_t kTextureBarHoldTicks = 15;
// The command that applies the current texture.
inline constexpr int32_t kCommandApplyTexture = 0x54455854;  // 'TEXT'
// The swatch: 32 x 32 pixels, 6 from the bar's left and 5 from its top.
inline constexpr int32_t kTextureSwatchLeft = 6;
inline constexpr int32_t kTextureSwatchTop = 5;
inline constexpr int32_t kTextureSwatchSize = 32;

inline constexpr const char* kTextureBarHelp = "Use the Texture Bar to change the texture of an object.";
inline constexpr const char* kTextureGalleryBarHelp = "Use the Texture Gallery Bar to change the set of textures.";
inline constexpr const char* kNoTextureText = "No Texture";

class V_TextureBar : public V_EditPartPane {
public:
    // No texture; nothing pressed.
    void Init(int32_t flags) override;
    // Gives back the image use the bar took for its swatch.
    void Destroy() override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // A double click applies the current texture; any other press starts the hold.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    // Held long enough inside the bar: the picker, then the choice applied.
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    // 'TEXT' on an enabled bar applies the current texture: 1. Anything else: 0.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    // The window that makes the bar binds it: the window becomes the owner.
    void Bind(V_EditWindow* window, int32_t code) override;

    // Stores the reference only (the eyedroppers): no image use is taken.
    void SetTexture(V_Texture* value) override { current = value; }
    [[nodiscard]] V_Texture* GetTexture() override { return current; }

    void SetOwner(V_Controller* window) { owner = window; }
    void SetModel(V_SceneDocument* value) { model = value; }
    void SetPopupPane(V_TexturePopupPane* pane) { picker = pane; }
    [[nodiscard]] V_TexturePopupPane* GetPopupPane() const { return picker; }
    // Makes `chosen` current as a choice in the picker does (image uses moved, redrawn)
    // and tells the owner to apply it.
    void TakeChoice(V_Texture* chosen);
    // Tells the owner to apply the current texture.
    void SendApply();

    V_Controller* owner = nullptr;
    V_SceneDocument* model = nullptr;
    V_Texture* current = nullptr;
    uint32_t pressTick = 0;
    // 1 from a press until the picker opened for it (or the button came up).
    int32_t holding = 0;
    V_TexturePopupPane* picker = nullptr;
    // The texture whose image the bar holds a use of, for its swatch (null: none). Not
    // always the current one: an eyedropper sets the current texture without a use.
    V_Texture* imageHeld = nullptr;

protected:
    ~V_TextureBar() override = default;

private:
    // The swatch's image: the use moves from the texture held to `texture`.
    void HoldImageOf(V_Texture* texture);
};

class V_TextureGalleryBar;

// The drop-down list of texture sets over the gallery bar.
class V_TextureSetCombo : public V_ComboItem {
public:
    // Nothing: the control draws itself.
    void Draw() override {}
    // The sets' names; the current library's entry selected.
    void FillList() override;
    // The bar's rectangle: the closed field (the open list finds its own room below).
    void SetBounds(const plat::Rect& rect) override;
    // The base's handling, then SelectionChanged with the entry chosen.
    [[nodiscard]] int32_t Notify(plat::HWND from, int32_t code) override;
    // Entry n (1-based) makes its library current and tells the program (-140); nothing
    // for 0 or an entry the list does not have. True when a library was chosen.
    bool SelectionChanged(int32_t n);
    // Takes the bar's bounds again.
    void Relayout();

    // The names listed and, entry by entry, the index of the library it stands for.
    [[nodiscard]] const std::vector<std::string>& Names() const { return names; }
    [[nodiscard]] const std::vector<int32_t>& Libraries() const { return libraries; }
    // The 1-based entry of the current library (0 when it is not listed).
    [[nodiscard]] int32_t CurrentEntry() const;
    // Fills names and libraries from gTextureLibraries; no control needed.
    void BuildTable();

    V_Pane* bar = nullptr;  // the owner pane, also with the control not made

private:
    std::vector<std::string> names;
    std::vector<int32_t> libraries;
};

class V_TextureGalleryBar : public V_EditPartPane {
public:
    // With flag kPaneDimWhenInactive: makes the blank icon cell and the set list over the
    // bar, its current library's entry selected.
    void Init(int32_t flags) override;
    // The icon cell goes, then the pane with its list.
    void Destroy() override;
    // The list takes the bar's bounds again; the cell is drawn behind it.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void SizeChanged() override;
    // The base's press handling on an enabled bar, not for a double click.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    void Bind(V_EditWindow* window, int32_t code) override;
    void SetOwner(V_Controller* window) { owner = window; }

    [[nodiscard]] V_TextureSetCombo* Combo() const { return combo; }

    V_Controller* owner = nullptr;
    V_ButtonCell* iconCell = nullptr;  // owned
    V_TextureSetCombo* combo = nullptr;  // in the pane's items

protected:
    ~V_TextureGalleryBar() override = default;
};

// The name a texture library file is listed by: every letter after the first in lower
// case. Empty for the WEATHER library (any case), which is never listed.
[[nodiscard]] std::string TextureSetName(const std::string& fileName);

// Puts the bars' makers into gEditPartMakers (textureBar, textureGalleryBar and the
// caption pane kPartCaptionPane, a gallery bar of its own).
void InstallTextureBarMakers();
