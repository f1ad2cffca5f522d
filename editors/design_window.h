// V_DesignWindow: the window of one Design view, the garden seen from the Top, Bottom,
// Front, Back, Right or Left. It is the edit window around a V_DesignPane, with the Design
// palettes (the tool palette and its alternative groups, the shape palette, the view
// palette), the depth ruler that measures the view's third axis, and the header pane.
//
// Every part it asks for goes through the document, which keeps one child per id: all
// Design windows of a document share one tool palette, one shape palette, one view palette,
// one depth ruler and one header pane. The window that is active binds them to itself
// (OnState); closing a window hands the depth ruler to another (the document's ViewEvent).
//
// It keeps a cache of the object-defaults box (section 4 of the preferences), which its
// rulers show as range markers; notifications that may change the box (1004, 1024)
// invalidate it and the next use reloads it.
//
// Notify takes what rises from the window's panes and bars and passes most of it to the
// document; HandleNotification takes the document's broadcasts and redraws the right parts.
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "editors/defaults_range.h"
#include "editors/world_leaving.h"
#include "framework/fixed.h"
#include "plat/geometry.h"
#include "scene/vector3.h"

class V_ButtonGroup;
class V_DesignDocument;
class V_DesignPane;
class V_Object3D;
class V_RadioGroup;
class V_RulerPane;

// Parts a Design window asks its document for (CreateChild), beside the edit window's.
constexpr int32_t kDesignPartToolPalette = 13;
constexpr int32_t kDesignPartShapePalette = 14;
constexpr int32_t kDesignPartDepthRuler = 29;
constexpr int32_t kDesignPartHeader = 30;
constexpr int32_t kDesignPartViewPalette = 53;

// The depth ruler's flag bytes: with the origin handle (editor flag 8) or without.
constexpr int32_t kDepthRulerFlagsWithOrigin = 27;
constexpr int32_t kDepthRulerFlagsPlain = 19;

// UpdateRulerRanges flags.
constexpr int32_t kRangesHorizontalVertical = 0x1;
constexpr int32_t kRangesDepth = 0x2;
constexpr int32_t kRangesFromCache = 0x4;
constexpr int32_t kRangesOrigins = 0x8;
constexpr int32_t kRangesMarks = 0x10;

// The shape a double click on a shape-palette button gives the selected shapes.
struct V_ShapeStyle {
    int32_t icon;
    int32_t kind;
    int32_t variant;
};
// Null for an icon that is no shape button.
[[nodiscard]] const V_ShapeStyle* ShapeStyleOfIcon(int32_t icon);

class V_DesignWindow : public V_EditWindow, public V_DefaultsRangeSource, public V_WorldLeavingWatcher {
public:
    // The view index from the context's plan-view record, the edit window's Init, then the
    // shared Design parts through the document, both rulers' range handles, the depth
    // ruler bound to this view and the ruler ranges (7).
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    // The shared parts lose this window (the depth ruler its owner); then the edit window's.
    void Destroy() override;
    // Binds the shared parts and the depth ruler to this window (every state but 2 and 12),
    // then the edit window's, then: 1 presses the tool palette's pressed button again;
    // 2, 7, 12 refit the depth ruler; 3 gives the depth-ruler palette window its ruler and
    // titles the window. Ends with the window's own (7, 1024).
    int32_t OnState(int32_t code) override;
    // 13, 14, 29, 30 and 53 are the Design parts; the rest is the edit window's.
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    // 1024 (the depth ruler) fills the client area of its window; the rest as the base.
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    // A Design window shows every object.
    [[nodiscard]] int32_t EditsObject(V_Object* object) override;
    // The plan pane lets the object go from its selection and drag list.
    void ObjectLeftWorld(V_Object3D* object) override;
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void SettingsChanged(V_Preferences* preferences, int32_t force) override;
    // "Top View" ... "Left View" by the view kind; `text` is not used.
    void SetTitle(const char* text) override;
    // Keeps the selection's centre where it is in the world while the view turns.
    void SetViewKind(int32_t kind) override;
    void SetupRulers() override;
    void SetZoom(double zoom, int32_t clamp) override;
    [[nodiscard]] V_EditPane* CreateEditPane() override;
    void ApplyRulerRange(int32_t axis) override;
    // Paste takes the design's own clips only: those whose type word is 'PRSM'.
    [[nodiscard]] int32_t HasData(V_Stream& stream) override;

    // ---- The object-defaults cache --------------------------------------------------------
    // Copies the box from section 4, each axis ordered low to high, and ORs `bits` into the
    // cache bits.
    void LoadDefaultsBox(int32_t bits);
    // The box's low and high value along axis 1 (x), 2 (y) or 3 (z); the cache is loaded
    // first when invalid. Another axis gives 0, 0.
    void GetDefaultsRange(Fixed& low, Fixed& high, int32_t axis) override;
    // The box along the view's depth: left and right 0, top the larger and bottom the
    // smaller depth, in whole units rounded half up.
    void GetDepthRangeRect(plat::Rect& out) override;
    void InvalidateDefaults() { cacheBits = 0; }
    [[nodiscard]] bool DefaultsCached() const { return (cacheBits & 1) != 0; }
    // Flags: kRangesFromCache with kRangesHorizontalVertical and/or kRangesDepth sets the
    // rulers' range handles; kRangesOrigins with the same two passes the origins on;
    // kRangesMarks rebuilds the ruler marks.
    void UpdateRulerRanges(int32_t flags);
    // The depth ruler works for this window: owner, depth axis, range and origin.
    void AttachDepthRuler();
    void GetWorldExtent(Fixed minimum[3], Fixed maximum[3]) const;

    // ---- Between the document and the pane ----------------------------------------------
    // 1010 goes to the document (every Design window redraws the object), 1013 to the pane.
    void ObjectNotify(int32_t what, V_Object3D* object, int32_t code);
    void RedrawFeatures(void* features);
    void RedrawSelection(V_Object3D* object, int32_t flag);
    void RedrawObjectFill(V_Object3D* object, int32_t flag);
    void SetSelectionMark(int32_t value);
    [[nodiscard]] int32_t GetSelectionMark() const;

    [[nodiscard]] V_DesignPane* Pane() const;
    [[nodiscard]] V_DesignDocument* DesignDocument() const;

    // Fields after the edit window's.
    V_RadioGroup* toolPalette = nullptr;   // part 13, shared
    V_ButtonGroup* shapePalette = nullptr; // part 14, shared
    V_RadioGroup* viewPalette = nullptr;   // part 53, shared
    V_RulerPane* depthRuler = nullptr;     // part 29, shared; null once it left (4, 1024)
    V_Pane* headerPane = nullptr;          // part 30, shared
    Fixed cacheLow[3] = {};
    Fixed cacheHigh[3] = {};
    uint8_t cacheBits = 0;
    int32_t viewIndex = 0;

protected:
    ~V_DesignWindow() override = default;

private:
    [[nodiscard]] V_Object* AskDesignPart(int32_t id);
    void PassOn(int32_t type, int32_t code, int32_t extra);
    void RedrawPane();
    void RedrawDepthRuler(int32_t refit);
    void RedrawLayerList();
    void RedrawPart(V_Pane* pane);
    void ApplyToSelection(int32_t what);
};

// Points scene/'s V_DesignWindowServices at the Design window: new objects take the
// window's current layer and the window hears of them. Harmless twice.
void InstallDesignWindowServices();
