// Layers: named, coloured groups of a design's objects that can be locked, hidden, drawn
// in the layer's colour, left out of rendering, or hold a trace underlay. The document
// owns the list (a V_ListRows of V_Layer rows, shared by every editor window of the
// document); each object points at its layer. Here: the layer row, the layer list pane of
// the editor windows, the layer's pop-up menu, and the layer table ('LAYR' chunk body).
//
// Layer table (big-endian): int16 count of the non-trace layers, then one record each in
// list order: name (typed field 112), colour (field 110) and a 16-bit state word:
//   1 coloured by object (flag 0x10 clear)   2 not locked   4 not hidden
//   8 features                               0x10 not rendered
// A new layer (flags 0x1C) writes 0x000E. Trace layers are never written.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/list_item.h"
#include "framework/list_pane.h"
#include "framework/v_menu.h"
#include "scene/scene_services.h"

class V_Controller;
class V_Layer;
class V_Object3D;
class V_Pane;
class V_Scene;
class V_Stream;

constexpr uint32_t kTagLayers = 0x4C415952;  // 'LAYR'; frozen

// Flags of a new layer: features, rendered, drawn in the layer's colour.
constexpr uint16_t kNewLayerFlags = kLayerFeatures | kLayerRendered | kLayerOwnColour;
// The name buffer: 255 characters in files, the terminator and room to spare.
constexpr int32_t kLayerNameSize = 258;
// Smallest record a layer table can hold: empty name (length and pad), colour, state.
constexpr int32_t kLayerRecordMinBytes = 8;
// Read: the count is negative or more than the bytes left could hold.
constexpr int32_t kLayerTableBadCount = -1;

// State word of a layer's flags, and the flags a state word gives (never a trace layer).
[[nodiscard]] uint16_t LayerStateWord(uint16_t flags);
[[nodiscard]] uint16_t LayerFlagsFromState(uint16_t state);

// A list row that carries a name.
class V_NamedListItem : public V_ListItem {
public:
    // Copies at most kLayerNameSize - 1 characters; null is the empty name.
    void SetName(const char* text);
    [[nodiscard]] const char* GetName() const { return name; }

    char name[kLayerNameSize] = {};

protected:
    ~V_NamedListItem() override = default;
};

class V_Layer : public V_NamedListItem {
public:
    // Owner null, flags 0x1C, colour black, the name copied.
    void Init(const char* text);
    // Writing: name, colour, state word. Reading: the same, the state word giving the
    // flags (the trace flag is kept). 0 or the first stream error (fields after it are
    // not transferred).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // The swatch (colour, grey when locked, outlined when hidden, a white inner box when
    // not rendered) and the name, on the current context.
    void DrawContents() override;
    // The text rectangle: left 8, the row's height up from its bottom.
    void GetRect(plat::Rect& rect) override;

    void SetOwner(V_Controller* window) { owner = window; }
    [[nodiscard]] V_Controller* GetOwner() const { return owner; }
    void SetIndex(int16_t value) { index = value; }
    [[nodiscard]] int16_t GetIndex() const { return index; }
    [[nodiscard]] uint16_t GetFlags() const { return flags; }
    // Sets or clears the bits of `bit`.
    void SetFlag(uint16_t bit, int32_t on);
    void SetColour(const RGB48& value) { colour = value; }
    [[nodiscard]] RGB48 GetColour() const { return colour; }
    [[nodiscard]] bool IsTrace() const { return (flags & kLayerTrace) != 0; }

    // The depth code the row draws for (the list pane's; 4 or more draws in colour).
    int32_t depthCode = 4;

    // Fields in the design's order after the name.
    V_Controller* owner = nullptr;  // the editor window showing the row; not owned
    RGB48 colour{};
    int16_t index = 0;  // position among the non-trace layers at the last table write
    uint16_t flags = kNewLayerFlags;

protected:
    ~V_Layer() override = default;
};

// A fresh layer with the name; null without memory.
[[nodiscard]] V_Layer* NewLayer(const char* name);
// The layer of row `index`, or null.
[[nodiscard]] V_Layer* LayerAt(const V_ListRows* rows, int32_t index);

// ---- The layer table -----------------------------------------------------------------------

// Writes the count and the non-trace layers in list order, giving each its index (0, 1,
// ...) as it is written. 0 or the first stream error.
[[nodiscard]] int32_t WriteLayerTable(V_Stream& stream, V_ListRows& layers);
// Empties `layers` (destroying the rows) and reads the table into it, owner `owner`.
// Stops at the first stream error and answers it, keeping the layers read before it; a
// count that is negative or larger than the bytes left can hold answers
// kLayerTableBadCount before anything is read. Whatever happened, the list ends with at
// least one layer ("Unnamed" when none was read) and its first row selected.
[[nodiscard]] int32_t ReadLayerTable(V_Stream& stream, V_ListRows& layers, V_Controller* owner);
// Destroys every row of the list (the array stays).
void ClearLayers(V_ListRows& layers);

// ---- What the layers ask of the editor window and the user ---------------------------------

// The dialogs and the editor window's confirmation, as calls tests can replace. Installed
// defaults: the framework's dialogs and ConfirmLayerChangeInWindow.
struct V_LayerServices {
    int32_t (*alert)(const char* message) = nullptr;
    // Left button `first` answers 1, right `second` 0.
    int32_t (*question)(const char* message, const char* second, const char* first, int32_t flags) = nullptr;
    // A one-line text entry: 1 and `text` replaced on OK, 0 and unchanged on Cancel.
    int32_t (*askText)(const char* title, const char* prompt, char* text, int32_t capacity) = nullptr;
    // The colour dialog: 1 and `colour` replaced when confirmed.
    int32_t (*chooseColour)(const char* prompt, RGB48& colour) = nullptr;
    // Shows the menu at a pane point; the chosen item number or 0.
    int32_t (*trackMenu)(V_Menu* menu, V_Pane* pane, int32_t x, int32_t y) = nullptr;
    // V_EditWindow::ConfirmLayerChange (window, layer, op, code).
    int32_t (*confirmLayerChange)(V_Controller* window, V_Layer* layer, int32_t op, int32_t code) = nullptr;
};
// Members left null get the defaults back.
void InstallLayerServices(const V_LayerServices& services);
// The default confirmation: V_EditWindow::ConfirmLayerChange when `window` is an edit
// window, else 1 (the change goes through). Defined with the edit window
// (document/edit_window.cpp), which includes this header.
[[nodiscard]] int32_t ConfirmLayerChangeInWindow(V_Controller* window, V_Layer* layer, int32_t op, int32_t code);
[[nodiscard]] const V_LayerServices& LayerServices();

// Layer change operations of ConfirmLayerChange.
constexpr int32_t kLayerOpDelete = 4;
constexpr int32_t kLayerOpMoveObjects = 5;
constexpr int32_t kLayerOpFlagChanged = 6;

// ---- The layer list pane ---------------------------------------------------------------------

class V_LayerListPane : public V_EditListPane {
public:
    // The editable list's Init without a row array: the document's list is installed later.
    void Init(int32_t flags) override;
    // Leaves the installed list alone (the document owns it), then the pane.
    void Destroy() override;
    // A double click on a row that is not a trace layer asks the window to move the
    // selected objects there (op 5) and raises (6, 1012); anything else is the list's.
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    // The target, made the owner of every row.
    void SetTarget(V_Controller* controller) override;
    // A held press shows the layer menu.
    void HoldAction(int32_t x, int32_t y, int32_t flags) override;

    // Installs the document's list (not owned) and selects its selected row, else row 0.
    void SetLayers(V_ListRows* layers);
    [[nodiscard]] V_Layer* GetSelectedLayer();
    // Whether new objects may go into the selected layer (asks for locked or hidden).
    [[nodiscard]] int32_t ConfirmCreate();
    // Asks for a name and inserts a new layer before the selected one, selected. The
    // dialog's answer (0: nothing changed).
    int32_t NewLayer();
    // Removes the selected layer; an empty list gets a fresh "Unnamed". 1.
    int32_t DeleteSelected();
    // The layer menu of the selected layer, tracked at the point and carried out.
    void ShowMenu(int32_t x, int32_t y, int32_t flags);
    // The depth code of the pane's screen: 4 or more draws colours, above 2 may choose them.
    [[nodiscard]] int32_t DepthCode() const;

protected:
    ~V_LayerListPane() override = default;
};

// ---- The layer menu --------------------------------------------------------------------------

// Items of the layer menu (1-based, as DoItem takes them).
constexpr int32_t kLayerItemName = 1;
constexpr int32_t kLayerItemColour = 2;
constexpr int32_t kLayerItemByObject = 3;
constexpr int32_t kLayerItemLock = 5;
constexpr int32_t kLayerItemHide = 6;
constexpr int32_t kLayerItemFeatures = 7;
constexpr int32_t kLayerItemRender = 8;

class V_LayerMenu : public V_PopupMenu {
public:
    // Titled "Layer", the eight items with their checks and enabled states.
    [[nodiscard]] int32_t Build(V_Layer* forLayer, int32_t colourEnabled);
    // Carries out item n through the layer's owner window.
    void DoItem(int32_t n);

    V_Layer* layer = nullptr;

protected:
    ~V_LayerMenu() override = default;
};

// Installs the scene's layer calls (flags, colour, index, layer n of a document) with the
// document's object-change operation (null: the scene's default, which tells nobody).
void InstallLayerSceneServices(void (*objectChanged)(V_Scene*, V_Object3D*, int32_t) = nullptr);
// The layer list of a document (the scene's owner), so that objects can find layer n.
// Registering null takes the document off.
void RegisterDocumentLayers(V_Object* document, V_ListRows* layers);
[[nodiscard]] V_ListRows* DocumentLayers(V_Object* document);
