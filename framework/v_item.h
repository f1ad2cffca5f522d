// V_Item: a rectangular area of a pane that draws itself and may take presses, tracking,
// the keyboard focus and control notifications (static texts, edit fields, buttons, the
// scroll-bar objects). Items have a root of their own, not V_Object: they are made with
// NewItem (zero-filled, then Init) and released with their virtual Destroy.
//
// An item lives in one pane's V_ItemList (framework/item_list.h), which owns it. Its
// `owner` is the pane while the pane is placed in a window, null otherwise; controls
// exist as child windows only between SetOwner and ClearOwner.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "framework/global_memory.h"
#include "plat/geometry.h"
#include "plat/handles.h"

class V_Pane;

// Text style of an item. Flag bit 2 keeps the opaque background while the item draws text.
struct V_ItemStyle {
    int32_t first = 0;  // kept, not consulted by the framework
    int32_t face = 0;
    int32_t styleBits = 0;
    int32_t size = 0;   // character height in pixels
    int16_t flags = 0;
};

class V_Item {
public:
    // owner null; style face 7 ("MS Sans Serif"), bold, size 8, flags 3.
    virtual void Init();
    // Runs the destructors and frees the item; the pointer is dead afterwards.
    virtual void Destroy();
    virtual void SetOwner(V_Pane* pane);
    virtual void ClearOwner();
    virtual void Draw();
    virtual void Refresh();
    // Non-zero when the item takes the press; items test the point themselves.
    [[nodiscard]] virtual int32_t MouseDown(int32_t x, int32_t y, int32_t flags);
    // Non-zero stops the tracking of the items behind; the base answers 1.
    [[nodiscard]] virtual int32_t MouseTrack(int32_t x, int32_t y, int32_t flags);
    virtual void SetBounds(const plat::Rect& rect);
    virtual void GetBounds(plat::Rect& out);
    virtual void TakeFocus();
    virtual void DrawingChanged(int32_t flag);
    virtual void Activate(int32_t flag);
    [[nodiscard]] virtual int32_t HasControl();
    virtual void SetStyle(const V_ItemStyle& style);
    virtual void GetStyle(V_ItemStyle& out);
    // The window style bits a control is created with; 0 for plain items.
    [[nodiscard]] virtual int32_t GetControlStyle();
    [[nodiscard]] virtual int32_t Notify(plat::HWND control, int32_t code);
    virtual void SetControlFocus();

    [[nodiscard]] V_Pane* GetOwner() const { return owner; }

    V_Item() = default;

    // Fields in the design's order; all zero is an item before Init.
    V_Pane* owner = nullptr;
    plat::Rect bounds{};  // in the owner pane's coordinates
    V_ItemStyle style{};

protected:
    virtual ~V_Item() = default;
    V_Item(const V_Item&) = delete;
    V_Item& operator=(const V_Item&) = delete;
};

// A zero-filled T with its virtual table, not yet Init-ialised; null without memory.
template <class T>
[[nodiscard]] T* NewItem()
{
    static_assert(std::is_base_of_v<V_Item, T>, "NewItem makes items only");
    void* block = GlobalAllocZeroed(sizeof(T));
    if (block == nullptr)
        return nullptr;
    return ::new (block) T();
}
