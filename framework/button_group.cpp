// Button groups: cells, layout, drawing, the press / track / release protocol with the
// hold timer of alternatives, and the radio, mode and toggle families.
#include "framework/button_group.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "framework/app_palette.h"
#include "framework/bevel.h"
#include "framework/device.h"
#include "framework/drawing_layer.h"
#include "framework/global_memory.h"
#include "framework/list_item.h"
#include "framework/v_pane.h"
#include "plat/clock.h"

// Lays out, draws and runs groups of character-icon buttons. A group owns heap-allocated cells;
// Layout gives them bounds, HitTest turns a point into an index, and the press, track and release
// calls change cell states, call the group's virtual handlers and redraw. Setters mark a cell
// changed and drawing clears the mark, so DrawChanged repaints only what moved. Radio and mode
// groups report the icon to their owner and then raise the other buttons of the set; toggle groups
// report themselves. Init must come before Populate, and Layout before hit tests or drawing. The
// hold timer is shared by all groups.
int32_t gThreeDLook = 1;

namespace {

// The hold timer: one for the whole program, cleared on every press and whenever the
// pointer moves to another button, started by the first track over a button with
// alternatives.
bool gHoldRunning = false;
// Meaningful only while gHoldRunning is true; TrackPress sets both together.
uint32_t gHoldStartTicks = 0;

constexpr RGB48 kDownCharColor{0xFFFF, 0xFFFF, 0x4000};
constexpr RGB48 kSecondCharColor{0xFFFF, 0x4000, 0x4000};
constexpr int32_t kOpaqueBackground = 4;
constexpr int32_t kButtonFontSize = 16;

RGB48 CharColor(int32_t state)
{
    // Only Draw3D uses these colours. DrawFlat shows any state other than up through DrawMonoCell
    // instead, so there the two down states look alike.
    if (state == kButtonDown)
        return kDownCharColor;
    if (state == kButtonDownSecond)
        return kSecondCharColor;
    return kColorBlack;
}

// Cells up to 10 high get no bevel, a smaller alternatives mark and no shift of the character when
// pressed. Both standard heights, 23 and 18, count as tall.
bool Tall(const plat::Rect& b) { return b.bottom - b.top > 10; }

// Top-left of the character: centred on the 16-pixel cell of the font, 3 pixels high.
plat::Point CharOrigin(const plat::Rect& b)
{
    // For a cell from 0 to 25 this gives (25 - 1 - 0 - 16) >> 1 = 4.
    const int32_t x = b.left + ((b.right - 1 - b.left - 16) >> 1);
    // For a cell from 0 to 23 this gives (0 + 23 - 11) / 2 - 3 = 3; an inactive cell, 0 to 18,
    // gives 0.
    const int32_t y = (Tall(b) ? (b.top + b.bottom - 11) / 2 : (b.top + b.bottom - 8) / 2) - 3;
    return plat::Point{x, y};
}

// The small wedge pointing right that marks a button with alternatives, in the current pen.
void DrawAlternativesMark(const plat::Rect& b)
{
    const bool tall = Tall(b);
    const int32_t c = tall ? 4 : 3;
    const int32_t yc = tall ? b.bottom - 6 : b.bottom - 5;
    // Two upright strokes, the longer one on the left, make the wedge. In a 25 by 23 cell at the
    // origin yc is 17: the short one runs at x = 20 from 16 to 18, the long one at x = 19 from 15
    // to 19.
    MovePenTo(b.right - c - 1, yc - 1);
    DrawLineTo(b.right - c - 1, yc + 1);
    MovePenTo(b.right - c - 2, yc - 2);
    DrawLineTo(b.right - c - 2, yc + 2);
}

void DrawIconChar(const V_ButtonCell& cell, plat::Point at)
{
    if (cell.GetIcon() == kBlankIcon)
        return;
    // Transparent mode keeps the cell's face visible around the character; the opaque mode is put
    // back for whatever is drawn next.
    SetBackgroundMode(kBackgroundTransparent);
    DrawCharAt(static_cast<char>(cell.GetIcon()), at);
    SetBackgroundMode(kOpaqueBackground);
}

}  // namespace

// The start tick may stay stale, because TrackPress sets it again when it restarts the timer.
void ClearAlternativesHoldTimer() { gHoldRunning = false; }
bool IsAlternativesHoldTimerRunning() { return gHoldRunning; }

// ---- V_ButtonCell --------------------------------------------------------------------------

void V_ButtonCell::Init(int32_t newIcon)
{
    icon = static_cast<int16_t>(newIcon);
    bounds = plat::Rect{};
    state = kButtonUp;
    alternatives = nullptr;
    changed = 1;
}

void V_ButtonCell::SetIcon(int32_t newIcon)
{
    // Marks the cell changed even when the icon is the same, unlike SetState.
    icon = static_cast<int16_t>(newIcon);
    changed = 1;
}

void V_ButtonCell::SetState(int32_t newState)
{
    // Callers can set the state of a whole range of buttons, as PressOnly does, and only the cells
    // that really differ are redrawn.
    if (state != newState)
        changed = 1;
    state = newState;
}

void V_ButtonCell::SetBounds(const plat::Rect& rect)
{
    // The mark is set even for equal bounds, so after a Layout the next DrawChanged repaints every
    // cell that was placed.
    bounds = rect;
    changed = 1;
}

void V_ButtonCell::SetHelp(const char* text)
{
    helpText = text;
    changed = 1;
}

bool V_ButtonCell::Contains(int32_t x, int32_t y) const
{
    return x >= bounds.left && x <= bounds.right && y >= bounds.top && y <= bounds.bottom;
}

void V_ButtonCell::SetAlternatives(V_ButtonGroup* group)
{
    // The group is attached even when it is empty; the cell then keeps its own icon and help.
    alternatives = group;
    changed = 1;
    if (group == nullptr || group->Count() == 0)
        return;
    // The scan does not stop at the first hit, so the last button down wins: with states up, down,
    // down, shown becomes 2. Icon and help are copied here, so later changes inside the group do
    // not show until the choice is taken again.
    int32_t shown = 0;
    for (int32_t i = 0; i < group->Count(); ++i)
        if (group->ButtonState(i) != kButtonUp)
            shown = i;
    currentAlternative = shown;
    icon = static_cast<int16_t>(group->ButtonIcon(shown));
    helpText = group->ButtonHelp(shown);
}

void V_ButtonCell::CycleAlternative()
{
    if (alternatives == nullptr || alternatives->Count() == 0)
        return;
    // States in the alternatives group are set directly, without its Click, so no owner hears of
    // the change from here; DoSelect tells the owner itself.
    alternatives->SetButtonState(currentAlternative, kButtonUp);
    // With three alternatives the index goes 0, 1, 2 and back to 0.
    currentAlternative = currentAlternative + 1 >= alternatives->Count() ? 0 : currentAlternative + 1;
    SetIcon(alternatives->ButtonIcon(currentAlternative));
    helpText = alternatives->ButtonHelp(currentAlternative);
    alternatives->SetButtonState(currentAlternative, kButtonDown);
}

void V_ButtonCell::Draw3D()
{
    const ButtonColors& colors = state != kButtonUp ? gButtonDownColors : gButtonUpColors;
    // Separators, fillers and plain cells are painted in the down colours whatever their state,
    // and carry neither a character nor a mark.
    if (GetIcon() < kFirstIconChar) {
        DrawFlatCell(bounds, gButtonDownColors);
        changed = 0;
        return;
    }
    const bool tall = Tall(bounds);
    if (tall)
        DrawRaisedBevel(bounds, colors);
    else
        DrawFlatCell(bounds, colors);
    plat::Point at = CharOrigin(bounds);
    // The character of a pressed bevelled cell moves one pixel right and down, so that it seems to
    // sink with the button.
    if (tall && state != kButtonUp) {
        ++at.x;
        ++at.y;
    }
    SetForeColor(CharColor(state));
    DrawIconChar(*this, at);
    if (alternatives != nullptr)
        DrawAlternativesMark(bounds);
    changed = 0;
}

void V_ButtonCell::DrawFlat()
{
    if (GetIcon() < kFirstIconChar) {
        const plat::Rect r{bounds.left - 1, bounds.top - 1, bounds.right, bounds.bottom};
        EraseRectangle(r);
        FrameRectangle(r);
        changed = 0;
        return;
    }
    DrawMonoCell(bounds, state != kButtonUp ? 1 : 0);
    DrawIconChar(*this, CharOrigin(bounds));
    if (alternatives != nullptr)
        DrawAlternativesMark(bounds);
    changed = 0;
}

// ---- V_ButtonGroup: cells ------------------------------------------------------------------

int32_t V_ButtonGroup::Init(int32_t newColumns)
{
    columns = newColumns;
    // The result is kept so that the group still gets its active state and cell size when the
    // array's allocation fails.
    const int32_t result = InitItems(0, 16);
    SetActive(1);
    return result;
}

void V_ButtonGroup::Destroy()
{
    // The cells go first, while the array can still hand them out. The count is then set to 0 so
    // that the base Destroy sees no freed pointers.
    for (int32_t i = 0; i < Count(); ++i)
        GlobalFree(Item(i));
    (void)SetCount(0);
    V_Array::Destroy();
}

int32_t V_ButtonGroup::Remove(int32_t index)
{
    // Fetched before the removal, since afterwards the index names another cell or none. When
    // removal fails the cell is still in the list and must not be freed.
    V_ButtonCell* cell = Cell(index);
    const int32_t result = V_Array::Remove(index);
    if (result == 0)
        GlobalFree(cell);
    return result;
}

void V_ButtonGroup::SetActive(int32_t flag)
{
    // A repeated call with the same flag changes nothing. Only the cell size changes here; bounds
    // already given to the cells stay until the next Layout.
    if (flag == active)
        return;
    active = flag;
    cellWidth = kCellWidth;
    cellHeight = flag != 0 ? kCellHeightActive : kCellHeightInactive;
}

void V_ButtonGroup::Click(int32_t, int32_t) {}
void V_ButtonGroup::ButtonReleased(int32_t, int32_t, int32_t) {}
void V_ButtonGroup::ButtonTracked(int32_t, int32_t, int32_t) {}
void V_ButtonGroup::SetOwner(V_Controller*) {}

int32_t V_ButtonGroup::AddButton(int32_t icon)
{
    // The cell is built inside a zeroed global block, which is why it is released with GlobalFree
    // and not with delete.
    void* block = GlobalAllocZeroed(sizeof(V_ButtonCell));
    if (block == nullptr)
        return kArrayOutOfMemory;
    auto* cell = ::new (block) V_ButtonCell();
    cell->Init(icon);
    const int32_t index = AppendItem(cell);
    // A cell that did not get into the list has no other owner, so it is freed here and the
    // negative array code is passed on.
    if (index < 0)
        GlobalFree(cell);
    return index;
}

V_ButtonCell* V_ButtonGroup::Cell(int32_t index) const
{
    V_ButtonCell* cell = nullptr;
    // An index the array refuses gives null. The accessors below rely on it: setters then do
    // nothing, and getters answer up, icon 0, null help or an empty rectangle.
    if (GetItem(index, cell) != 0)
        return nullptr;
    return cell;
}

void V_ButtonGroup::SetButtonAlternatives(int32_t index, V_ButtonGroup* group)
{
    if (V_ButtonCell* c = Cell(index))
        c->SetAlternatives(group);
}

void V_ButtonGroup::SetButtonState(int32_t index, int32_t state)
{
    if (V_ButtonCell* c = Cell(index))
        c->SetState(state);
}

int32_t V_ButtonGroup::ButtonState(int32_t index) const
{
    const V_ButtonCell* c = Cell(index);
    return c != nullptr ? c->GetState() : kButtonUp;
}

void V_ButtonGroup::SetButtonIcon(int32_t index, int32_t icon)
{
    if (V_ButtonCell* c = Cell(index))
        c->SetIcon(icon);
}

int32_t V_ButtonGroup::ButtonIcon(int32_t index) const
{
    const V_ButtonCell* c = Cell(index);
    return c != nullptr ? c->GetIcon() : 0;
}

void V_ButtonGroup::SetButtonHelp(int32_t index, const char* text)
{
    if (V_ButtonCell* c = Cell(index))
        c->SetHelp(text);
}

const char* V_ButtonGroup::ButtonHelp(int32_t index) const
{
    const V_ButtonCell* c = Cell(index);
    return c != nullptr ? c->GetHelp() : nullptr;
}

void V_ButtonGroup::ButtonBounds(int32_t index, plat::Rect& out) const
{
    const V_ButtonCell* c = Cell(index);
    out = c != nullptr ? c->bounds : plat::Rect{};
}

int32_t V_ButtonGroup::FirstDown(int32_t from) const
{
    // A negative start counts as 0. Both down states qualify, unlike in PressedIcon, which accepts
    // kButtonDown only.
    for (int32_t i = std::max(from, 0); i < Count(); ++i)
        if (ButtonState(i) != kButtonUp)
            return i;
    return -1;
}

// ---- Layout and hits -----------------------------------------------------------------------

void V_ButtonGroup::Layout(plat::Rect& rect, const plat::Point* offset)
{
    const int32_t dx = offset != nullptr ? offset->x : 0;
    const int32_t dy = offset != nullptr ? offset->y : 0;
    const int32_t n = Count();
    if (columns > 0) {
        // Rounds up: 7 buttons in 3 columns make 2 + 1 = 3 rows.
        rows = n / columns + (n % columns != 0 ? 1 : 0);
        boundsRect = plat::Rect{};
        for (int32_t i = 0; i < n; ++i) {
            // With 25 by 23 cells and 3 columns, cell 5 is in column 2 of row 1, at x = 50, y =
            // 23.
            const int32_t x = cellWidth * (i % columns), y = cellHeight * (i / columns);
            const plat::Rect r{x, y, x + cellWidth, y + cellHeight};
            boundsRect.right = std::max(boundsRect.right, r.right);
            boundsRect.bottom = std::max(boundsRect.bottom, r.bottom);
            Cell(i)->SetBounds(plat::Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
        }
        rect = boundsRect;
        return;
    }
    // From here on columns is negative, so perRow is at least 1.
    if (pane == nullptr || columns == 0)
        return;

    // Stretched rows. -columns computed in 64 bits: the most negative count must not wrap.
    const int64_t perRow = -int64_t{columns};
    const int32_t width = rect.right - rect.left;
    boundsRect = rect;
    boundsRect.bottom = boundsRect.top;
    int32_t y = 0;
    int32_t next = 0;
    while (next < n) {
        // A break is handled before a row is gathered, so the row starting below has at least one
        // ordinary cell and k cannot be 0 in the division.
        if (Cell(next)->GetIcon() == kIconRowBreak) {
            Cell(next)->SetBounds(plat::Rect{dx, y + dy, width + dx, y + kRowBreakHeight + dy});
            y += kRowBreakHeight;
            boundsRect.bottom = std::max(boundsRect.bottom, y);
            ++next;
            continue;
        }
        int32_t k = 0;
        while (next + k < n && k < perRow && (k == 0 || Cell(next + k)->GetIcon() != kIconRowBreak))
            ++k;
        // A width of 103 shared by 4 cells gives 25 each and 3 left over. The first filler in the
        // row becomes 28 wide, or the last cell when there is no filler.
        const int32_t share = width / k, rest = width % k;
        int32_t wide = k - 1;
        for (int32_t i = 0; i < k; ++i)
            if (Cell(next + i)->GetIcon() == kIconFiller) {
                wide = i;
                break;
            }
        int32_t x = 0;
        for (int32_t i = 0; i < k; ++i) {
            const int32_t w = share + (i == wide ? rest : 0);
            Cell(next + i)->SetBounds(plat::Rect{x + dx, y + dy, x + w + dx, y + cellHeight + dy});
            x += w;
        }
        y += cellHeight;
        boundsRect.bottom = std::max(boundsRect.bottom, y);
        next += k;
    }
    rect = boundsRect;
}

int32_t V_ButtonGroup::HitTest(int32_t x, int32_t y) const
{
    // Points with a negative coordinate miss at once, whatever bounds the cells have.
    if (x < 0 || y < 0)
        return -1;
    for (int32_t i = 0; i < Count(); ++i) {
        const V_ButtonCell* c = Cell(i);
        // Neighbours share an edge, so the lower index wins there: in a grid of 25-wide cells
        // without offset, x = 25 in the top row belongs to cell 0. A cell without a character ends
        // the search with -1, even if a later cell also contains the point.
        if (c->Contains(x, y))
            return c->GetIcon() < kFirstIconChar ? -1 : i;
    }
    return -1;
}

// ---- Drawing -------------------------------------------------------------------------------

void V_ButtonGroup::DrawCells(int32_t depth, bool onlyChanged)
{
    SelectFont(kFaceButtons, kButtonFontSize, 0);
    // Depths 1 and 2 use the flat look; the bevels need more colours.
    const bool threeD = depth > 2 && gThreeDLook != 0;
    for (int32_t i = 0; i < Count(); ++i) {
        V_ButtonCell* c = Cell(i);
        if (onlyChanged && c->changed == 0)
            continue;
        if (threeD)
            c->Draw3D();
        else
            c->DrawFlat();
    }
    SetBackgroundMode(kOpaqueBackground);
    SetForeColor(kColorBlack);
}

void V_ButtonGroup::DrawAll(const plat::Rect&, int32_t depth) { DrawCells(depth, false); }
void V_ButtonGroup::DrawChanged(int32_t depth) { DrawCells(depth, true); }

// ---- Mouse protocol ------------------------------------------------------------------------

void V_ButtonGroup::PressButton(int32_t index, int32_t flags, int32_t depth)
{
    gHoldRunning = false;
    V_ButtonCell* c = Cell(index);
    if (c == nullptr)
        return;
    // The state flips before Click, so the handler sees the new one. Pressing a radio button that
    // is already down raises it for a moment, and its Click puts it down again.
    c->SetState(c->GetState() == kButtonUp ? kButtonDown : kButtonUp);
    Click(index, flags);
    DrawChanged(depth);
}

void V_ButtonGroup::TrackPress(int32_t index, int32_t lastIndex, int32_t& pressedFlag, int32_t flags,
                               int32_t depth)
{
    if (index != lastIndex) {
        // This matters when the pointer has left the buttons: index then names no cell, and the
        // button last pressed by tracking goes up with none replacing it.
        if (pressedFlag != 0 && lastIndex >= 0)
            SetButtonState(lastIndex, kButtonUp);
        if (Cell(index) != nullptr) {
            pressedFlag = 1;
            // All buttons are raised first, so tracking leaves exactly one down, whatever was down
            // before.
            for (int32_t i = 0; i < Count(); ++i)
                SetButtonState(i, kButtonUp);
            SetButtonState(index, kButtonDown);
        }
        DrawChanged(depth);
        gHoldRunning = false;
    }
    V_ButtonCell* c = Cell(index);
    if (c != nullptr && c->alternatives != nullptr) {
        const uint32_t now = plat::GetAppTicks();
        if (!gHoldRunning) {
            gHoldRunning = true;
            // The first track only starts the clock. The unsigned subtraction below stays right
            // when the tick counter wraps, and with a limit of 30 the pop-up opens from 31 elapsed
            // ticks.
            gHoldStartTicks = now;
        } else if (now - gHoldStartTicks > kAlternativesHoldTicks) {
            // The timer keeps running: the pop-up's run releases the press that started it,
            // and the next press or move to another button clears it.
            if (c->PopUpAlternatives(active) != 0) {
                DrawChanged(depth);
                // A changed alternative counts as a click on the button, now with its new icon,
                // and ButtonTracked is skipped for this call.
                Click(index, flags);
                return;
            }
        }
    }
    ButtonTracked(index, lastIndex, flags);
}

void V_ButtonGroup::ReleasePress(int32_t index, int32_t pressIndex, int32_t flags, int32_t depth)
{
    // The handler runs before the redraw, so the states it changes appear at once.
    ButtonReleased(index, pressIndex, flags);
    DrawChanged(depth);
}

void V_ButtonGroup::SelectButton(int32_t index)
{
    // Only the first button down is released. The owner is not told; DoSelect does that
    // separately.
    const int32_t down = FirstDown();
    if (down >= 0)
        SetButtonState(down, kButtonUp);
    if (index >= 0)
        SetButtonState(index, kButtonDown);
    if (pane != nullptr)
        pane->Draw(kUpdateChangedCells);
}

// ---- Radio family --------------------------------------------------------------------------

namespace {

int32_t ClickKind(int32_t flags) { return (flags & 0x10000) != 0 ? 2 : 1; }

// Every button of [first, last] up but `index`, which is down.
void PressOnly(V_ButtonGroup& g, int32_t index, int32_t first, int32_t last)
{
    // Buttons outside the range are untouched, and last may lie beyond the end. An index outside
    // the range leaves the whole range up.
    for (int32_t i = first; i <= last && i < g.Count(); ++i)
        g.SetButtonState(i, i == index ? kButtonDown : kButtonUp);
}

void GiveOwnerToAlternatives(V_ButtonGroup& g, V_Controller* owner)
{
    // Only alternatives already attached are reached, so attach them before setting the owner. The
    // test against the group itself stops endless recursion when a group is its own alternative.
    for (int32_t i = 0; i < g.Count(); ++i)
        if (V_ButtonGroup* alt = g.Cell(i)->alternatives; alt != nullptr && alt != &g)
            alt->SetOwner(owner);
}

}  // namespace

void V_RadioGroup::Click(int32_t index, int32_t flags)
{
    previousIndex = defaultIndex;
    // The owner is called before the other buttons go up, so during the call the old button may
    // still be down beside the new one.
    ControllerDoButton(owner, ButtonIcon(index), flags, ClickKind(flags));
    if (pane != nullptr)
        pane->Focus();
    PressOnly(*this, index, 0, Count() - 1);
}

void V_RadioGroup::SetOwner(V_Controller* newOwner)
{
    owner = newOwner;
    GiveOwnerToAlternatives(*this, newOwner);
}

void V_RadioGroup::Populate()
{
    // Populating clears the owner, so SetOwner has to come afterwards.
    owner = nullptr;
    previousIndex = 0;
    defaultIndex = 0;
}

int32_t V_RadioGroup::PressedIcon(int32_t from) const
{
    for (int32_t i = std::max(from, 0); i < Count(); ++i)
        if (ButtonState(i) == kButtonDown)
            return ButtonIcon(i);
    return 0;
}

void V_RadioGroup::DoSelect(int32_t index, int32_t action)
{
    if (action == 1) {
        if (Cell(index) == nullptr)
            return;
        ControllerDoButton(owner, ButtonIcon(index), 0, 1);
        // Runs before PressOnly so that the old selection can still be found. With nothing down,
        // previousIndex keeps its value. This action changes states without redrawing; the cells
        // stay marked for the next draw.
        for (int32_t i = 0; i < Count(); ++i)
            if (ButtonState(i) != kButtonUp)
                previousIndex = i;
        PressOnly(*this, index, 0, Count() - 1);
        return;
    }
    // Taken before SelectButton changes the states, as it becomes the next previousIndex.
    const int32_t down = FirstDown();
    if (action == 3 && down >= 0 && Cell(down)->alternatives != nullptr) {
        // The pressed button stays the same and only its icon changes, so previousIndex is left
        // alone.
        Cell(down)->CycleAlternative();
        if (pane != nullptr)
            pane->Draw(1);
        ControllerDoButton(owner, ButtonIcon(down), 0, 1);
        return;
    }
    if (action == 2 || action == 3) {
        // Repeating this swaps two buttons: with 3 down and previous 1, button 1 goes down and
        // previous becomes 3, and the next call goes back to 3.
        SelectButton(previousIndex);
        if (Cell(previousIndex) != nullptr)
            ControllerDoButton(owner, ButtonIcon(previousIndex), 0, 1);
        previousIndex = down;
    }
}

void V_ModeGroup::Click(int32_t index, int32_t flags)
{
    previousIndex = defaultIndex;
    ControllerDoButton(owner, ButtonIcon(index), flags, ClickKind(flags));
    if (pane != nullptr)
        pane->Focus();
    // Each click raises buttons of its own set only: pressing 4 raises 3 and those from 5 on but
    // leaves the choice among 0 to 2.
    if (index >= 3)
        PressOnly(*this, index, 3, Count() - 1);
    else if (index >= 0)
        PressOnly(*this, index, 0, 2);
}

void V_ModeGroup::SetOwner(V_Controller* newOwner)
{
    owner = newOwner;
    GiveOwnerToAlternatives(*this, newOwner);
}

void V_ModeGroup::Populate()
{
    owner = nullptr;
    previousIndex = defaultIndex = 0;
    columns = 3;
    // These three must be added first, because Click takes indexes 0 to 2 as the first set; what
    // subclasses add starts at 3.
    for (int32_t icon : {96, 95, 94})
        (void)AddButton(icon);
}

namespace {

constexpr int32_t kToggleIcons[3] = {70, 68, 69};

void PopulateRadio(V_RadioGroup& g, int32_t columns, std::initializer_list<int32_t> icons)
{
    // The qualified call bypasses virtual dispatch. A plain Populate would enter the subclass's
    // override, which calls this function again without end.
    g.V_RadioGroup::Populate();
    g.columns = columns;
    for (int32_t icon : icons)
        (void)g.AddButton(icon);
    // Sets the starting button without telling an owner, since Populate has just cleared it.
    g.SetButtonState(0, kButtonDown);
}

}  // namespace

int32_t V_ToggleGroup::ComputeFlags() const
{
    // First and third down give 4 + 1 = 5. Either down state counts as on.
    return (ButtonState(0) != kButtonUp ? 4 : 0) | (ButtonState(1) != kButtonUp ? 2 : 0) |
           (ButtonState(2) != kButtonUp ? 1 : 0);
}

void V_ToggleGroup::Click(int32_t index, int32_t)
{
    const int32_t icon = ButtonIcon(index);
    if (icon != 68 && icon != 69 && icon != 70)
        return;
    toggleFlags = ComputeFlags();
    // The click has just turned off the last switch, so it is pressed again: from flags 2,
    // clicking button 1 gives 0 and then 2 once more. The owner is notified even then.
    if (toggleFlags == 0) {
        SetButtonState(index, kButtonDown);
        toggleFlags = ComputeFlags();
    }
    ControllerNotify(owner, this, kToggleNotifyValue, kToggleNotifyCode, 0);
}

void V_ToggleGroup::Populate()
{
    V_RadioGroup::Populate();
    columns = 3;
    for (int32_t icon : kToggleIcons)
        (void)AddButton(icon);
    // All three start on, matching the 7 stored below, so GetFlags is right before the first
    // click.
    for (int32_t i = 0; i < 3; ++i)
        SetButtonState(i, kButtonDown);
    toggleFlags = 7;
}

void V_EditShapeGroup::Populate() { PopulateRadio(*this, 5, {39, 38, 37, 36, 35}); }
void V_EditViewGroup::Populate() { PopulateRadio(*this, 2, {138, 57}); }
void V_EditModeGroup::Populate() { PopulateRadio(*this, 2, {101, 85}); }
