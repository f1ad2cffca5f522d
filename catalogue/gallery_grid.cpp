// The gallery grid: geometry, selection and drags, the rows' drawing, and the icons a
// library lacks, rendered from its preview and stored back into the file.
#include "catalogue/gallery_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "framework/cursor_kinds.h"
#include "framework/display.h"
#include "framework/drawing_layer.h"
#include "framework/pane_scroll.h"
#include "framework/plane_geometry.h"
#include "framework/progress.h"
#include "framework/v_file_stream.h"
#include "plat/clock.h"
#include "scene/scene_services.h"
#include "views/scene_observer.h"

namespace {

constexpr const char* kProgressTitle = "Yardora Plantwright";
constexpr int32_t kIconTopFromBottom = 65;
constexpr int32_t kIconBottomFromBottom = 15;
constexpr int32_t kCaptionInset = 2;
constexpr int32_t kCaptionFontSize = 9;
constexpr int32_t kThumbnailSide = 32;
constexpr const char* kBuildingIcons = "Building icons...";

// Takes the pointer by reference and nulls it, so a caller may pass one that was never made or was
// disposed of before.
void DisposeOffscreen(V_Offscreen*& o)
{
    if (o != nullptr)
        o->Dispose();
    o = nullptr;
}

// A white work offscreen of one icon; null without memory.
V_Offscreen* NewIconOffscreen(int32_t depth)
{
    auto* o = NewObject<V_Offscreen>();
    if (o == nullptr)
        return nullptr;
    if (o->Create(plat::Rect{0, 0, kGalleryIconSide, kGalleryIconSide}, depth, &kColorWhite) != 0) {
        o->Dispose();
        return nullptr;
    }
    return o;
}

// The progress window, opened on the first row that needs it.
class IconProgress {
public:
    // Keeps the pointer to the text, not a copy, so the text must outlive this object. Nothing
    // opens here: a run that finds no row to work on shows no window.
    IconProgress(const char* text, int32_t range) : text_(text), range_(range) {}
    ~IconProgress()
    {
        // Closes only a window this object opened. If the opening failed, a window that may be
        // showing belongs to someone else and stays.
        if (open_)
            CloseProgressWindow();
    }
    IconProgress(const IconProgress&) = delete;
    IconProgress& operator=(const IconProgress&) = delete;
    // The format must take an integer and then a string, in that order, because it goes to
    // snprintf with the index and the caption.
    void Show(const char* format, int32_t index, const char* caption, int32_t position)
    {
        // One attempt per object: after a failed opening, tried_ keeps later rows from trying
        // again, and their calls return without showing anything.
        if (!open_ && !tried_) {
            tried_ = true;
            open_ = OpenProgressWindowNoButton() == 0;
            if (open_) {
                SetProgressTitle(kProgressTitle);
                SetProgressText(text_);
                SetProgressRange(range_);
                SetProgressPosition(0);
                ShowProgressWindow();
            }
        }
        if (!open_)
            return;
        // Room for the longest caption after the line's own words; the window cuts it.
        char line[kProgressTextCapacity + 40];
        std::snprintf(line, sizeof line, format, index, caption);
        SetProgressSubText(line);
        SetProgressPosition(position);
        (void)StepProgress(0);
    }

private:
    const char* text_;
    int32_t range_;
    bool open_ = false;
    bool tried_ = false;
};

}  // namespace

// Splits the pane's width, less the scroll bar's room, into equal columns. There is at least one
// column however narrow the pane is, which the divisions by the column count rely on. Columns
// widen to share the spare room: with three columns in 200 pixels of room each is 66 wide, and the
// last one takes up the remainder in V_GalleryItem::GetRect.
V_GalleryColumns GalleryColumnsFor(int32_t paneWidth)
{
    const int32_t room = std::max(paneWidth - kGalleryScrollBarRoom, 0);
    V_GalleryColumns c;
    c.columns = std::max(room / kGalleryColumnStep, 1);
    c.width = room / c.columns;
    return c;
}

// ---- Rows ----------------------------------------------------------------------------------

void V_LibraryListRow::GetCaption(char* buffer, int32_t capacity) const
{
    if (buffer == nullptr || capacity <= 0)
        return;
    // Cuts a caption that is too long and still ends it with a terminator: "Rose bush" into a
    // buffer of 8 gives "Rose bu". A capacity of 1 gives the empty string.
    const size_t n = std::min(std::strlen(caption), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, caption, n);
    buffer[n] = '\0';
}

void V_LibraryListRow::SetCaption(const char* text)
{
    // The "%s" keeps a percent sign in an entry's name from being read as a format. Long text is
    // cut to the field, and null becomes an empty caption.
    std::snprintf(caption, sizeof caption, "%s", text != nullptr ? text : "");
}

void V_GalleryItem::Init(V_GalleryHost* owner, V_GalleryGridPane* pane)
{
    window = owner;
    grid = pane;
}

// Gives back whatever the row holds in one of three ways: a strip's cell returns to its strip, an
// offscreen the row owns is disposed of, and a borrowed one is merely forgotten. Colour and mask
// are handled apart, since each has its own strip pointer. Everything is cleared at the end, so a
// second call finds nothing to release.
void V_GalleryItem::ReleaseIcons()
{
    if (icons.colour != nullptr) {
        if (icons.colourStrip != nullptr)
            icons.colourStrip->ReleaseCell(icons.colourCell);
        else if (ownsOffscreens)
            icons.colour->Dispose();
    }
    if (icons.mask != nullptr) {
        if (icons.maskStrip != nullptr)
            icons.maskStrip->ReleaseCell(icons.maskCell);
        else if (ownsOffscreens)
            icons.mask->Dispose();
    }
    icons.colour = icons.mask = nullptr;
    icons.colourStrip = icons.maskStrip = nullptr;
    ownsOffscreens = false;
    hasIcons = false;
}

void V_GalleryItem::Destroy()
{
    // The cells and owned offscreens go back before the base class's part runs, while the row's
    // icon fields can still be read.
    ReleaseIcons();
    V_LibraryListRow::Destroy();
}

void V_GalleryItem::TakeIcons(const V_ItemIcons& made, bool own)
{
    // Icons in a strip share its offscreen: new cells of the same strips are new icons all
    // the same, and the cells held until now go back.
    const bool same = made.colour == icons.colour && made.mask == icons.mask && made.colourCell == icons.colourCell &&
                      made.maskCell == icons.maskCell;
    if (!same)
        ReleaseIcons();
    // Only the offscreens, cells and strips are taken over. The centre and the stored view stay as
    // they are, so BuildIcons can write them into the row before StoreIcons replaces its pictures.
    icons.colour = made.colour;
    icons.mask = made.mask;
    icons.colourCell = made.colourCell;
    icons.maskCell = made.maskCell;
    icons.colourStrip = made.colourStrip;
    icons.maskStrip = made.maskStrip;
    ownsOffscreens = own;
    // Half a pair does not count: a row with a colour icon but no mask is treated as having no
    // icons, so BuildIcons would make both.
    hasIcons = icons.colour != nullptr && icons.mask != nullptr;
}

// Fills the row from a library entry. An entry without a name gets its one-based position, so
// position 4 reads "Object 5". A null entry gets that caption too, and the row's icons are left
// untouched.
void V_GalleryItem::SetEntry(V_LibraryItem* item, int32_t position)
{
    data = item;
    char text[kGalleryCaptionCapacity];
    if (item != nullptr && item->GetName() != nullptr)
        std::snprintf(text, sizeof text, "%s", item->GetName());
    else
        std::snprintf(text, sizeof text, "Object %i", position + 1);
    SetCaption(text);
    if (item == nullptr)
        return;
    const V_ItemIcons& from = item->Icons();
    if (item->HasIcons()) {
        const bool own = item->OwnsOffscreens();
        // The row owns the offscreens from here; the record only refers to them.
        if (own)
            item->GiveUpOffscreens();
        TakeIcons(from, own);
    } else {
        hasIcons = false;
    }
    // The centre and view are copied even when the entry has no icons, because the getters of the
    // grid read them for the selected row either way.
    std::copy_n(from.centre, 3, icons.centre);
    std::copy_n(from.spare1, 3, icons.spare1);
    std::copy_n(from.spare2, 3, icons.spare2);
    std::copy_n(from.viewPosition, 3, icons.viewPosition);
    std::copy_n(from.viewAngles, 3, icons.viewAngles);
}

void V_GalleryItem::GetRect(plat::Rect& rect)
{
    const int32_t index = grid != nullptr && grid->GetRows() != nullptr ? grid->GetRows()->FindItem(this) : -1;
    const int32_t columns = grid != nullptr ? std::max(grid->Columns(), 1) : 1;
    const int32_t row = index / columns;
    const int32_t column = index % columns;
    if (index < 0 || row < grid->topRow) {
        rect = plat::Rect{0, kRowHidden, 0, kRowHidden};
        return;
    }
    rect.top = kGalleryRowHeight * (row - grid->topRow);
    rect.bottom = rect.top + kGalleryRowHeight;
    rect.left = grid->ColumnWidth() * column;
    rect.right = rect.left + grid->ColumnWidth();
    // The last column runs to one pixel short of the pane's right edge instead of its computed
    // width, which covers the pixels lost when the room was divided by the column count.
    if (column == columns - 1)
        rect.right = grid->localBounds.right - 1;
}

void V_GalleryItem::GetIconRect(plat::Rect& rect)
{
    plat::Rect cell;
    GetRect(cell);
    // Centres on the common column width, not on the cell's own, so the stretched last column
    // keeps its icons at the same spacing as the others.
    const int32_t width = grid != nullptr ? grid->ColumnWidth() : kGalleryIconSide;
    rect.left = cell.left + (width - kGalleryIconSide) / 2;
    rect.right = rect.left + kGalleryIconSide;
    // Measured up from the cell's bottom: the icon's area runs from 65 to 15 pixels above it, 50
    // high, with the strip below left for the caption.
    rect.top = cell.bottom - kIconTopFromBottom;
    rect.bottom = cell.bottom - kIconBottomFromBottom;
}

void V_GalleryItem::DrawContents()
{
    plat::Rect cell;
    GetRect(cell);
    if (cell.top == kRowHidden || grid == nullptr)
        return;
    // Must come before hasIcons is read, as building may give the row its first icons or replace
    // those it has. The request is cleared by the build, so later drawings skip this.
    if (catalogueIconPending)
        grid->BuildCatalogueIcon(*this);
    plat::Rect icon;
    GetIconRect(icon);
    if (hasIcons) {
        // A screen of 4 bits per pixel or fewer shows the monochrome mask in place of the colour
        // icon.
        const bool colour = GetScreenDepth() > 4;
        V_Offscreen* source = colour ? icons.colour : icons.mask;
        source->CopyTo(grid, colour ? icons.colourCell : icons.maskCell, icon);
    }
    SetPenMode(kPenModeNormal);
    SelectPattern(kPatternSolid);
    SetForeColor(kColorBlack);
    // One pixel outside the icon on each side, so the frame does not cover the picture. The grey
    // lines after it run along the right and bottom edges and start one pixel in, which gives the
    // look of a shadow.
    const plat::Rect frame{icon.left - 1, icon.top - 1, icon.right + 1, icon.bottom + 1};
    FrameRectangle(frame);
    SetForeColor(RGB48{kGalleryShadowGrey, kGalleryShadowGrey, kGalleryShadowGrey});
    MovePenTo(frame.right, frame.top + 1);
    DrawLineTo(frame.right, frame.bottom);
    DrawLineTo(frame.left + 1, frame.bottom);

    // A copy is fitted to the cell, since the ellipsis is written into the buffer; the row's own
    // caption stays whole for status, drag and look-up.
    char text[kGalleryCaptionCapacity];
    GetCaption(text, sizeof text);
    (void)SelectFont(kFaceSans, kCaptionFontSize, 0);
    const plat::Rect line{cell.left + kCaptionInset, cell.bottom - kGalleryCaptionHeight, cell.right - kCaptionInset,
                          cell.bottom};
    (void)FitTextWithEllipsis(std::span<char>(text, sizeof text), line.right - line.left - 4);
    SetForeColor(kColorBlack);
    SetBackColor(kColorWhite);
    const int32_t width = TextWidth(text, 0, static_cast<int32_t>(std::strlen(text)));
    // The offset never goes below 0, so a text still wider than the line starts at its left edge
    // and does not run into the cell beside it.
    const int32_t x = line.left + std::max((line.right - line.left - width) / 2, 0);
    DrawTextAt(text, 0, static_cast<int32_t>(std::strlen(text)), plat::Point{x, line.top});
    (void)SelectFont(kFaceSystem, 12, 0);
}

// Records the selection state even for a hidden row, then paints the whole cell. The cell is
// erased first because the highlight is drawn by inversion: inverting over an earlier highlight
// would remove it.
void V_GalleryItem::Draw(int32_t flag)
{
    selected = flag;
    plat::Rect cell;
    GetRect(cell);
    if (cell.top == kRowHidden)
        return;
    EraseRectangle(cell);
    DrawContents();
    if (flag != 0) {
        plat::Rect icon;
        GetIconRect(icon);
        // Two inverted frames mark the selection, one a pixel outside the icon's black frame and
        // one round the cell. The pen mode is put back at once, because later drawing shares it.
        SetPenMode(kPenModeInvert);
        FrameRectangle(plat::Rect{icon.left - 2, icon.top - 2, icon.right + 2, icon.bottom + 2});
        FrameRectangle(cell);
        SetPenMode(kPenModeNormal);
    }
}

// ---- The grid: rows and selection ------------------------------------------------------------

void V_GalleryGridPane::Init(int32_t flags)
{
    // The base is set up first, then the grid's own fields. One column is the starting value
    // because LayoutItems divides by the count, while a width of 0 tells HitSelect that no layout
    // has taken place, so it picks column 0.
    V_ListPane::Init(flags);
    pressedIndex = -1;
    columns = 1;
    columnWidth = 0;
    rotation = 0;
    selectedRow = -1;
}

void V_GalleryGridPane::SetColumnsFor(int32_t width)
{
    const V_GalleryColumns c = GalleryColumnsFor(width);
    columns = c.columns;
    columnWidth = c.width;
}

// Counts lines of icons, not entries, rounding up: 7 items in 3 columns make (7 + 2) / 3 = 3
// lines. topRow, lastRow and the scroll bar count in these lines, while selectedRow is an item
// index.
int32_t V_GalleryGridPane::RowCount()
{
    const int32_t n = ItemCount();
    return (n + columns - 1) / std::max(columns, 1);
}

// The cast holds because SetEntries and AddRow put only V_GalleryItem objects into the list.
// Callers that pass selectedRow, which may be -1, test the result for null.
V_GalleryItem* V_GalleryGridPane::ItemAt(int32_t index) { return static_cast<V_GalleryItem*>(Row(index)); }

// Replaces all rows with one per entry, in the list's order, so a row's index is also its entry's
// index; ShowEntry and SaveIcons are called with that index. Selection, scroll position and
// rotation start afresh, and nothing is selected until someone asks for it. A null list just
// empties the grid.
void V_GalleryGridPane::SetEntries(V_LibraryItemList* list)
{
    if (rows != nullptr) {
        // From the end backwards, so removing a row does not shift the ones still to be visited.
        // Each row leaves the list before it is destroyed.
        for (int32_t i = rows->Count() - 1; i >= 0; --i) {
            V_ListItem* row = rows->Item(i);
            (void)rows->Remove(i);
            row->Destroy();
        }
    }
    selectedRow = -1;
    topRow = lastRow = 0;
    rotation = 0;
    if (list == nullptr || rows == nullptr)
        return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        auto* row = NewObject<V_GalleryItem>();
        if (row == nullptr)
            break;
        row->Init(window, this);
        // The row is filled only once it is in the list. SetEntry may take the entry's offscreens
        // over, and a row destroyed after a failed append would take them with it. AppendItem
        // reports failure by a negative result, unlike InsertItem, where anything but 0 is a
        // failure.
        if (rows->AppendItem(row) < 0) {
            row->Destroy();
            break;
        }
        row->SetEntry(list->ItemAt(i), i);
    }
}

void V_GalleryGridPane::SelectItem(int32_t index)
{
    const int32_t n = ItemCount();
    if (n == 0) {
        selectedRow = -1;
        return;
    }
    if (V_GalleryItem* old = ItemAt(selectedRow))
        old->SetSelected(0);
    // An index out of range goes to the nearest row, so with 5 rows an index of 9 selects row 4.
    // An empty grid has selectedRow -1.
    selectedRow = std::clamp(index, 0, n - 1);
    if (V_GalleryItem* now = ItemAt(selectedRow))
        now->SetSelected(1);
}

// Inserts a new selected row at the selected place and moves the old one down by one; with nothing
// selected it goes to the head. Returns 1 when the row was added, else 0. The row has no entry
// yet: its caption and icons come from a later SetEntry.
int32_t V_GalleryGridPane::AddRow()
{
    if (rows == nullptr)
        return 0;
    if (V_GalleryItem* old = ItemAt(selectedRow))
        old->SetSelected(0);
    if (selectedRow < 0)
        selectedRow = 0;
    // Keeps the insertion point within the list; an index equal to the count appends.
    selectedRow = std::min(selectedRow, ItemCount());
    auto* row = NewObject<V_GalleryItem>();
    if (row == nullptr)
        return 0;
    row->Init(window, this);
    if (rows->InsertItem(selectedRow, row) != 0) {
        row->Destroy();
        return 0;
    }
    row->SetSelected(1);
    return 1;
}

// Removes the selected row and selects the one before it. Deleting row 3 selects row 2; deleting
// row 0 selects the new row 0, or nothing when the grid is now empty. Returns 0 when no row was
// selected.
int32_t V_GalleryGridPane::DeleteSelectedRow()
{
    V_GalleryItem* row = ItemAt(selectedRow);
    if (row == nullptr)
        return 0;
    const int32_t gone = selectedRow;
    (void)rows->Remove(gone);
    row->Destroy();
    selectedRow = gone - 1;
    if (selectedRow < 0 && ItemCount() > 0)
        selectedRow = 0;
    if (V_GalleryItem* now = ItemAt(selectedRow))
        now->SetSelected(1);
    return 1;
}

// Like the two getters below it, gives three zeros when no row is selected, so the caller's array
// is filled in either case.
void V_GalleryGridPane::GetCentre(int16_t out[3])
{
    const V_GalleryItem* row = SelectedItem();
    for (int32_t i = 0; i < 3; ++i)
        out[i] = row != nullptr ? row->Icons().centre[i] : 0;
}

void V_GalleryGridPane::GetViewPosition(int16_t out[3])
{
    const V_GalleryItem* row = SelectedItem();
    for (int32_t i = 0; i < 3; ++i)
        out[i] = row != nullptr ? row->Icons().viewPosition[i] : 0;
}

void V_GalleryGridPane::GetViewAngles(int16_t out[3])
{
    const V_GalleryItem* row = SelectedItem();
    for (int32_t i = 0; i < 3; ++i)
        out[i] = row != nullptr ? row->Icons().viewAngles[i] : 0;
}

void V_GalleryGridPane::SelectRowAt(int32_t x, int32_t y) { (void)HitSelect(x, y); }

// Selects the entry under a point without painting it, and returns true only when the selection
// changed, which tells MouseDown whether to redraw. A change also resets the rotation, redraws the
// name strip and moves the observer to the new row's stored view position.
bool V_GalleryGridPane::HitSelect(int32_t x, int32_t y)
{
    const int32_t n = ItemCount();
    if (n == 0)
        return false;
    const int32_t lines = RowCount();
    const int32_t row = std::clamp(std::max(y, 0) / kGalleryRowHeight + topRow, 0, lines - 1);
    const int32_t column = columnWidth > 0 ? std::clamp(std::max(x, 0) / columnWidth, 0, columns - 1) : 0;
    const int32_t chosen = std::clamp(columns * row + column, 0, n - 1);
    if (chosen == selectedRow)
        return false;
    selectedRow = chosen;
    rotation = 0;
    if (window != nullptr) {
        if (V_Pane* name = window->NameStrip(); name != nullptr)
            name->Draw(kUpdateFull);
        if (V_SceneObserver* observer = window->Observer(); observer != nullptr) {
            int16_t p[3];
            GetViewPosition(p);
            observer->SetPosition(p[0], p[1], p[2]);
        }
    }
    return true;
}

// ---- Layout and scrolling ----------------------------------------------------------------------

void V_GalleryGridPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t, int32_t flag)
{
    ControllerLayoutChild(window != nullptr ? window->HostController() : nullptr, rect, flag, kGalleryGridPaneId);
    // The controller has to lay the rectangle out first, because the column count follows from the
    // width it leaves.
    SetColumnsFor(rect.right - rect.left);
}

void V_GalleryGridPane::SetupVScroll()
{
    auto* bar = static_cast<V_ScrollBar*>(vScrollBar);
    if (bar == nullptr)
        return;
    const int32_t height = localBounds.bottom - localBounds.top;
    // The bar scrolls by lines of icons. A page is the number of lines that fit, rounded to the
    // nearest, less one so that a line of the old page stays in view: a pane 3.6 rows high fits 4
    // and pages by 3.
    const int32_t page = (height + kGalleryRowHeight / 2) / kGalleryRowHeight - 1;
    // A pane lower than two lines still pages by one line.
    bar->SetPageStep(std::max(page, 1));
    bar->SetLineStep(1);
}

// Draws the lines in view, starting with firstRow, which is brought into range first. With no
// entries it returns before touching topRow and lastRow.
void V_GalleryGridPane::LayoutItems(int32_t firstRow, int32_t)
{
    const int32_t n = ItemCount();
    if (n == 0)
        return;
    const int32_t lines = RowCount();
    const int32_t height = localBounds.bottom - localBounds.top;
    const int32_t first = std::clamp(firstRow, 0, std::max(lines - 1, 0));
    // The last line is inclusive, so a line partly visible at the bottom is drawn too: a pane 3.4
    // rows high gives 3, and lines first to first + 3 are drawn, four in all, unless the list ends
    // sooner.
    const int32_t last = std::min((height + kGalleryRowHeight / 2) / kGalleryRowHeight + first, lines - 1);
    // Set before anything is drawn, since GetRect places each cell relative to topRow.
    topRow = first;
    lastRow = last;
    // Builds all the icons these lines need together, so the strips can grow once; left to
    // DrawContents, they would be built one by one.
    BuildCatalogueIcons(first, last);
    V_GalleryItem* chosen = nullptr;
    for (int32_t i = 0; i < n; ++i) {
        V_GalleryItem* row = ItemAt(i);
        const int32_t line = i / columns;
        if (line < first || line > last) {
            row->rowBottom = kRowHidden;
            continue;
        }
        row->rowBottom = kGalleryRowHeight * (line - first + 1);
        row->DrawContents();
        if (i == selectedRow)
            chosen = row;
    }
    // The selected row is painted again after all the others, so its inverted frames lie over
    // finished cells.
    if (chosen != nullptr)
        chosen->Draw(1);
}

void V_GalleryGridPane::Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos)
{
    V_ListPane::Update(code, hScrollPos, vScrollPos);
}

// ---- Mouse --------------------------------------------------------------------------------------

void V_GalleryGridPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    pressTime = plat::GetTickCount() / 16;
    dragging = 0;
    if (ItemCount() == 0)
        return;
    const int32_t old = selectedRow;
    // Only the two cells that changed are painted, the old one without the highlight and the new
    // one with it. A press on the selected entry paints nothing.
    if (HitSelect(x, y)) {
        Focus();
        if (V_GalleryItem* before = ItemAt(old))
            before->Draw(0);
        if (V_GalleryItem* now = ItemAt(selectedRow))
            now->Draw(1);
        Unfocus();
    }
    // The drag starts after the selection has moved, because its caption is taken from the
    // selected row. A pane without a window handle selects but does not drag.
    if (hwnd != nullptr) {
        dragging = 1;
        DragToPane();
    }
    if ((flags & kMouseDoubleClick) != 0)
        if (V_GalleryItem* row = SelectedItem())
            row->Click(x, y, flags);
    // Remembers the pressed entry for MouseUp, which shows it only if this index is still set.
    pressedIndex = selectedRow;
}

void V_GalleryGridPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside)
{
    SetCursorKind(kCursorArrow);
    // If the selection moves away while the button is held, the press no longer counts as a click,
    // even if the selection later comes back.
    if ((flags & kMouseHeld) != 0 && pressedIndex != selectedRow)
        pressedIndex = -1;
    V_ListPane::MouseTrack(x, y, flags, inside);
}

void V_GalleryGridPane::MouseUp(int32_t x, int32_t y, int32_t flags)
{
    dragging = 0;
    V_ListPane::MouseUp(x, y, flags);
    // The base class has handled the release by now. The entry is shown on release, not on the
    // press, so a press dropped by MouseTrack shows nothing.
    if (pressedIndex >= 0 && ItemCount() > 0 && window != nullptr)
        window->ShowEntry(selectedRow);
    pressedIndex = -1;
}

void V_GalleryGridPane::ShowHelp(int32_t x, int32_t y, int32_t)
{
    ShowStatusText(x, y, nullptr, kGalleryGridHelp);
}

// ---- Drags ------------------------------------------------------------------------------------

void V_GalleryGridPane::GetDragCaption(char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    // Written first, so the caller has a terminated string even when no row is selected.
    text[0] = '\0';
    if (const V_GalleryItem* row = SelectedItem())
        row->GetCaption(text, capacity);
}

int32_t V_GalleryGridPane::CopyDraggedEntry(V_Stream& clipboard)
{
    return window != nullptr ? window->CopyEntry(clipboard) : -1;
}

// ---- Icons ----------------------------------------------------------------------------------------

namespace {

// gBuildingIcons for the length of one run: the readers then skip what icons do not need.
class BuildingIcons {
public:
    // The flag goes back to 0 at the end whatever it was before, so one run must not sit inside
    // another. Copying is ruled out because a copy's destructor would clear the flag early.
    BuildingIcons() { gBuildingIcons = 1; }
    ~BuildingIcons() { gBuildingIcons = 0; }
    BuildingIcons(const BuildingIcons&) = delete;
    BuildingIcons& operator=(const BuildingIcons&) = delete;
};

// Puts the work icons where the row keeps them: new cells of the strips, or offscreens of
// the row's own. False without memory.
bool StoreIcons(V_GalleryItem& row, V_Offscreen* colour, V_Offscreen* mask, bool scaleColour, V_IconStrip* icons,
                V_IconStrip* masks)
{
    const plat::Rect whole{0, 0, kGalleryIconSide, kGalleryIconSide};
    V_ItemIcons made;
    if (icons != nullptr && masks != nullptr) {
        // A catalogue thumbnail fills only the top left 32 x 32 of its offscreen and is scaled up
        // to the icon's size; icons drawn from the preview already have that size.
        const plat::Rect source = scaleColour ? plat::Rect{0, 0, kThumbnailSide, kThumbnailSide} : whole;
        if (icons->AddScaled(colour, source, made.colourCell) != 0)
            return false;
        made.colour = icons->GetOffscreen();
        made.colourStrip = icons;
        if (masks->AddFromOffscreen(mask, whole, plat::SRCCOPY, made.maskCell) != 0) {
            // The colour cell was taken already. Without this a failed mask would leave it in use
            // with no row to give it back.
            icons->ReleaseCell(made.colourCell);
            return false;
        }
        made.mask = masks->GetOffscreen();
        made.maskStrip = masks;
        row.TakeIcons(made, false);
        return true;
    }
    // Without both strips the row gets two offscreens of its own. The work icons are copied, not
    // handed over, so the caller keeps and disposes of them either way. The row is changed only by
    // TakeIcons at the end, so a failure leaves its earlier icons in place.
    V_Offscreen* ownColour = NewIconOffscreen(8);
    V_Offscreen* ownMask = NewIconOffscreen(1);
    if (ownColour == nullptr || ownMask == nullptr) {
        DisposeOffscreen(ownColour);
        DisposeOffscreen(ownMask);
        return false;
    }
    if (scaleColour)
        ownColour->DrawScaledFrom(colour, plat::Rect{0, 0, kThumbnailSide, kThumbnailSide}, whole);
    else
        ownColour->CopyFrom(colour, whole, whole);
    ownMask->CopyFrom(mask, whole, whole);
    made.colour = ownColour;
    made.mask = ownMask;
    made.colourCell = made.maskCell = whole;
    row.TakeIcons(made, true);
    return true;
}

// How far below the horizon an icon looks at a flat entry, in 256ths of a turn (about 56
// degrees): steep enough that a round bed shows round and a path of stepping stones shows
// its stones, not an edge. The observer's pitch turns the view up as it grows.
constexpr int32_t kFlatIconPitch = -40;

// FitDistance to a width x height picture, then, for an entry much wider than it is high (a
// bed, a path, a pond), the same distance turned up over it, looking down at its middle.
// From the side such an entry is a line.
void FitIconView(V_Observer& observer, int32_t width, int32_t height)
{
    observer.FitDistance(width, height);
    int32_t size[3];
    int32_t centre[3];
    for (int32_t a = 0; a < 3; ++a) {
        if (observer.boundsMax[a] < observer.boundsMin[a])
            return;  // nothing was measured
        size[a] = observer.boundsMax[a] - observer.boundsMin[a];
        centre[a] = (observer.boundsMin[a] + observer.boundsMax[a]) / 2;
    }
    const int32_t across = std::max(size[0], size[1]);
    // An entry counts as flat when its height is at most an eighth of its larger ground extent. A
    // bed 80 wide, 160 deep and 10 high passes, as 10 * 8 = 80 is not above 160; at 30 high, 240
    // is, and the view from the side stays. The width test also guards the division below.
    if (size[2] * 8 > across || size[0] <= 0)
        return;
    // FitDistance fitted the width; the depth seen from above needs as much room.
    const double distance = static_cast<double>(centre[1] - observer.y) * across / size[0];
    // Turns the pitch into radians: 40 / 256 of a turn is 56.25 degrees. Its cosine, about 0.56,
    // sets how far in front of the middle the observer stands, and its sine, about 0.83, how far
    // above. For a distance of 400 that is 222 in front and 333 up.
    const double a = -kFlatIconPitch * 2.0 * 3.14159265358979 / 256.0;
    // Observer positions are 16-bit, so a far view of a large entry is held at the limit; a plain
    // cast could wrap round to the other side.
    auto clamp16 = [](double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); };
    observer.SetPosition(static_cast<int16_t>(centre[0]), clamp16(centre[1] - distance * std::cos(a)),
                         clamp16(centre[2] + distance * std::sin(a)));
    observer.SetAngles(0, kFlatIconPitch, 0);
}

}  // namespace

// Makes icons for every row that lacks them by showing its entry in the preview and drawing that
// into work offscreens, then has the window save them to the library. Returns -1 without a preview
// or observer, 0 when nothing was built, else the result of SaveIcons. It borrows the window's
// observer, whose options and half sizes are put back afterwards.
int32_t V_GalleryGridPane::BuildIcons()
{
    if (window == nullptr || window->PreviewPane() == nullptr || window->Observer() == nullptr)
        return -1;
    BuildingIcons building;
    V_SceneObserver* observer = window->Observer();
    V_Pane* preview = window->PreviewPane();
    const int32_t n = ItemCount();
    // Each row has two steps, building and saving. Of 10 rows, row 3 is at position 4 while it is
    // built and at 14 while it is saved.
    IconProgress progress(kBuildingIcons, 2 * n);
    V_Offscreen* colourWork = nullptr;
    V_Offscreen* maskWork = nullptr;
    const int32_t savedHalfWidth = observer->halfWidth;
    const int32_t savedHalfHeight = observer->halfHeight;
    const uint32_t saved = observer->GetOptions(0xFFFFFFFFu);
    bool built = false;
    for (int32_t i = 0; i < n; ++i) {
        V_GalleryItem* row = ItemAt(i);
        if (row->HasIcons())
            continue;
        // Made for the first row that needs them and used again for the later ones, so a grid
        // whose rows all have icons allocates nothing.
        if (colourWork == nullptr) {
            colourWork = NewIconOffscreen(8);
            maskWork = NewIconOffscreen(1);
            if (colourWork == nullptr || maskWork == nullptr)
                break;
        }
        row->SetNeedsSaving(true);
        progress.Show("Building Item %d: %s", i, row->Caption(), i + 1);
        SetCursorKind(kCursorBusy);
        window->ShowEntry(i);

        // Measure the entry, then fit it to the icon and draw it.
        observer->SetOptions(saved | kOptMeasure);
        (void)preview->DrawInto(colourWork);
        observer->SetOptions(saved & ~(kOptMeasure | kOptDither));
        V_ItemIcons& icons = row->MutableIcons();
        for (int32_t k = 0; k < 3; ++k)
            icons.centre[k] = static_cast<int16_t>((observer->boundsMin[k] + observer->boundsMax[k]) / 2);
        FitIconView(*observer, kGalleryIconSide, kGalleryIconSide);
        (void)preview->DrawInto(colourWork);
        // The stored view is the one that fills the preview.
        FitIconView(*observer, kGalleryPreviewWidth, kGalleryPreviewHeight);
        icons.viewPosition[0] = observer->x;
        icons.viewPosition[1] = observer->y;
        icons.viewPosition[2] = observer->z;
        icons.viewAngles[0] = observer->roll;
        icons.viewAngles[1] = observer->pitch;
        icons.viewAngles[2] = observer->yaw;

        // Storing the preview's view moved the observer, so it is fitted to the icon again;
        // otherwise colour icon and mask would not line up.
        FitIconView(*observer, kGalleryIconSide, kGalleryIconSide);
        observer->SetOptions((saved & ~kOptDither) | kOptMonochrome | kOptBlackEdges);
        (void)preview->DrawInto(maskWork);
        // Restored before StoreIcons, so leaving the loop on a failure does not leave the mask's
        // drawing options set.
        observer->SetOptions(saved);
        if (!StoreIcons(*row, colourWork, maskWork, false, gCurrentIconStrip, gCurrentMaskStrip))
            break;
        built = true;
    }
    DisposeOffscreen(colourWork);
    DisposeOffscreen(maskWork);
    observer->SetViewHalfSize(savedHalfWidth, savedHalfHeight);

    int32_t result = 0;
    if (built) {
        std::vector<V_LibraryItemList::IconWrite> writes;
        for (int32_t i = 0; i < n; ++i) {
            V_GalleryItem* row = ItemAt(i);
            // Takes in rows already marked before this run as well. A row whose icons could not be
            // stored is marked but has none, so it is left out and keeps its mark. The list holds
            // pointers to the rows' icons, so the rows must stay until SaveIcons returns.
            if (row->NeedsSaving() && row->HasIcons())
                writes.push_back({i, &row->Icons()});
        }
        for (const auto& w : writes)
            progress.Show("Saving Item %d: %s", w.index, ItemAt(w.index)->Caption(), n + w.index + 1);
        // One edit of the library for every row: all of them reach the file or none.
        result = window->SaveIcons(writes);
        for (const auto& w : writes)
            ItemAt(w.index)->SetNeedsSaving(false);
    }
    return result;
}

// Builds nothing itself: it marks the rows with a caption, and each icon is made when its line is
// first laid out or drawn. A large gallery thus opens without drawing every plant.
void V_GalleryGridPane::LoadCatalogueIcons()
{
    if (gPlantLibrary == nullptr)
        return;
    const bool strips = gCurrentIconStrip != nullptr && gCurrentMaskStrip != nullptr;
    // The strips are noted now because the icons are built later, when the current strips may be
    // others. They are used as a pair; if one is missing, the rows get offscreens of their own.
    catalogueIconStrip = strips ? gCurrentIconStrip : nullptr;
    catalogueMaskStrip = strips ? gCurrentMaskStrip : nullptr;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        V_GalleryItem* row = ItemAt(i);
        row->SetCatalogueIconPending(row->Caption()[0] != '\0');
    }
}

void V_GalleryGridPane::BuildCatalogueIcons(int32_t firstLine, int32_t lastLine)
{
    const int32_t n = ItemCount();
    const int32_t step = std::max(columns, 1);
    const int64_t first = std::max<int64_t>(int64_t{firstLine} * step, 0);
    const int64_t end = std::min<int64_t>((int64_t{lastLine} + 1) * step, n);
    // Room for the lines' icons in one resize: a strip trimmed after its gallery opened
    // would otherwise double (and copy every cell) for the first few.
    if (catalogueIconStrip != nullptr && catalogueMaskStrip != nullptr) {
        int32_t pending = 0;
        for (int64_t i = first; i < end; ++i)
            if (V_GalleryItem* row = ItemAt(static_cast<int32_t>(i)); row != nullptr && row->CatalogueIconPending())
                ++pending;
        if (pending > 0) {
            (void)catalogueIconStrip->Reserve(pending);
            (void)catalogueMaskStrip->Reserve(pending);
        }
    }
    for (int64_t i = first; i < end; ++i)
        if (V_GalleryItem* row = ItemAt(static_cast<int32_t>(i)); row != nullptr && row->CatalogueIconPending())
            BuildCatalogueIcon(*row);
}

// Replaces the row's icons with the catalogue's thumbnail of the plant whose common name is the
// caption. If the plant, the memory or the drawing fails, the row keeps what it had.
void V_GalleryGridPane::BuildCatalogueIcon(V_GalleryItem& row)
{
    if (!row.CatalogueIconPending())
        return;
    // Once only, whatever comes of it: a name that is no plant keeps the row's own icons.
    row.SetCatalogueIconPending(false);
    uint32_t id = 0;
    if (gPlantLibrary == nullptr || !gPlantLibrary->FindByCommonName(row.Caption(), id))
        return;
    // The row may be drawn while its pane draws: the offscreens drawn into here must not
    // leave the rasteriser pointed at them.
    V_Offscreen* const target = gRasterTarget;
    const int32_t targetLevel = target != nullptr ? target->DrawingLevel() : 0;
    BuildingIcons building;
    V_Offscreen* thumbnail = NewObject<V_Offscreen>();
    // The catalogue gives only a colour picture, so the mask is a plain white one; a row needs
    // both before it counts as having icons.
    V_Offscreen* blank = NewIconOffscreen(1);
    if (thumbnail != nullptr &&
        thumbnail->Create(plat::Rect{0, 0, kThumbnailSide, kThumbnailSide}, 8, &kColorWhite) != 0) {
        thumbnail->Dispose();
        thumbnail = nullptr;
    }
    if (thumbnail != nullptr && blank != nullptr && gPlantLibrary->DrawThumbnail(id, *thumbnail))
        (void)StoreIcons(row, thumbnail, blank, true, catalogueIconStrip, catalogueMaskStrip);
    DisposeOffscreen(thumbnail);
    DisposeOffscreen(blank);
    // Put back only if a target was in the middle of drawing and has been replaced since; without
    // this the rest of the pane would be drawn into an offscreen already disposed of.
    if (target != nullptr && targetLevel > 0 && gRasterTarget != target)
        (void)target->SetRasterTarget();
}
