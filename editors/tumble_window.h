// V_TumbleWindow: the Tumble Editor, the edit window around one object (the subject) shown
// alone under a trackball. Its canvas (tumble_edit_pane.h) picks and colours faces and
// moves the subject's slicing planes; the slice list names the planes; the trackball turns
// the canvas and the axis toggles choose which turns it allows.
//
// Life: the design document makes it for view kind 64 and an object (SetSubject, Init,
// OnState(3), OnState(7) whenever it becomes the active view); it takes over the Design
// window it was opened from. Its tool group, side-and-fill group, colour bar, trackball,
// slice list and the axis toggles' host are its own; the base's shared hosts carry the
// tool group and the side-and-fill group while it is active and let go of them when it
// closes.
#pragma once

#include <cstdint>

#include "document/edit_window.h"
#include "editors/slice_list.h"
#include "editors/tumble_edit_pane.h"

class V_ColorBarButton;
class V_EditorButtonGroup;
class V_OrientationPane;
class V_PopupPane;
class V_ToggleGroup;

// Child ids.
inline constexpr int32_t kTumblePartToggleHost = 5;
inline constexpr int32_t kTumblePartColorBar = 7;
inline constexpr int32_t kTumblePartToggles = 12;
inline constexpr int32_t kTumblePartTools = 17;
inline constexpr int32_t kTumblePartSides = 18;
inline constexpr int32_t kTumblePartSlices = 19;
inline constexpr int32_t kTumblePartTrackball = 20;

// Six tools in three columns: 101, 65, 56, 74, 61, 75; 65 down.
class V_TumbleToolGroup : public V_RadioGroup {
public:
    void Populate() override;

protected:
    ~V_TumbleToolGroup() override = default;
};

class V_TumbleWindow : public V_EditWindow, public V_TumbleHost, public V_SliceSelector {
public:
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    int32_t OnState(int32_t code) override;
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    [[nodiscard]] int32_t EditsObject(V_Object* object) override;
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra) override;
    // Always "Tumble Editor".
    void SetTitle(const char* text) override;
    // Paste takes slice clips only.
    [[nodiscard]] int32_t HasData(V_Stream& stream) override;
    // A slice row is selected (Cut, Copy and Clear act on it).
    [[nodiscard]] int32_t HasSelection() override;
    [[nodiscard]] V_EditPane* CreateEditPane() override;
    // The tool group's host, the colour bar, the side-and-fill host, the palette host, the
    // info bar, the toggles' host, the trackball and the slice list, in the tools palette.
    void AttachSideParts() override;
    [[nodiscard]] RGB48 GetCurrentColor() override;
    void SetColorBarColor(const RGB48& colour) override;

    // 2 (icon 97, the outside), 1 (98, both) or 0 (99, the inside).
    [[nodiscard]] int32_t GetSide() override;
    [[nodiscard]] V_SlicePlane* GetCurrentSlice();
    // A click on a slice row: the row selected, the slice current, the trackball following.
    void SelectSlice(V_SlicePlane* slice) override;
    [[nodiscard]] V_TumbleEditPane* Canvas() const;
    [[nodiscard]] V_Object3D* Subject() const;

    V_EditorButtonGroup* sideGroup = nullptr;  // owned
    V_ToggleGroup* toggles = nullptr;          // owned by its host
    V_PopupPane* toggleHost = nullptr;         // owned
    V_OrientationPane* trackball = nullptr;    // owned
    V_SliceListPane* sliceList = nullptr;      // owned
    V_ColorBarButton* ownColorBar = nullptr;   // owned

protected:
    ~V_TumbleWindow() override = default;

private:
    void ToDocument(int32_t type, int32_t code, int32_t extra);
    void SlicesChanged();
    void GiveAxisFlags();
    [[nodiscard]] V_Pane* ToggleAnchor() const;
    // Opening: the zoom that shows the whole subject in the canvas, whichever way it is
    // turned, instead of the scale of the window it was opened from.
    void FitSubject();
};
