// List rows, and the controller services list panes and button groups report to.
#include "framework/list_item.h"

#include "framework/drawing_layer.h"
#include "framework/global_memory.h"


// Hands controller calls to installed hooks, makes and frees the controllers' context records, and
// gives list rows their base drawing. A row's place comes from rowBottom, which the pane must set
// before Draw; Draw then gets the rectangle, erases it, calls DrawContents and inverts the result
// for a selected row.
void ControllerDoButton(V_Controller* owner, int32_t icon, int32_t flags, int32_t clickKind)
{
    if (gControllerDoButtonHook != nullptr)
        gControllerDoButtonHook(owner, icon, flags, clickKind);
}

void ControllerNotify(V_Controller* owner, void* sender, int32_t value, int32_t code, int32_t extra)
{
    if (gControllerNotifyHook != nullptr)
        gControllerNotifyHook(owner, sender, value, code, extra);
}

void ControllerLayoutChild(V_Controller* owner, plat::Rect& rect, int32_t flag, int32_t child)
{
    if (gControllerLayoutChildHook != nullptr)
        gControllerLayoutChildHook(owner, rect, flag, child);
}

void V_ControllerContext::Clear()
{
    for (intptr_t& w : words)
        w = 0;
}

// Goes with NewControllerContext, which builds the record in a global memory block; a plain delete
// would not match that allocation.
void V_ControllerContext::Delete(V_ControllerContext* context) { GlobalFree(context); }

V_ControllerContext* NewControllerContext()
{
    void* block = GlobalAllocZeroed(sizeof(V_ControllerContext));
    return block != nullptr ? ::new (block) V_ControllerContext() : nullptr;
}

void DrawPictureInRect(void*, const plat::Rect&) {}

// ---- V_ListItem ----------------------------------------------------------------------------

void V_ListItem::Destroy() { V_Object::Destroy(); }

void V_ListItem::Draw(int32_t flag)
{
    // Stored before DrawContents runs, so an override can ask IsSelected while drawing.
    selected = flag;
    plat::Rect r{0, 0, kRowDrawWidth, 0};
    GetRect(r);
    r.left = 0;
    r.right = kRowDrawWidth;
    EraseRectangle(r);
    DrawContents();
    if (flag != 0) {
        // Not-XOR with black inverts; the contents may have left another colour set.
        SetForeColor(kColorBlack);
        SelectPattern(kPatternSolid);
        SetPenMode(kPenModeInvert);
        PaintRectangle(r);
        // Put back so that whatever is drawn next is not inverted too.
        SetPenMode(kPenModeNormal);
    }
}

void V_ListItem::DrawContents() {}
void V_ListItem::Click(int32_t, int32_t, int32_t) {}
int32_t V_ListItem::GetHeight() { return kListRowHeight; }

void V_ListItem::GetRect(plat::Rect& rect)
{
    rect.left = 0;
    // With the base height of 13, a rowBottom of 26 gives top 13 and bottom 26.
    rect.top = rowBottom - GetHeight();
    rect.bottom = rowBottom;
}
