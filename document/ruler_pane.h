// V_RulerPane: the ruler strip along the top (orientation 1) or the left (orientation 2) of
// an edit pane. It shows ticks and labels in the window's units and carries markers: the
// origin handle (the axis's zero point), the extent handle (a start-to-end range) and the
// list markers (guides the edit pane draws as lines). An XOR tick shows the pointer; the
// corner box at the far end carries the axis letter and is where new list markers come
// from. Markers are dragged along the ruler; each completed drag is one undo group of the
// ruler domain.
//
// The ruler reaches its window through V_RulerOwner (the edit window implements it).
//
// Drag states: idle (dragging 0, no dragged handle) -> press on a handle or the corner box
// (dragging 1, phase 1) -> moves (phases 2 and 4, repeated by the tracking ticks) ->
// release (phase 3: an undo group, or a plain redraw when the pointer is back on its start
// pixel) -> idle. A new list marker lives only in the dragged handle until the release adds
// it to the window's list; released without entering it, marker and handle are freed.
#pragma once

#include <cstdint>

#include "document/preferences.h"
#include "document/ruler_scale.h"
#include "framework/colour.h"
#include "framework/v_array.h"
#include "framework/v_pane.h"

class V_Controller;
class V_Preferences;
class V_RulerPane;

// Marker kinds (also the op of RulerMarkChanged).
constexpr int32_t kMarkList = 1;
constexpr int32_t kMarkOrigin = 2;
constexpr int32_t kMarkExtent = 3;

// Flags of the flag byte.
constexpr int32_t kRulerTicks = 0x1;        // tick strip, 12 pixels
constexpr int32_t kRulerMarkers = 0x2;      // marker strip, 7 pixels
constexpr int32_t kRulerListMarks = 0x4;    // list markers shown; the corner box makes new ones
constexpr int32_t kRulerOriginMark = 0x8;   // origin handle shown and draggable
constexpr int32_t kRulerExtentMark = 0x10;  // extent handle shown
constexpr int32_t kRulerGuideLine = 0x20;   // the edit pane shows a guide line while dragging

// LayoutChild ids of the two rulers.
constexpr int32_t kHorizontalRulerId = 1034;
constexpr int32_t kVerticalRulerId = 1035;
// The owner kind of a Design window (double click on the extent handle applies the range).
constexpr int32_t kDesignWindowKind = 62;
// Undo action codes of the ruler domain.
constexpr int32_t kRulerMoveAction = 21;
constexpr int32_t kRulerAddAction = 43;
constexpr int32_t kRulerRemoveAction = 44;

// The corner box's grey.
constexpr RGB48 kRulerCornerGrey{0x87AE, 0x87AE, 0x87AE};

inline constexpr const char* kRulerHelpText =
    "Rulers show object size. To change ruler units, use the Preferences... command.";

// The info-bar record of a ruler drag: the drag start value as the first point and the
// value under the pointer as the second, in every coordinate.
struct V_RulerDragInfo {
    Fixed first[3];
    Fixed second[3];
    int32_t angle;       // the default angle record: 0
    int32_t bothPoints;  // clear
};

// What the ruler needs of its window.
class V_RulerOwner {
public:
    // Places the ruler: `rect` comes with the ruler's thickness + 2 set on its side.
    virtual void LayoutChild(plat::Rect& rect, int32_t arg, int32_t id) = 0;
    // Scrolls the edit pane as an automatic scroll towards (x, y) of the ruler.
    virtual void ScrollPane(int32_t x, int32_t y) = 0;
    // The edit pane's guide line at the ruler pixel (modes as the edit pane defines them).
    virtual void DrawGuideLine(int32_t pixel, int32_t orientation, int32_t mode) = 0;
    // A marker moved, came or went: op is its kind.
    virtual void RulerMarkChanged(int32_t op, V_RulerMark* marker) = 0;
    virtual void ShowInfoFields(int32_t count, const int32_t* fields) = 0;
    virtual void ShowDragInfo(const V_RulerDragInfo& info) = 0;
    virtual void ClearInfo() = 0;
    // The window's kind (kDesignWindowKind for a Design window).
    [[nodiscard]] virtual int32_t GetOwnerKind() = 0;
    [[nodiscard]] virtual V_Preferences* GetOwnerPreferences() = 0;
    // The window's list of ruler markers (the ruler's list handles point into it).
    [[nodiscard]] virtual V_TypedArray<V_RulerMark*>* GetMarkerList() = 0;
    // The window's other ruler, or null.
    [[nodiscard]] virtual V_RulerPane* GetOtherRuler(V_RulerPane* self) = 0;
    // A Design window applies the extent handle's range along the axis.
    virtual void ApplyRulerRange(int32_t axis) = 0;
    // What the undo group notes (it goes when either does).
    [[nodiscard]] virtual V_Controller* GetUndoDocument() = 0;
    [[nodiscard]] virtual V_Controller* GetUndoWindow() = 0;

protected:
    ~V_RulerOwner() = default;
};

// Binds a marker to the ruler's pixels.
class V_RulerMarkHandle : public V_Object {
public:
    // Part 0, no marker, pixels 0.
    void Clear();
    void Delete() { Destroy(); }
    [[nodiscard]] int32_t GetHitPart() const { return hitPart; }
    void SetHitPart(int32_t part) { hitPart = static_cast<uint8_t>(part); }
    [[nodiscard]] V_RulerMark* GetMarker() const { return marker; }
    void SetMarker(V_RulerMark* m) { marker = m; }
    // The kind of the handle's marker (0 without one).
    [[nodiscard]] int32_t GetKind() const { return marker != nullptr ? marker->GetKind() : 0; }
    void SetKind(int32_t kind)
    {
        if (marker != nullptr)
            marker->SetKind(kind);
    }
    // Part 1 within 4 pixels of the start; for an extent, 2 within 4 of the end and 3
    // strictly between them; else 0. The part is stored and returned.
    int32_t HitTest(int32_t pixel);
    // The start (and for an extent the end) pixel from the marker, negated on direction 8.
    void UpdatePixels(const V_RulerScale& ruler, int32_t direction);
    // Draws the glyph at the marker's place (kinds 1 and 2 store their start pixel).
    void Draw(V_RulerPane& ruler);
    // Draws at the drag: kinds 1 and 2 at the pixel; an extent by its hit part.
    void DrawDragged(V_RulerPane& ruler, Fixed dragStart, int32_t pixel);

    V_RulerMark* marker = nullptr;  // owned only by the origin and extent handles
    int16_t startPixel = 0;
    int16_t endPixel = 0;
    uint8_t hitPart = 0;  // 0 none, 1 start, 2 end, 3 between

protected:
    ~V_RulerMarkHandle() override = default;
};

// Glyphs, drawn with the current pen. The arrow's rows run from `base` away from the strip's
// bottom (a vertical ruler's columns leftwards from its right).
void DrawMarkerArrow(int32_t base, int32_t pixel, int32_t orientation, int32_t kind);
void DrawMarkerBracket(int32_t x, int32_t y, int32_t side, int32_t orientation);

class V_RulerPane : public V_Pane, public V_RulerScale {
public:
    // V_Pane::Init(flags), the scale, the list handles, the origin handle with its marker;
    // direction 4, orientation 1, flags 1, black ink on white paper, SetZoom(1.0).
    void Init(int32_t flags) override;
    void Destroy() override;
    // Automatic scroll while a marker is dragged past an end: the window scrolls its pane
    // and the drag start pixel follows. Answers 1.
    int32_t Scroll(int32_t x, int32_t y) override;
    void ComputeScrollLimits() override;
    // Codes: 2 scrolled (origin from the bar), 1/3/7 rebuild ticks, -2 origin moves and
    // nothing is drawn, -1 the marker strip only, others the full drawing. The pointer
    // tick counts as hidden afterwards.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // Thickness from the flags; the rectangle's far side set to thickness + 2, then the
    // owner's LayoutChild with id 1034 (horizontal) or 1035 (vertical).
    virtual void Layout(plat::Rect& rect, int32_t arg);
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    // 'ORGN' moves both rulers' origins to 0 in one undo group (1); 'UNDO' reverses a ruler
    // group of this axis (1); anything else 0.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void GetContentRect(plat::Rect& out) override;
    void SetupVScroll() override;
    void SetupHScroll() override;
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] int32_t GetLength() const override;
    // The ticks follow the ruler's new length at once: the edit pane draws its grid from
    // them, and a grown window may paint its pane before the ruler.
    void SizeChanged() override;

    // ---- Set-up ----
    void SetOwnerWindow(V_RulerOwner* o) { owner = o; }
    void SetPlanView(void* view) { planView = view; }
    void SetAxis(int32_t a);
    void SetDirection(int32_t d) { direction = static_cast<uint8_t>(d); }
    void SetOrientation(int32_t o) { orientation = static_cast<uint8_t>(o); }
    // Mode 1 sets the flag byte, 2 ORs into it, 4 sets the snap flag.
    void SetFlags(int32_t value, int32_t mode);
    [[nodiscard]] int32_t GetFlags(int32_t mode) const;
    void SetInkColor(const RGB48& c) { ink = c; }
    void SetPaperColor(const RGB48& c) { paper = c; }
    // 1 the first list marker, 2 the origin marker, 3 the extent marker or null.
    [[nodiscard]] V_RulerMark* GetMarker(int32_t which) const;
    [[nodiscard]] RGB48 GetMarkerColor(int32_t which) const;
    void SetMarkerColor(int32_t which, const RGB48& c);
    void SetSecondMarkColor(const RGB48& c);
    void SetSecondMarkPosition(Fixed position, Fixed end);
    // Makes the extent handle (marker at 0, style = axis) when there is none.
    void EnsureSecondHandle();
    // A handle of kind 1 for the window's marker, appended to the list handles.
    void AddListMarker(V_RulerMark* marker);
    // Frees every list handle (the markers stay with the window) and empties the list.
    void ClearListMarkers();
    // The value at the pixel (snapped); moves the XOR pointer tick. Mode bit 1 shows it,
    // mode 0 hides it. The pixel comes back as stored.
    Fixed TrackPointer(int32_t& pixel, int32_t mode);

    // ---- Drawing ----
    void DrawHandles();
    void DrawCornerBox();
    void ShadeBeyondLimit();

    // ---- Marker editing ----
    void TrackDrag(int32_t x, int32_t y, int32_t flags, int32_t phase);
    void ShowReadouts(int32_t mode);
    [[nodiscard]] V_RulerMarkHandle* HitTestHandles(int32_t pixel);
    [[nodiscard]] int32_t InMarkerStrip(int32_t x, int32_t y) const;
    [[nodiscard]] int32_t InCornerBox(int32_t x, int32_t y) const;
    [[nodiscard]] int32_t PointerPixel(int32_t x, int32_t y) const
    {
        return orientation == kRulerVertical ? y : x;
    }
    [[nodiscard]] int32_t ListHandleCount() const { return listHandles != nullptr ? listHandles->Count() : 0; }
    [[nodiscard]] V_RulerMarkHandle* ListHandle(int32_t i) const { return listHandles->Item(i); }

    // ---- Geometry (pane coordinates) ----
    [[nodiscard]] plat::Rect MarkerStripRect() const;
    [[nodiscard]] plat::Rect CornerBoxRect() const;
    // The base line of the ticks, across the ruler.
    [[nodiscard]] int32_t TickBase() const;
    // The colour a marker draws in (black at depths below 3).
    [[nodiscard]] RGB48 MarkerInk(const V_RulerMark* m) const;
    // A line between two points given along and across the ruler.
    void Line(int32_t a1, int32_t c1, int32_t a2, int32_t c2) const;
    void Tick(int32_t pixel, int32_t length) const;

    // Fields after the pane's (the scale's are in V_RulerScale).
    V_RulerOwner* owner = nullptr;
    void* planView = nullptr;
    V_TypedArray<V_RulerMarkHandle*>* listHandles = nullptr;  // owned handles, growth 4
    V_RulerMarkHandle* originHandle = nullptr;                // owned, with its marker
    V_RulerMarkHandle* extentHandle = nullptr;                // owned, with its marker
    V_RulerMarkHandle* draggedHandle = nullptr;
    Fixed dragStartValue = 0;  // in the ruler's own values
    RGB48 ink{};
    RGB48 paper{};
    int16_t pointerPixel = 0;
    int16_t dragStartPixel = 0;
    int16_t lastDragPixel = 0;
    uint8_t flags = 0;
    uint8_t pointerTickState = 0;  // 1 shown, 2 hidden, 0 never drawn
    int16_t dragging = 0;
    uint8_t axis = 0;  // 1 x, 2 y, 3 z
    int32_t thickness = 0;
    bool draggingNewMarker = false;  // the dragged handle and its marker are not the list's yet

protected:
    ~V_RulerPane() override = default;
    bool RefreshMarkerEntries() override;
    [[nodiscard]] Fixed ListMarkerValue(int32_t handleIndex) const override;

private:
    void FullDrawing();
    void DrawLabel(int32_t pixel, Fixed value);
    void Outline(int32_t inset);
    void DrawGuide(int32_t mode);
    void FinishDrag(int32_t x, int32_t y, Fixed value);
    void DropNewMarker();
};

// Whether the pointer was inside a ruler at the last tracking call (one for all rulers).
extern int32_t gRulerPointerInside;
