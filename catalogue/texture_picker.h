// V_TexturePopupPane: the pop-up list from which a Texture Bar takes a new current texture.
// It runs as a pop-up pane (V_Pane::RunAsPopup) while the mouse button that opened it stays
// down and lists "No Texture", a separator and every texture of the current texture
// library (gCurrentTextureList, catalogue/gallery_catalogue.h), each with a 32 x 32
// thumbnail and its name; the row under the pointer when the button is released is the
// choice. A check mark shows the picker's own previous choice.
//
// Rows, with k textures in the shared extra list (always empty: nothing fills it) and
// n = k + library textures + 2: row 0 "No Texture"; rows 1..k the extra textures; row k + 1
// the separator, never chosen; library texture t at row t + k + 2.
//
// Geometry (pane pixels, right and bottom exclusive): rows 192 x 36; the list from (0, 6)
// with 36 x visible rows + 4 pixels; arrows at the top and bottom right corners; the pop-up
// 192 x (36 x visible rows + 17). Visible rows: (screen height - 12) / 36 - 1, at most n and
// at most 10.
//
// The first row and the chosen texture are kept from one opening to the next; an opening
// starts again at row 0 when the list has grown too short for the first row kept.
//
// Every edit window makes one through gEditPartMakers.texturePopup (document/document_hooks.h)
// and binds itself as its owner; the window's Texture Bar runs it.
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "framework/colour.h"
#include "framework/v_pane.h"
#include "plat/geometry.h"

class V_Controller;
class V_Texture;
class V_TextureList;

inline constexpr int32_t kPickerRowWidth = 192;
inline constexpr int32_t kPickerRowHeight = 36;
inline constexpr int32_t kPickerMostRows = 10;
// The highlight rectangle when no name box is highlighted.
inline constexpr int32_t kPickerNoHighlight = -32767;

class V_TexturePopupPane : public V_EditPartPane {
public:
    // Nothing chosen, first row 0, no chosen texture, no highlight.
    void Init(int32_t flags) override;
    // The shared extra list goes with the last picker.
    void Destroy() override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // kAdjustPopup: Layout for the point the pop-up opens at (TrackChoice keeps it).
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // Held: highlights the row under the pointer, or scrolls one row past either end of
    // the list. Released: the row under the release itself, or nothing.
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;

    // The edit window the picker belongs to; the picker does not use it.
    void SetOwner(V_Controller* window) { owner = window; }
    // The window that makes the picker binds it: the window becomes the owner.
    void Bind(V_EditWindow* window, int32_t code) override;
    // Runs the picker at (x, y) of the current pane (inset 1, beside `screenRect` when
    // given) until the release, then TakeChoice; with a choice `out` becomes the chosen
    // texture (null for "No Texture"). Answers TakeChoice's result; 0 leaves `out` alone.
    int32_t TrackChoice(int32_t x, int32_t y, V_Texture*& out, const plat::Rect* screenRect);
    // 0 with nothing chosen; else the chosen row's texture becomes the chosen one: 1.
    int32_t TakeChoice();
    // The rows and the pop-up's rectangle (from (0, 0)) for an opening at the screen point.
    void Layout(plat::Rect& out, plat::Point screenPoint);
    // The row's texture: null for "No Texture", the separator and rows past the end.
    [[nodiscard]] V_Texture* GetRowTexture(int32_t row) const;
    [[nodiscard]] plat::Rect GetRowRect(int32_t row) const;
    [[nodiscard]] int32_t GetWidth() const { return kPickerRowWidth; }
    // n, the number of rows.
    [[nodiscard]] int32_t RowCount() const;
    [[nodiscard]] int32_t SeparatorRow() const;

    void DrawRows();
    void DrawRow(int32_t row);
    void DrawSwatch(int32_t row);
    void DrawArrows();
    // Frames the row's name box (-1: none), taking the old frame away first.
    void Highlight(int32_t row);

    // The textures shown between "No Texture" and the separator, shared by every picker;
    // emptied whenever it is consulted, so there are none.
    static V_TextureList* GetExtraTextures();

    V_Controller* owner = nullptr;
    int32_t rowWidth = kPickerRowWidth;
    int32_t rowHeight = kPickerRowHeight;
    int32_t visibleRows = 0;
    int32_t firstRow = 0;
    plat::Rect listRect{};
    plat::Rect upArrow{};
    plat::Rect downArrow{};
    plat::Rect highlight{kPickerNoHighlight, kPickerNoHighlight, kPickerNoHighlight, kPickerNoHighlight};
    int32_t choiceState = 0;
    int32_t chosenRow = 0;
    V_Texture* chosenTexture = nullptr;
    plat::Point openPoint{};  // where the pop-up opens, on the screen

protected:
    ~V_TexturePopupPane() override = default;

private:
    [[nodiscard]] int32_t Depth() const;
    [[nodiscard]] RGB48 FaceColour() const;
    [[nodiscard]] plat::Rect NameBox(int32_t row) const;
    [[nodiscard]] int32_t ExtraCount() const;
    // The row under a point of the list, or -1 (the separator and past the last row too).
    [[nodiscard]] int32_t RowAt(int32_t x, int32_t y) const;
    void TakeRow(int32_t x, int32_t y);
};

// Puts the picker's maker into gEditPartMakers.texturePopup.
void InstallTexturePickerMaker();
