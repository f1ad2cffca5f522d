// V_SurfaceWindow: the Surface Editor, the window of one face of an object laid flat and
// seen from the inside (plan view kind 7) or the outside (kind 8), with the features on it
// (doors, windows, patterns). It is the edit window around a V_SurfaceEditPane
// (surface_pane.h) with its own tool groups and the side-and-fill group.
//
// Life: the design document makes it for view kind 63 with the face's object as subject and
// the face set (SetSurface), then Init(owner), the side of the requested view (SetSide: 0
// for the inside, 2 for the outside), and the set-up phases. It takes over the window of
// the Design window it was opened from; Return ('VRGB') gives that window back.
//
// Parts: the tool groups (15, 54), the side-and-fill group (16), the view and shape groups
// (55, 10) and the layer list (9) are asked of the document, which keeps one of each for
// all its editors; the window only binds them. The feature selection is the window's own
// and is shared with the canvas.
//
// Notify takes what rises from the window's panes and passes most of it to the document;
// HandleNotification takes the document's broadcasts.
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "editors/surface_pane.h"
#include "framework/button_group.h"

class V_GardenFeature;
class V_GardenSurface;
class V_Stream;
class V_SurfaceEditPane;

// Parts a Surface Editor asks its document for (CreateChild), beside the edit window's.
inline constexpr int32_t kSurfacePartToolsA = 15;
inline constexpr int32_t kSurfacePartSideFill = 16;
inline constexpr int32_t kSurfacePartToolsB = 54;

// Tool group A: three columns; 57, 65, 56, 35, 53, 50, 106, 63, 73; 56 down and the group's
// home. The window gives buttons 1, 3 and 8 the view group, the shape group and tool group B
// as alternatives.
class V_SurfaceToolGroupA : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_SurfaceToolGroupA() override = default;
};

// Tool group B: two columns; 73 (down) and 140.
class V_SurfaceToolGroupB : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_SurfaceToolGroupB() override = default;
};

class V_SurfaceWindow : public V_EditWindow, public V_SurfaceCanvasHost {
public:
    // The edit window's Init; the parts 15, 55, 10, 54, 16, 9 asked of the document in that
    // order; the canvas gets the face and the feature selection; the colour bar the face's
    // colour of the outside; side 2.
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    // The feature selection goes, then the edit window's Destroy.
    void Destroy() override;
    // Every state but 2 and 12 hosts and binds the groups first; then the edit window's;
    // 1 presses the pressed tool again (56 on a new window); 3 titles the window.
    int32_t OnState(int32_t code) override;
    // 15, 16 and 54 are the Surface Editor's groups; the rest is the edit window's.
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    // True exactly for the subject (the face's object).
    [[nodiscard]] int32_t EditsObject(V_Object* object) override;
    // A double click on 97, 98 or 99 moves the selected features to side 2, 1 or 0 as seen
    // from the view; other icons are the edit window's. 53 then ends the canvas's
    // tracking; any icon but 91 ends the zoom mode.
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra) override;
    // "Surface:Inside" for view kind 7, "Surface:Outside" for 8; otherwise `text` stays.
    void SetTitle(const char* text) override;
    [[nodiscard]] V_EditPane* CreateEditPane() override;
    // Paste takes features clips only: those whose type word is 'FEAT'.
    [[nodiscard]] int32_t HasData(V_Stream& stream) override;
    // At least one feature selected.
    [[nodiscard]] int32_t HasSelection() override;
    // 0 without a selection; else per feature: 16 a colour word of 0xF000 or more, 32 of
    // 4096..0xEFFF, 64 below 4096; 0x200 scaled, 0x100 rotated, 0x8000 a round outline.
    [[nodiscard]] int32_t GetSelectionFlags() override;

    void SetSurface(V_GardenSurface* newSurface) { surface = newSurface; }
    [[nodiscard]] V_GardenSurface* GetSurface() const { return surface; }
    [[nodiscard]] int32_t GetSide() const override { return side; }
    void SetSide(int32_t newSide) { side = newSide; }
    // Stores the side and shows it on the tool bar's side buttons (Outside unless 0).
    void SetViewSide(int32_t newSide) override;
    // The canvas draws the handles of the feature, or of every selected one (null).
    void DrawFeatureHandles(V_GardenFeature* feature);
    // The features (a list of V_GardenFeature*) drawn again in every Design window; the
    // document is marked modified.
    void RedrawFeatures(V_TypedArray<V_GardenFeature*>* features);
    [[nodiscard]] V_SurfaceEditPane* Pane() const;
    [[nodiscard]] V_Controller* GetDocument() const override { return Document(); }
    [[nodiscard]] V_TypedArray<V_Object3D*>* GetFeatureSelection() const { return featureSelection; }

    // Fields after the edit window's.
    V_GardenSurface* surface = nullptr;  // not owned
    int32_t side = kSideOutsideIndex;
    V_TypedArray<V_Object3D*>* featureSelection = nullptr;  // owned; features (FeatureRef)
    V_RadioGroup* toolsA = nullptr;       // part 15, shared
    V_RadioGroup* toolsB = nullptr;       // part 54, shared
    V_ButtonGroup* sideFillGroup = nullptr;  // part 16, shared

    static constexpr int32_t kSideOutsideIndex = 2;

protected:
    ~V_SurfaceWindow() override = default;

private:
    [[nodiscard]] V_Object* AskPart(int32_t id);
    void PassOn(int32_t type, int32_t code, int32_t extra);
    void RedrawPart(V_Pane* pane, int32_t code);
    void RedrawCanvas(int32_t code);
};

// Design > Edit Ground: the Surface Editor on the outside of the first face of the garden's
// ground object (PlantListGetGroundObject), through the design document; nothing without a
// ground or when `document` is no design document.
void OpenGroundEditor(V_Controller* document);
