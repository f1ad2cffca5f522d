// V_InfoBar: the strip of numeric readouts at the bottom of a two-dimensional editor
// window (the window's part 8, shared by every editor window of a document). While the
// user drags a tool the window hands it a drag record and the bar shows, in the
// document's units, where the pointer is, how far it moved, the angle turned, the length
// of the drag and the ratios of a resize, beside the extent of the object-defaults box
// along the view's depth. It knows twenty readouts; the window picks up to eight to show.
//
// A readout is redrawn only when its value changed since it was last shown, or when the
// record asks for all of them (bit 0 of its flags): a drag updates the bar on every
// mouse move, and repainting eight text cells each time would flicker.
//
// Life: made by the editors' maker (gEditPartMakers.infoBar) not yet initialised; the
// window runs Init(0), then SetOwner and SetPlanView each time it becomes the active
// view. The owner, when it is a Design window, also gives the object-defaults box
// (V_DefaultsRangeSource, editors/defaults_range.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "document/edit_window.h"
#include "document/units.h"
#include "framework/fixed.h"
#include "plat/geometry.h"

class V_DefaultsRangeSource;
class V_PlanView;

constexpr int32_t kInfoFieldCount = 20;
constexpr int32_t kInfoMaxVisible = 8;
// The bar keeps this many pixels at the bottom of the rectangle its window gives part 8.
constexpr int32_t kInfoBarHeight = 83;
// The bar's grey (each channel) on screens of 4 bits or more.
constexpr uint16_t kInfoBarGrey = 0xBAE1;

// Readout indexes with a meaning of their own.
constexpr int32_t kInfoFieldAngle = 11;
constexpr int32_t kInfoFieldAngleRelative = 12;
constexpr int32_t kInfoFieldFront = 18;  // low end of the box along the depth axis
constexpr int32_t kInfoFieldDepth = 19;  // extent of the box along the depth axis

// What the bar shows, all 16.16: the drag's start, the pointer, an angle triple whose
// third member is the tool's angle in degrees, the reference point of a resize, and the
// flags (bit 0: redraw every visible readout). Points in world coordinates.
struct V_InfoDragRecord {
    Fixed start[3] = {};
    Fixed current[3] = {};
    Fixed angle[3] = {};
    Fixed reference[3] = {};
    uint8_t flags = 0;
};
constexpr uint8_t kInfoRedrawAll = 0x1;

// One readout: its index (0..19), group (0 absolute, 1 relative: drawn with a small box
// beside it), label character, the value shown last and where it stands in the bar.
struct V_InfoField {
    int32_t index = 0;
    int32_t group = 0;
    char label = 0;
    Fixed stored = 0;
    plat::Rect rect{};
    int32_t drawCount = 0;  // how many times its value was drawn (tests watch it)
};

// The value of readout `index` for the record under the plan view (null: view axes are
// world axes, depth z); `box` gives the object-defaults box (null: a box of zeros).
// An index outside 0..19 answers 0.
[[nodiscard]] Fixed InfoFieldValue(int32_t index, const V_InfoDragRecord& record, const V_PlanView* view,
                                   V_DefaultsRangeSource* box);
// The angle readout: the angle unchanged unless its integer part exceeds 180, then less 360.
[[nodiscard]] Fixed FoldInfoAngle(Fixed degrees);
// (current - start) / (reference - start) in 16.16; 1.0 unless both terms are non-zero.
[[nodiscard]] Fixed InfoRatio(Fixed start, Fixed current, Fixed reference);

class V_InfoBar : public V_EditInfoBar {
public:
    // The pane's Init, the five units records, the twenty readouts, none visible.
    void Init(int32_t flags) override;
    // The bottom 83 pixels of what the owner window gives part 8.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // Grey strip, black top, right and bottom edges, the visible readouts' frames, labels
    // and relative boxes; then every visible readout for an all-zero record.
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;

    void SetUnits(const V_Units& newUnits) override;
    void SetUnitOffsets(Fixed h, Fixed v) override;
    // At most eight indexes are read whatever the count says; an index outside 0..19 is
    // skipped. Row i of the shown readouts stands at 5 + 13 i, 10 pixels high.
    void ShowFieldSet(int32_t count, const int32_t* indices) override;
    // The window's record (whole-degree angle; `empty` clears the bar, which shows every
    // readout for an all-zero record) turned into the bar's record and shown.
    void ShowRecord(const V_EditDragRecord& record) override;

    // Recomputes the visible readouts for the record and draws those whose value changed
    // (all with kInfoRedrawAll). Only while the bar is placed in a window the drawing
    // happens; the stored values follow in any case.
    void UpdateFields(const V_InfoDragRecord& record);

    // The units record readout `index` is formatted with: 0 and 4 horizontal, 1 and 5
    // vertical, 11 and 12 angle, 13 to 16 ratio, the others general.
    [[nodiscard]] const V_Units& UnitsFor(int32_t index) const;
    [[nodiscard]] const V_InfoField& Field(int32_t index) const { return fieldTable[static_cast<size_t>(index)]; }
    [[nodiscard]] int32_t VisibleCount() const { return visibleCount; }
    // The index of visible row `row` (0..VisibleCount()-1).
    [[nodiscard]] int32_t VisibleIndex(int32_t row) const { return visible[static_cast<size_t>(row)]; }
    // The text readout `index` shows for its stored value.
    [[nodiscard]] std::string FieldText(int32_t index) const;

    V_Units hUnits{};
    V_Units vUnits{};
    V_Units generalUnits{};
    V_Units angleUnits{};
    V_Units ratioUnits{};

protected:
    ~V_InfoBar() override = default;

private:
    // On the current context: every visible readout recomputed, drawn where it changed.
    void DrawValues(const V_InfoDragRecord& record);
    void DrawField(V_InfoField& field);
    void DrawFrames();

    std::array<V_InfoField, kInfoFieldCount> fieldTable{};
    std::array<int32_t, kInfoMaxVisible> visible{};
    int32_t visibleCount = 0;
};

// The editors' maker of part 8 (gEditPartMakers.infoBar): a new bar, not initialised.
[[nodiscard]] V_EditInfoBar* MakeInfoBar();
