// The Design palettes, the editors' tool bar and its hosts, the depth ruler, the header
// pane and the frame pane.
#include "editors/design_palettes.h"

#include "document/document_hooks.h"
#include "editors/info_bar.h"
#include "framework/v_object.h"

int32_t ToolForBarIcon(int32_t icon) { return icon; }

void V_DesignToolPalette::Populate() { V_RadioGroup::Populate(); }
void V_DesignViewPalette::Populate() { V_RadioGroup::Populate(); }
void V_ShapeGroupA::Populate() { V_RadioGroup::Populate(); }
void V_ShapeGroupB::Populate() { V_RadioGroup::Populate(); }
void V_ShapeGroupC::Populate() { V_RadioGroup::Populate(); }
void V_ShapePalette::Populate() { V_ModeGroup::Populate(); }
void V_ShapePalette::Destroy() { V_ModeGroup::Destroy(); }

void V_DesignToolBar::Populate() {}
void V_DesignToolBar::SetOwner(V_Controller* window) { owner = window; }
void V_DesignToolBar::Click(int32_t, int32_t) {}
void V_DesignToolBar::ButtonReleased(int32_t, int32_t, int32_t) {}
void V_DesignToolBar::SelectButton(int32_t, int32_t, int32_t) {}
void V_DesignToolBar::Press(int32_t) {}
void V_DesignToolBar::SetSideButtons(int32_t) {}
void V_DesignToolBar::Choose(int32_t, int32_t, bool) {}
void V_DesignToolBar::RememberView(int32_t) {}

void V_ToolPaletteHost::Init(int32_t flags)
{
    V_EditPartPane::Init(flags);
    toolsShown = 1;
    viewIndex = kBarFirstView;
}
void V_ToolPaletteHost::Destroy() { V_EditPartPane::Destroy(); }
void V_ToolPaletteHost::AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag)
{
    V_EditPartPane::AdjustFrame(rect, h, v, reason, flag);
}
void V_ToolPaletteHost::Update(int32_t code, int32_t h, int32_t v) { V_EditPartPane::Update(code, h, v); }
void V_ToolPaletteHost::MouseDown(int32_t, int32_t, int32_t) {}
void V_ToolPaletteHost::MouseUp(int32_t, int32_t, int32_t) {}
void V_ToolPaletteHost::MouseTrack(int32_t, int32_t, int32_t, int32_t) {}
void V_ToolPaletteHost::ShowHelp(int32_t, int32_t, int32_t) {}
int32_t V_ToolPaletteHost::DoCommand(int32_t, int32_t) { return 0; }
void V_ToolPaletteHost::Bind(V_EditWindow* w, int32_t code) { V_EditPartPane::Bind(w, code); }
void V_ToolPaletteHost::CreateBar(V_EditWindow*) {}
void V_ToolPaletteHost::SelectSide(int32_t) {}

void V_HideToolsBar::Populate() { V_RadioGroup::Populate(); }
void V_HideToolsBar::Click(int32_t, int32_t) {}
void V_HideToolsBar::Toggle(int32_t, int32_t) {}

void V_HideToolsHost::Destroy() { V_EditPartPane::Destroy(); }
void V_HideToolsHost::AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag)
{
    V_EditPartPane::AdjustFrame(rect, h, v, reason, flag);
}
void V_HideToolsHost::Update(int32_t code, int32_t h, int32_t v) { V_EditPartPane::Update(code, h, v); }
void V_HideToolsHost::MouseDown(int32_t, int32_t, int32_t) {}
void V_HideToolsHost::ShowHelp(int32_t, int32_t, int32_t) {}
void V_HideToolsHost::Bind(V_EditWindow* w, int32_t code) { V_EditPartPane::Bind(w, code); }
int32_t V_HideToolsHost::ToolsShown() const { return 1; }
void V_HideToolsHost::CreateBar(V_EditWindow*) {}

void V_FramePane::AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag)
{
    V_EditPartPane::AdjustFrame(rect, h, v, reason, flag);
}
void V_FramePane::Update(int32_t code, int32_t h, int32_t v) { V_EditPartPane::Update(code, h, v); }

void V_DesignRuler::AdjustFrame(plat::Rect& rect, int32_t&, int32_t&, int32_t reason, int32_t)
{
    Layout(rect, reason);
}
void V_DesignRuler::Layout(plat::Rect& rect, int32_t arg) { V_RulerPane::Layout(rect, arg); }
void V_DesignRuler::GetContentRect(plat::Rect& out) { V_RulerPane::GetContentRect(out); }
void V_DesignRuler::MouseDown(int32_t x, int32_t y, int32_t flags) { V_RulerPane::MouseDown(x, y, flags); }
int32_t V_DesignRuler::Scroll(int32_t dx, int32_t dy) { return V_RulerPane::Scroll(dx, dy); }

V_DesignRuler* NewDepthRuler()
{
    auto* ruler = NewObject<V_DesignRuler>();
    if (ruler == nullptr)
        return nullptr;
    ruler->Init(kPaneVScroll);
    ruler->SetAxis(3);
    ruler->SetOrientation(kRulerVertical);
    ruler->SetFlags(0x13, 1);
    ruler->EnsureSecondHandle();
    return ruler;
}

void V_DesignHeaderPane::AdjustFrame(plat::Rect& rect, int32_t& h, int32_t& v, int32_t reason, int32_t flag)
{
    V_Pane::AdjustFrame(rect, h, v, reason, flag);
}
void V_DesignHeaderPane::Update(int32_t code, int32_t h, int32_t v) { V_Pane::Update(code, h, v); }
void V_DesignHeaderPane::MouseDown(int32_t, int32_t, int32_t) {}
void V_DesignHeaderPane::MouseTrack(int32_t, int32_t, int32_t, int32_t) {}

V_DesignHeaderPane* NewHeaderPane()
{
    auto* pane = NewObject<V_DesignHeaderPane>();
    if (pane != nullptr)
        pane->Init(0);
    return pane;
}

void InstallEditPartMakers() {}
