// The coordinate bar of the editor windows.
#include "editors/info_bar.h"

#include "editors/defaults_range.h"
#include "framework/v_object.h"

Fixed FoldInfoAngle(Fixed degrees) { return degrees; }
Fixed InfoRatio(Fixed, Fixed, Fixed) { return gFixedOne; }
Fixed InfoFieldValue(int32_t, const V_InfoDragRecord&, const V_PlanView*, V_DefaultsRangeSource*) { return 0; }

void V_InfoBar::Init(int32_t flags) { V_EditInfoBar::Init(flags); }
void V_InfoBar::AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag)
{
    V_EditInfoBar::AdjustFrame(rect, h, v, reason, flag);
}
void V_InfoBar::Update(int32_t code, int32_t h, int32_t v) { V_EditInfoBar::Update(code, h, v); }
void V_InfoBar::ShowHelp(int32_t x, int32_t y, int32_t flags) { V_EditInfoBar::ShowHelp(x, y, flags); }
void V_InfoBar::SetUnits(const V_Units& newUnits) { V_EditInfoBar::SetUnits(newUnits); }
void V_InfoBar::SetUnitOffsets(Fixed h, Fixed v) { V_EditInfoBar::SetUnitOffsets(h, v); }
void V_InfoBar::ShowFieldSet(int32_t count, const int32_t* indices) { V_EditInfoBar::ShowFieldSet(count, indices); }
void V_InfoBar::ShowRecord(const V_EditDragRecord& record) { V_EditInfoBar::ShowRecord(record); }
void V_InfoBar::UpdateFields(const V_InfoDragRecord&) {}
const V_Units& V_InfoBar::UnitsFor(int32_t) const { return generalUnits; }
std::string V_InfoBar::FieldText(int32_t) const { return {}; }
void V_InfoBar::DrawField(V_InfoField&) {}
void V_InfoBar::DrawFrames() {}

V_EditInfoBar* MakeInfoBar() { return NewObject<V_InfoBar>(); }
