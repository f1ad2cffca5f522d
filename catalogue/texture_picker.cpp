// The texture picker: layout, drawing, tracking and the choice.
#include "catalogue/texture_picker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "catalogue/gallery_catalogue.h"
#include "document/document_hooks.h"
#include "framework/app_palette.h"
#include "framework/bevel.h"
#include "framework/button_group.h"
#include "framework/display.h"
#include "framework/drawing_layer.h"
#include "framework/file_dialog.h"
#include "framework/offscreen.h"
#include "framework/plane_geometry.h"
#include "scene/texture.h"

namespace {

constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr int32_t kListTop = 6;
constexpr int32_t kScreenMargin = 12;
// How far past the top or bottom edge of the list the pointer must go before tracking scrolls, so
// that a small slip over the edge does not.
constexpr int32_t kTrackSlack = 3;
constexpr char kCheckMark = static_cast<char>(0x94);

// Lies far outside any pane, so Highlight may frame it like a real box with no visible mark. Grown
// by one it still reaches only -32768, the smallest 16-bit coordinate.
constexpr plat::Rect kNoHighlight{kPickerNoHighlight, kPickerNoHighlight, kPickerNoHighlight, kPickerNoHighlight};

// The extra list every picker shares, and how many pickers live.
V_TextureList* g_extraTextures = nullptr;
// Raised by Init and lowered by Destroy, so the two must be paired: the shared list is destroyed
// when this falls to zero.
int32_t g_livingPickers = 0;

plat::Rect Grown(const plat::Rect& r, int32_t by) { return plat::Rect{r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

// Made on first use and shared. Callers must allow for null, which they get when the list could
// not be made.
V_TextureList* V_TexturePopupPane::GetExtraTextures()
{
    if (g_extraTextures == nullptr) {
        auto* list = NewObject<V_TextureList>();
        if (list == nullptr)
            return nullptr;
        // A nonzero answer counts as failure. The global stays null then, so the next call tries
        // again.
        if (list->InitList() != 0) {
            list->Destroy();
            return nullptr;
        }
        g_extraTextures = list;
    }
    // Nothing is settled about what would belong here: it is emptied whenever asked.
    while (g_extraTextures->Count() > 0)
        (void)g_extraTextures->Remove(g_extraTextures->Count() - 1);
    return g_extraTextures;
}

// ---- Life ----------------------------------------------------------------------------------------

void V_TexturePopupPane::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    ++g_livingPickers;
    choiceState = 0;
    chosenRow = 0;
    firstRow = 0;
    chosenTexture = nullptr;
    highlight = kNoHighlight;
}

void V_TexturePopupPane::Bind(V_EditWindow* w, int32_t code)
{
    V_EditPartPane::Bind(w, code);
    SetOwner(w);
}

void V_TexturePopupPane::Destroy()
{
    // The pointer is cleared along with the list, so a picker made later builds a new one through
    // GetExtraTextures instead of reaching a destroyed object.
    if (--g_livingPickers <= 0) {
        g_livingPickers = 0;
        if (g_extraTextures != nullptr)
            g_extraTextures->Destroy();
        g_extraTextures = nullptr;
    }
    V_EditPartPane::Destroy();
}

// ---- Rows ----------------------------------------------------------------------------------------

int32_t V_TexturePopupPane::ExtraCount() const
{
    const V_TextureList* extra = GetExtraTextures();
    return extra != nullptr ? extra->Count() : 0;
}

int32_t V_TexturePopupPane::SeparatorRow() const { return ExtraCount() + 1; }

// Without a library this is 2, "No Texture" and the separator. With five library textures it is 0
// + 5 + 2 = 7, rows 0 to 6.
int32_t V_TexturePopupPane::RowCount() const
{
    const int32_t library = gCurrentTextureList != nullptr ? gCurrentTextureList->Count() : 0;
    return ExtraCount() + library + 2;
}

V_Texture* V_TexturePopupPane::GetRowTexture(int32_t row) const
{
    const int32_t k = ExtraCount();
    if (row >= 1 && row <= k) {
        V_TextureList* extra = GetExtraTextures();
        return extra != nullptr && row - 1 < extra->Count() ? extra->Item(row - 1) : nullptr;
    }
    // With no extra textures, row 2 gives library texture 0, while row 0 gives -2 and row 1, the
    // separator, gives -1; both negatives end as null below.
    const int32_t t = row - k - 2;
    if (t < 0 || gCurrentTextureList == nullptr || t >= gCurrentTextureList->Count())
        return nullptr;
    return gCurrentTextureList->Item(t);
}

// Depends on listRect and firstRow, so Layout must have run. With firstRow 1, row 3 starts at 6 +
// 36 * 2 + 2 = 80. Rows scrolled out of view get rectangles outside the list, so callers keep to
// the visible ones.
plat::Rect V_TexturePopupPane::GetRowRect(int32_t row) const
{
    const int32_t top = listRect.top + kPickerRowHeight * (row - firstRow) + 2;
    return plat::Rect{listRect.left, top, listRect.left + kPickerRowWidth, top + kPickerRowHeight};
}

plat::Rect V_TexturePopupPane::NameBox(int32_t row) const
{
    const plat::Rect r = GetRowRect(row);
    return plat::Rect{r.left + 52, r.top + 2, r.right - 12, r.bottom - 2};
}

int32_t V_TexturePopupPane::RowAt(int32_t x, int32_t y) const
{
    if (!listRect.Contains(plat::Point{x, y}))
        return -1;
    // With firstRow 0, y = 50 gives (50 - 6) / 36 = 1, the separator, hence -1; y = 80 gives row
    // 2.
    const int32_t row = (y - listRect.top) / kPickerRowHeight + firstRow;
    if (row == SeparatorRow() || row > RowCount() - 1)
        return -1;
    return row;
}

// ---- Layout ----------------------------------------------------------------------------------------

void V_TexturePopupPane::Layout(plat::Rect& out, plat::Point screenPoint)
{
    rowWidth = kPickerRowWidth;
    rowHeight = kPickerRowHeight;
    plat::Rect screen{};
    if (V_Offscreen* s = FindScreenAtPoint(screenPoint.x, screenPoint.y); s != nullptr)
        s->GetBounds(screen);
    else
        GetScreenRect(screen);
    const int32_t n = RowCount();
    // A screen 600 high gives (600 - 12) / 36 - 1 = 15 rows before the limits below. The cap of
    // kPickerMostRows applies only when gPlatformId is not 0.
    visibleRows = (screen.bottom - screen.top - kScreenMargin) / kPickerRowHeight - 1;
    visibleRows = std::min(visibleRows, n);
    if (gPlatformId != 0)
        visibleRows = std::min(visibleRows, kPickerMostRows);
    // A screen too short for one row still shows one.
    visibleRows = std::max(visibleRows, 1);
    // With 7 rows, 5 of them visible, a kept firstRow of 3 would need 8 rows, so the list goes
    // back to its start.
    if (n < visibleRows + firstRow)
        firstRow = 0;
    // The 4 extra pixels leave 2 above the first row, the offset GetRowRect adds, and 2 below the
    // last.
    listRect = plat::Rect{0, kListTop, kPickerRowWidth, kListTop + kPickerRowHeight * visibleRows + 4};
    out = plat::Rect{listRect.left, listRect.top - kListTop, listRect.right, listRect.bottom + kListTop};
    upArrow = plat::Rect{out.right - 12, out.top + 2, out.right - 2, out.top + 8};
    downArrow = plat::Rect{out.right - 12, out.bottom - 8, out.right - 2, out.bottom - 2};
    // Added after the arrows are placed, so they do not move with it. The height is now 6 + (36 *
    // rows + 4) + 6 + 1, that is 36 * rows + 17.
    out.bottom += 1;
}

// Only the pop-up reason changes the rectangle. openPoint must already hold the screen point,
// which is why TrackChoice sets it before running the pop-up.
void V_TexturePopupPane::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    if (reason == kAdjustPopup)
        Layout(rect, openPoint);
}

// ---- Drawing ---------------------------------------------------------------------------------------

int32_t V_TexturePopupPane::Depth() const { return depth != 0 ? depth : GetScreenDepth(); }

// Also serves as the erasing colour for old highlight frames and for arrows that do not apply, so
// all of them must use the same value as the row background.
RGB48 V_TexturePopupPane::FaceColour() const { return Depth() >= 4 ? gButtonUpColors.colors[0] : kWhite; }

void V_TexturePopupPane::Update(int32_t code, int32_t, int32_t)
{
    int32_t penMode = 0;
    SavePenMode(penMode);
    const plat::Rect face = Grown(localBounds, -1);
    if (Depth() > 2 && gThreeDLook != 0) {
        DrawRaisedBevel(face, gButtonUpColors);
    } else {
        const plat::Rect cell{face.left, face.top, face.right - 1, face.bottom - 1};
        DrawMonoCell(cell, 0);
        SetForeColor(kColorBlack);
        SelectPattern(kPatternSolid);
        MovePenTo(cell.left, cell.bottom);
        DrawLineTo(cell.right, cell.bottom);
        DrawLineTo(cell.right, cell.top);
    }
    ResetPenAndPattern();
    SetPenMode(kPenModeCopy);
    if (code == 2)
        DrawArrows();
    DrawRows();
    // A highlight that was showing is framed again over the fresh rows.
    if (highlight != kNoHighlight) {
        SetForeColor(kColorBlack);
        FrameRectangle(Grown(highlight, 1));
    }
    SetForeColor(kColorBlack);
    FrameRectangle(localBounds);
    CopyOffscreenToScreen(localBounds);
    RestorePenMode(penMode);
}

// Two passes, because DrawRow fills nearly the whole row, the swatch area included; a thumbnail
// drawn before its row would be painted over.
void V_TexturePopupPane::DrawRows()
{
    for (int32_t row = firstRow; row < firstRow + visibleRows && row < RowCount(); ++row)
        DrawRow(row);
    DrawArrows();
    for (int32_t row = firstRow; row < firstRow + visibleRows && row < RowCount(); ++row)
        DrawSwatch(row);
}

void V_TexturePopupPane::DrawArrows()
{
    ResetPenAndPattern();
    SetPenMode(kPenModeCopy);
    // An arrow with nothing to scroll to is painted in the face colour, which removes one left
    // from an earlier scroll position.
    SetForeColor(firstRow > 0 ? kColorBlack : FaceColour());
    // Six lines, each one pixel shorter at both ends than the one below it. With the arrow from x
    // 180 to 190 and its bottom at 8, they run from 179-189 at y 6 up to the single point 184 at y
    // 1.
    for (int32_t i = 0; i < 6; ++i) {
        MovePenTo(upArrow.left + i - 1, upArrow.bottom - i - 2);
        DrawLineTo(upArrow.right - i - 1, upArrow.bottom - i - 2);
    }
    SetForeColor(firstRow + visibleRows < RowCount() ? kColorBlack : FaceColour());
    for (int32_t i = 0; i < 6; ++i) {
        MovePenTo(downArrow.left + i - 1, downArrow.top + i + 1);
        DrawLineTo(downArrow.right - i - 1, downArrow.top + i + 1);
    }
}

void V_TexturePopupPane::DrawRow(int32_t row)
{
    const plat::Rect r = GetRowRect(row);
    const plat::Rect inset = Grown(r, -2);
    const plat::Rect filled{inset.left, inset.top, inset.right - 1, inset.bottom};
    const RGB48 face = FaceColour();
    ResetPenAndPattern();
    SetPenMode(kPenModeCopy);
    SetForeColor(face);
    PaintRectangle(filled);
    if (row == SeparatorRow()) {
        SetForeColor(kColorBlack);
        MovePenTo(r.left + 5, r.bottom - 18);
        DrawLineTo(r.right - 5, r.bottom - 18);
        return;
    }
    SetBackgroundMode(kBackgroundTransparent);
    // Row 0 has a null texture, so until a texture is chosen the mark stands at "No Texture". The
    // separator is null too, but has already returned above.
    if (GetRowTexture(row) == chosenTexture) {
        SetForeColor(kColorBlack);
        const plat::HFONT old = SelectFont(kFaceButtons, 16, 0);
        DrawCharAt(kCheckMark, plat::Point{r.left + 2, r.top + 7});
        // The earlier font is not put back: its handle only tells whether to select the system
        // face at size 12.
        if (old != nullptr)
            (void)SelectFont(kFaceSystem, 12, 0);
    }
    const plat::Rect box = NameBox(row);
    SetForeColor(face);
    PaintRectangle(box);
    SetForeColor(kColorBlack);
    FrameRectangle(box);
    const plat::HFONT old = SelectFont(kFaceSans, 9, kStyleBold);
    SetForeColor(kColorBlack);
    SetBackColor(kWhite);
    SetBackgroundMode(kBackgroundTransparent);
    std::array<char, kTextureNameCapacity> name{};
    if (row == 0) {
        std::strcpy(name.data(), "No Texture");
    } else if (V_Texture* texture = GetRowTexture(row); texture != nullptr) {
        char full[kTextureNameCapacity] = {};
        texture->GetName(full);
        std::memcpy(name.data(), full, sizeof full);
        // Guarantees an end for the strlen below even if the name fills the buffer. The box is 192
        // - 52 - 12 = 128 wide, so the text is fitted to 117, leaving 6 pixels on its left and 5
        // on its right.
        name.back() = '\0';
        (void)FitTextWithEllipsis(name, box.right - box.left - 11);
    }
    DrawTextAt(name.data(), 0, static_cast<int32_t>(std::strlen(name.data())), plat::Point{box.left + 6, box.top + 10});
    if (old != nullptr)
        (void)SelectFont(kFaceSystem, 12, 0);
}

void V_TexturePopupPane::DrawSwatch(int32_t row)
{
    if (row == SeparatorRow())
        return;
    const plat::Rect r = GetRowRect(row);
    // 32 x 32, between the check mark at the left and the name box, which starts at 52.
    const plat::Rect swatch{r.left + 15, r.top + 2, r.left + 47, r.top + 34};
    SetForeColor(kColorBlack);
    SetBackColor(kWhite);
    if (row == 0) {
        ResetPenAndPattern();
        SetPenMode(kPenModeCopy);
        SetForeColor(FaceColour());
        PaintRectangle(swatch);
        return;
    }
    V_Texture* texture = GetRowTexture(row);
    V_Offscreen* image = texture != nullptr ? texture->GetOffscreen() : nullptr;
    // The row keeps the plain face DrawRow has painted there.
    if (image == nullptr)
        return;
    // Through the pop-up's offscreen when it is this pane's, else straight onto the pane.
    V_Port* target = gPopupOffscreen != nullptr && gPopupOffscreen->GetOwner() == this
                         ? static_cast<V_Port*>(gPopupOffscreen)
                         : static_cast<V_Port*>(this);
    image->CopyTo(target, texture->GetThumbnailRect(), swatch);
}

void V_TexturePopupPane::Highlight(int32_t row)
{
    const plat::Rect wanted = row >= 0 ? NameBox(row) : kNoHighlight;
    // Tracking calls this repeatedly, so an unchanged row is not drawn again.
    if (wanted == highlight)
        return;
    ResetPenAndPattern();
    SetPenMode(kPenModeCopy);
    // The frame lies one pixel outside the name box, so painting it over in the face colour leaves
    // the box's own black border whole.
    SetForeColor(FaceColour());
    FrameRectangle(Grown(highlight, 1));
    highlight = wanted;
    SetForeColor(kColorBlack);
    FrameRectangle(Grown(highlight, 1));
}

// ---- Tracking and the choice ------------------------------------------------------------------------

void V_TexturePopupPane::MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t)
{
    // A tracking call without the button held ends the same way as MouseUp, through TakeRow.
    if ((flags & kMouseHeld) == 0) {
        TakeRow(x, y);
        return;
    }
    const int32_t n = RowCount();
    if (listRect.Contains(plat::Point{x, y})) {
        const int32_t row = (y - listRect.top) / kPickerRowHeight + firstRow;
        // The separator and the space past the last row fall through to the end, where the
        // highlight and the choice are cleared.
        if (row != SeparatorRow() && row <= n - 1) {
            Highlight(row);
            choiceState = 1;
            chosenRow = row;
            return;
        }
    }
    const bool across = x > listRect.left && x < listRect.right;
    // One row per call, for as long as the pointer stays there. With three visible rows the list
    // ends at 6 + 108 + 4 = 118, so scrolling down starts at y = 122; scrolling up starts at y =
    // 2.
    if (across && y - kTrackSlack > listRect.bottom && firstRow + visibleRows < n) {
        ++firstRow;
        // Must come before Update, which would otherwise frame the old highlight again although
        // another row now stands in that place.
        Highlight(-1);
        choiceState = 0;
        chosenRow = 0;
        Update(2, 0, 0);
        return;
    }
    if (across && y + kTrackSlack < listRect.top && firstRow > 0) {
        --firstRow;
        Highlight(-1);
        choiceState = 0;
        chosenRow = 0;
        Update(2, 0, 0);
        return;
    }
    Highlight(-1);
    choiceState = 0;
    chosenRow = 0;
}

void V_TexturePopupPane::MouseUp(int32_t x, int32_t y, int32_t) { TakeRow(x, y); }

void V_TexturePopupPane::TakeRow(int32_t x, int32_t y)
{
    // The row under the release itself, never one tracked earlier.
    const int32_t row = RowAt(x, y);
    // chosenRow is 0 both for "No Texture" and for no choice at all; only choiceState tells the
    // two apart.
    choiceState = row >= 0 ? 1 : 0;
    chosenRow = row >= 0 ? row : 0;
}

int32_t V_TexturePopupPane::TakeChoice()
{
    if (choiceState == 0)
        return 0;
    // May be null with the answer still 1: "No Texture" is a real choice. With no choice the
    // previous texture stays, and with it the check mark.
    chosenTexture = GetRowTexture(chosenRow);
    return 1;
}

int32_t V_TexturePopupPane::TrackChoice(int32_t x, int32_t y, V_Texture*& out, const plat::Rect* screenRect)
{
    plat::Point at{x, y};
    // Converted before the pop-up runs, while the point still belongs to the pane that was
    // pressed; Layout uses it to find the screen whose height limits the rows.
    PaneToScreen(at);
    openPoint = at;
    // Clears what the last opening left, so a run that ends without a release over a row answers
    // 0. firstRow and chosenTexture are kept on purpose.
    choiceState = 0;
    chosenRow = 0;
    highlight = kNoHighlight;
    RunAsPopup(x, y, 1, screenRect);
    const int32_t result = TakeChoice();
    if (result != 0)
        out = chosenTexture;
    return result;
}

// ---- The maker -------------------------------------------------------------------------------------

void InstallTexturePickerMaker()
{
    // The window passed in is not used here; the owner is set later, through Bind.
    gEditPartMakers.texturePopup = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_TexturePopupPane>(); };
}
