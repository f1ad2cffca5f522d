// V_ListItem: one row of a list pane (framework/list_pane.h). A row draws itself into the
// row rectangle the pane's layout gives it; subclasses (layers, library entries, textures)
// draw their contents and take clicks. Also kept here: the controller services that list
// panes and button groups report to, and the controllers' small context record.
#pragma once

#include <cstdint>

#include "framework/framework_hooks.h"
#include "framework/v_object.h"
#include "plat/geometry.h"

// ---- Controllers -----------------------------------------------------------------------------

// A document or window controller. Controllers live above this layer; the framework only
// hands them on and reaches them through the hooks below, which they install. A null hook
// does nothing (LayoutChild leaves the rectangle as it is).
class V_Controller;

// The controller's side: gController...Hook (framework/framework_hooks.h).

void ControllerDoButton(V_Controller* owner, int32_t icon, int32_t flags, int32_t clickKind);
void ControllerNotify(V_Controller* owner, void* sender, int32_t value, int32_t code, int32_t extra);
void ControllerLayoutChild(V_Controller* owner, plat::Rect& rect, int32_t flag, int32_t child);

// Six words every controller owns: 0 the world root, 1 the trace root, 2 the selection
// list, 3 the observer, 4 the layer list, 5 the plan-view record. They hold pointers, so
// each word is pointer-sized.
struct V_ControllerContext {
    intptr_t words[6] = {0, 0, 0, 0, 0, 0};

    void Clear();
    // Frees a record made by NewControllerContext; null is ignored.
    static void Delete(V_ControllerContext* context);
};
// A zero-filled record from global memory; null without memory.
[[nodiscard]] V_ControllerContext* NewControllerContext();

// Kept for the feature editor, which calls it; it draws nothing.
void DrawPictureInRect(void* picture, const plat::Rect& rect);

// ---- Rows ------------------------------------------------------------------------------------

// rowBottom of a row scrolled out of view.
constexpr int32_t kRowHidden = -32000;
// Rows are drawn this wide whatever the pane's width.
constexpr int32_t kRowDrawWidth = 500;
constexpr int32_t kListRowHeight = 13;

class V_ListItem : public V_Object {
public:
    // Frees the row (the data it shows is not the row's).
    void Destroy() override;
    // Marks the row selected or not, erases its rectangle (0, top, 500, bottom) to white,
    // draws the contents and inverts the rectangle when selected. On the current context.
    virtual void Draw(int32_t selected);
    // The row's own drawing inside GetRect; the base draws nothing.
    virtual void DrawContents();
    // A click on the row (double clicks, Ctrl+Up and Ctrl+Down, releases); base: nothing.
    virtual void Click(int32_t x, int32_t y, int32_t flags);
    [[nodiscard]] virtual int32_t GetHeight();
    // left 0, top rowBottom - GetHeight(), bottom rowBottom; right left as the caller set it.
    virtual void GetRect(plat::Rect& rect);

    void SetSelected(int32_t flag) { selected = flag; }
    [[nodiscard]] int32_t IsSelected() const { return selected; }
    void SetData(void* pointer) { data = pointer; }
    [[nodiscard]] void* GetData() const { return data; }

    // Fields in the design's order.
    int32_t rowBottom = 0;  // pane y of the row's bottom edge; kRowHidden when out of view
    int32_t selected = 0;   // 1 while drawn as selected
    void* data = nullptr;   // what the row shows; not owned

protected:
    ~V_ListItem() override = default;
};
