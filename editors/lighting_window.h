// V_LightingWindow: the Lighting Model editor. It edits the lights of one object, its
// subject (the world, or an object that carries lights), on a working copy: the light pane
// (light_pane.h) shows a test shape lit by the copy and turns lights under a trackball;
// the tools palette holds the "Subject" row, a colour button and the list of lights.
// Applying writes a clone of the copy back to the subject; reverting takes a fresh copy.
// The editor records no undo steps.
//
// Life: the design document makes it for view kind 66 (SetSubject, Init(owner), then
// OnState(3) once its window exists and OnState(7) whenever it becomes the active view).
// The light pane, subject pane, colour button and list are the window's own; the pop-up
// pane and the toggle group below it are the document's shared parts 4 and 12.
//
// Ownership of the lights: the working copy belongs to the light pane's test shape; the
// list pane and its rows only show it. Closing the editor frees each light once.
//
// The light clip (in the program's clipboard stream, the frame of clip_stream.h): type word
// 'LGHT', the format version word, then per light a chunk 'LGHT' with the light's body
// (scene/light.h) followed by a chunk 'ELGT' with its on flag as a 16-bit 1 or 0.
#pragma once

#include <cstdint>

#include "document/controller.h"
#include "document/edit_window.h"
#include "framework/colour.h"
#include "framework/list_pane.h"
#include "framework/v_pane.h"

class V_Light;
class V_LightList;
class V_LightListPane;
class V_LightPane;
class V_LightSubjectPane;
class V_Object3D;
class V_PopupPane;
class V_Stream;
class V_ToggleGroup;

// Child ids (CreateChild, LayoutChild).
inline constexpr int32_t kLightPartPopup = 4;
inline constexpr int32_t kLightPartColorBar = 7;
inline constexpr int32_t kLightPartToggles = 12;
inline constexpr int32_t kLightPartList = 24;
inline constexpr int32_t kLightPartSubject = 25;

// The notification the window takes from its panes: type 10 with a row (-1 the subject
// row, -2 the list's selection kept).
inline constexpr int32_t kNotifyLightRow = 10;
inline constexpr int32_t kLightRowSubject = -1;
inline constexpr int32_t kLightRowKeep = -2;

inline constexpr uint32_t kLightClipType = 0x4C474854;    // 'LGHT'
inline constexpr uint32_t kLightClipSwitch = 0x454C4754;  // 'ELGT'

// What closing with changes asks; tests put a fake here. Left button "Apply" answers 1.
extern int32_t (*gLightApplyQuestion)(const char* message, const char* secondLabel, const char* firstLabel,
                                      int32_t flags);
// A colour for a light, asked beside the point (screen coordinates) of a held press on the
// list: 1 with the colour chosen, 0 when the user chose none. `colour` comes in as the
// light's colour. The colour palette of the editor's preferences pops up 4 pixels above the
// point, beside a 30 x 12 rectangle around it; tests put a fake here.
extern int32_t (*gLightColourPicker)(V_Pane* pane, int32_t x, int32_t y, RGB48& colour);

class V_LightingWindow : public V_Controller {
public:
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    // Asks "Apply changes to Lighting Model?" when changed, then frees its panes (the
    // working copy with the light pane's test shape).
    void Destroy() override;
    int32_t OnState(int32_t code) override;
    // 4 pop-up pane, 7 colour button, 12 toggle group, 24 light list, 25 subject pane.
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    // 66: the light pane's window, else the document's; 1011: the document's.
    [[nodiscard]] V_Window* GetWindow(int32_t kind) override;
    [[nodiscard]] int32_t EditsObject(V_Object* object) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;

    void SetSubject(V_Object3D* object) { subject = object; }
    [[nodiscard]] bool IsSubject(const V_Object* object) const;
    void SetChanged(int32_t flag) { changed = flag; }
    [[nodiscard]] int32_t IsChanged() const { return changed; }
    void SetCurrentLight(int32_t index) { currentLight = index; }
    // Writes a clone of the working copy to the subject and pushes its colours.
    void Apply();
    // Takes a fresh working copy of the subject's lights and shows it.
    void Reload();
    // The colour of the window's Color Bar (black without one).
    [[nodiscard]] RGB48 ColorBarColour() const;
    void SetColorBarColour(const RGB48& colour);

    V_Object3D* subject = nullptr;
    V_LightPane* lightPane = nullptr;
    V_LightSubjectPane* subjectPane = nullptr;
    V_Pane* colorBar = nullptr;
    V_LightListPane* listPane = nullptr;
    V_PopupPane* popupPane = nullptr;
    V_ToggleGroup* toggleGroup = nullptr;
    int32_t changed = 0;
    int32_t currentLight = -1;

protected:
    ~V_LightingWindow() override = default;

private:
    void BindParts();
    void ShowSelectedLight();
    void ToDocument(int32_t type, int32_t code, int32_t extra);
};

// The "Subject" row above the colour button: selected while the subject (not a light) is
// what the colour button colours.
class V_LightSubjectPane : public V_Pane {
public:
    void Init(int32_t flags) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // Beeps and tells the window the subject row was chosen.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    void ShowHelp(int32_t, int32_t, int32_t) override {}

    void SetOwner(V_LightingWindow* window) { owner = window; }
    void SetSelected(int32_t flag);
    [[nodiscard]] int32_t IsSelected() const { return selectedFlag; }

    V_LightingWindow* owner = nullptr;
    int32_t selectedFlag = 1;

protected:
    ~V_LightSubjectPane() override = default;
};

// One light of the list: on switch, kind (directional or ambient) and colour swatch.
class V_LightListItem : public V_ListItem {
public:
    void Init(V_Light* newLight) { light = newLight; }
    void SetOwner(V_LightingWindow* window) { owner = window; }
    void DrawContents() override;
    // x below 14 switches the light; 14 to 26 turns directional into ambient and ambient
    // into directional (0, 0, 255); the window is told and marked changed for either.
    void Click(int32_t x, int32_t y, int32_t flags) override;
    [[nodiscard]] int32_t GetMeasure() const { return 25; }
    [[nodiscard]] V_Light* GetLight() const { return light; }

    V_Light* light = nullptr;  // the working copy's; not owned
    V_LightingWindow* owner = nullptr;

protected:
    ~V_LightListItem() override = default;
};

class V_LightListPane : public V_EditListPane {
public:
    void Init(int32_t flags) override;
    // Destroys the rows; the lights are the test shape's.
    void Destroy() override;
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    // Delete clears, unless the left button is held.
    int32_t KeyDown(int32_t key, int32_t flags) override;
    // 'CLER', 'COPY', 'CUTT', 'DUPL', 'PAST', 'UNDO': 1 when ClipCommand answered 0 or more.
    int32_t DoCommand(int32_t code, int32_t argument) override;
    [[nodiscard]] int32_t RowHeight() override { return kListRowHeight; }
    // A held press picks the selected light's colour.
    void HoldAction(int32_t x, int32_t y, int32_t flags) override;

    // Shows `list` (not owned): one row per light, none selected. The same list changes
    // nothing; null empties the pane.
    void SetLights(V_LightList* list, V_LightingWindow* window);
    // Drops the rows and forgets the list, which stays with its owner.
    void ForgetLights();
    [[nodiscard]] V_LightList* GetLights() const { return lights; }
    // Appends a default light and selects its row.
    void NewLight();
    // Takes the selected light out of the list and destroys it; 1.
    int32_t DeleteLight();
    void NotifySelected();
    void PickColor(int32_t x, int32_t y);
    // A row for the light, appended and selected; the window is told.
    void AddRow(V_Light* light);
    [[nodiscard]] V_Light* SelectedLight();
    [[nodiscard]] int32_t ClipCommand(uint32_t code, int32_t modifiers);
    // Writes the selected light's chunks (none without a selection); 0 or the stream's error.
    [[nodiscard]] int32_t SerializeLight(V_Stream& stream);
    // Reads the lights of the clip's chunks and appends them: every light that arrived
    // whole, or none when the clip is damaged. The number appended, or a negative error.
    [[nodiscard]] int32_t ReadLights(V_Stream& stream);

    V_LightList* lights = nullptr;  // shown, not owned
    V_LightingWindow* owner = nullptr;
    int32_t picking = 0;  // a colour is being asked for

protected:
    ~V_LightListPane() override = default;
};
