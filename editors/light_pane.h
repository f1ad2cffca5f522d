// V_LightPane: the main pane of the Lighting Model window. A lettered test shape lit by
// the working copy of the subject's lights turns under the trackball; while a directional
// light is selected a rod points along that light and the trackball turns the light
// instead. The pane carries the "Light" menu.
//
// Directions: a light's direction is in the subject's coordinates, 256 per unit; the light
// matrix's first row is the same direction as the screen sees it through the subject
// matrix, 16384 per unit. SetLight carries the direction onto the row and every draw reads
// it back, so turning either matrix turns the light as the viewer expects.
//
// Ownership: the test shape (and with it the working copy of the lights) and both scenes
// belong to the pane; the lights shown in the window's list are that same copy.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/rotation_matrix.h"
#include "framework/v_menu.h"
#include "views/tumble_pane.h"

class V_Light;
class V_LightList;
class V_Controller;
class V_Object3D;
class V_ObjectProjector;
class V_PlanView;
class V_Scene;

// The pane's layout code and the command words its menu posts.
inline constexpr int32_t kLightPaneChildId = 1021;
inline constexpr int32_t kLightCursor = 10002;
// What the pane tells its window besides the window's own notifications: the changed flag
// is to become `code` (type 11).
inline constexpr int32_t kNotifyLightChanged = 11;

class V_LightMenu : public V_Menu {
public:
    // "Light", order 3: "Apply Changes", "Revert", a separator, "New Light", "Delete Light".
    [[nodiscard]] int32_t Build(V_Object* ownerWindow);
    // Posts 'APLI', 'RVRT', 'ALIT' or 'RLIT' for items 1, 2, 4 and 5.
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_LightMenu() override = default;
};

// The command word item n of the Light menu posts, or 0.
[[nodiscard]] uint32_t LightMenuCommand(int32_t itemNumber);

class V_LightPane : public V_TumblePane {
public:
    void Init(int32_t flags) override;
    void Destroy() override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void SizeChanged() override;
    // A double click turns the face under the point to the viewer and applies; any other
    // press starts the trackball.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    // 'ALIT', 'RLIT', 'APLI', 'RVRT' and 'MOMN': 1; others 0.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    void ShowHelp(int32_t, int32_t, int32_t) override {}

    // The Lighting Model window, told of every change through Notify.
    void SetOwner(V_Controller* window) { owner = window; }
    // Takes a working copy of the subject's lights unless one was taken already (the
    // window clears `copied` to force a new one).
    void SetSubject(V_Object3D* subject);
    // The light the trackball and the rod follow; null (or a light of negative intensity)
    // for none.
    void SetLight(V_Light* light);
    // Reads the light matrix back into the selected light's direction.
    void SyncLightFromTrackball();
    void SetAxisFlags(int32_t flags);
    void SetGlyphVisible(int32_t flag) { glyphVisible = flag; }
    // The working copy (the test shape's list); null before SetSubject.
    [[nodiscard]] V_LightList* WorkingLights() const;
    [[nodiscard]] V_Object3D* TestShape() const { return object; }
    [[nodiscard]] V_Light* SelectedLight() const { return light; }
    [[nodiscard]] bool TurnsLight() const { return active == &lightMatrix; }

    V_Controller* owner = nullptr;
    RGB48 background{};
    int32_t copied = 0;
    V_RotationMatrix lightMatrix{};
    V_RotationMatrix* active = nullptr;
    V_Scene* glyphScene = nullptr;
    V_Object3D* glyph = nullptr;
    V_ObjectProjector* glyphProjector = nullptr;
    V_PlanView* glyphPlanView = nullptr;
    Fixed glyphScale = 0;
    V_Light* light = nullptr;
    int32_t noLight = 1;
    int32_t ambient = 0;
    int32_t glyphVisible = 0;
    V_LightMenu* menu = nullptr;

protected:
    ~V_LightPane() override = default;
    V_RotationMatrix& TurnedMatrix() override { return active != nullptr ? *active : matrix; }

private:
    void BuildGlyphScene();
    void Tell(int32_t type, int32_t code);
    void MarkChanged(int32_t flag) { Tell(kNotifyLightChanged, flag); }
    void DrawGlyph();
    void DrawShape();
};
