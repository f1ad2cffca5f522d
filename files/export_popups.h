// The drop-down lists of the export option panels: view direction, fill colour, colour
// depth, picture size and video compressor. Each fills itself with fixed texts whenever its
// control is made and translates between its 1-based item number (0: no selection) and the
// value the export options record stores.
#pragma once

#include <cstdint>

#include "framework/controls_items.h"
#include "plat/geometry.h"

class V_Array;
class V_EditItem;

// "Top", "Bottom", "Front", "Back", "Left", "Right": view vectors in 16.16.
class V_ViewPopup : public V_ComboItem {
public:
    void FillList() override;
    // The first axis with a non-zero component decides (x, then y, then z); (0, 0, 0) is Bottom.
    void SelectViewVector(int32_t x, int32_t y, int32_t z);
    // The selected item's vector; (0, 0, 0) without a selection.
    void GetViewVector(int32_t out[3]);
};

// "None", "Object", "White": fill values 1, 2, 3.
class V_FillPopup : public V_ComboItem {
public:
    void FillList() override;
    // 1, 2 or 3 select their item; any other value leaves the selection.
    void SelectFill(int32_t fill);
    [[nodiscard]] int32_t GetFill();
};

// "B & W", "4", "16", "256", "Thousands", "Millions": 1, 2, 4, 8, 16, 32 bits per pixel.
// Only "B & W" is offered while the screen depth is unknown.
class V_DepthPopup : public V_ComboItem {
public:
    void FillList() override;
    // 0 and 1 select "B & W"; 2, 4, 8, 16, 32 their item; other values leave the selection.
    virtual void SelectDepth(int32_t bits);
    // The bits of the selection; 0 without one.
    [[nodiscard]] virtual int32_t GetDepth();
};

// The same without "4" and "Thousands": "B & W", "16", "256", "Millions" (1, 4, 8, 32).
class V_DepthPopup24 : public V_DepthPopup {
public:
    void FillList() override;
    // 0 to 2 select "B & W", 4 "16", 24 and 32 "Millions", anything else "256".
    void SelectDepth(int32_t bits) override;
    // "256" (and no selection) gives 8.
    [[nodiscard]] int32_t GetDepth() override;
};

// Export size presets: "320x200", "640x480", "800x600", "1024x768", "Screen", "Window",
// "Custom" (presets 6, 7, 8, 9, 4, 5 and 0). A choice writes the item's size into the width
// and height fields; "Screen" and "Window" are measured on the view's window.
class V_SizePopupMovie : public V_ComboItem {
public:
    void FillList() override;
    void Clicked() override;
    // The window whose screen and content give "Screen" and "Window" (null: none).
    void SetView(void* windowHandle) { view = windowHandle; }
    void SetSizeFields(V_EditItem* widthField, V_EditItem* heightField);
    // The selection's preset and size; "Custom" gives 0 and the fields' numbers (0 for a
    // field that is empty or does not parse).
    [[nodiscard]] int32_t GetPreset(int32_t& width, int32_t& height);
    // 0 Custom, 4 to 9 their item; 1 to 3 and anything else leave the selection.
    void SelectPreset(int32_t preset);

    void* view = nullptr;  // an HWND, not owned
    V_EditItem* widthField = nullptr;   // not owned: the pane owns its items
    V_EditItem* heightField = nullptr;  // not owned

protected:
    // Writes the selection's size into the fields.
    void FillSizeFields();
};

class V_CodecPopup;

// The size list of the Video for Windows panel: a new size is checked against the
// compressor list first.
class V_SizePopup : public V_SizePopupMovie {
public:
    void Clicked() override;
    void SetCodecPopup(V_CodecPopup* popup) { codecPopup = popup; }

    V_CodecPopup* codecPopup = nullptr;  // not owned
};

// "No compression", then the description of every installed video compressor that takes
// frames of the size last checked, in the order the compressor manager lists them.
class V_CodecPopup : public V_ComboItem {
public:
    // Lists the installed compressors ('vidc'), all usable until a size is checked.
    void Init() override;
    void Destroy() override;
    void FillList() override;
    // 0 for "No compression" (or no selection); else the selected compressor's code.
    [[nodiscard]] uint32_t GetHandler();
    // The selected compressor's default quality; -1 for "No compression" or none.
    [[nodiscard]] int32_t GetQuality();
    // Selects the compressor with that code. One that no longer takes the size is reported
    // ("The %s driver does not support this size. ...") and replaced by "No compression",
    // as is a code not in the list. Answers the selected item.
    int32_t SelectHandler(uint32_t handler);
    // Asks every compressor whether it takes frames of the rectangle at `bits` per pixel;
    // when any answer changed, lists the usable ones again and keeps the selection if its
    // compressor is still usable (else reports it, as SelectHandler does).
    void CheckSize(const plat::Rect& rect, int32_t bits);
    // How many compressors the manager listed (usable or not).
    [[nodiscard]] int32_t CompressorCount() const;

    V_Array* compressors = nullptr;  // owned, of V_CompressorEntry

private:
    // The list index of the (n)th usable compressor (n from 1); -1 when there is none.
    [[nodiscard]] int32_t UsableIndex(int32_t n) const;
};
