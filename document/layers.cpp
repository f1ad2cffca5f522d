/*
 * Holds a document's layers as rows of a list: it draws them, stores and loads them as a table,
 * and lets the user edit them through a list pane and a pop-up menu. The pane and menu reach
 * dialogs, alerts and menu tracking through one replaceable set of service functions, change the
 * layer, and then notify its owner window. The pane only borrows the rows, which must be handed
 * over with SetLayers before there is anything to show. A registry from document to rows lets the
 * scene look up a layer's flags, colour and index without knowing the pane.
 */
#include "document/layers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "document/controller.h"
#include "framework/alert.h"
#include "framework/drawing_layer.h"
#include "framework/screens.h"
#include "framework/typed_field.h"
#include "framework/v_pane.h"
#include "framework/v_stream.h"
#include "scene/scene.h"

namespace {

// Serves both as the text offered for a new layer and as the name of the layer put into a list
// that would otherwise be empty.
constexpr const char* kUnnamed = "Unnamed";
// Window notifications the layer list and menu raise.
constexpr int32_t kRaiseDocument = 6;
constexpr int32_t kRaiseWindow = 5;
// Raised for a colour change as well as for a rename.
constexpr int32_t kCodeLayerNames = 1003;
constexpr int32_t kCodeLayerLooks = 1012;
constexpr int32_t kCodeLayerRender = 1014;
// Handed to the layer confirmation for lock and hide, not to Notify; the render code goes to both.
constexpr int32_t kCodeLayerAccess = 1002;
// Mouse modifier of a double click.
constexpr int32_t kDoubleClick = 0x10000;

// Answers 0 when the dialog cannot be made, which callers treat like a cancelled dialog: nothing
// is changed.
int32_t DefaultAskText(const char* title, const char* prompt, char* text, int32_t capacity)
{
    auto* dialog = NewObject<V_NameDialog>();
    if (dialog == nullptr)
        return 0;
    return dialog->AskText(title, prompt, text, kFieldWide, capacity);
}

int32_t DefaultChooseColour(const char* prompt, RGB48& colour) { return ChooseColorDialog(prompt, colour, nullptr); }

int32_t DefaultTrackMenu(V_Menu* menu, V_Pane* pane, int32_t x, int32_t y) { return menu->TrackAt(pane, x, y); }

V_LayerServices Defaults()
{
    V_LayerServices s;
    s.alert = Alert;
    s.question = AskQuestion;
    s.askText = DefaultAskText;
    s.chooseColour = DefaultChooseColour;
    s.trackMenu = DefaultTrackMenu;
    s.confirmLayerChange = ConfirmLayerChangeInWindow;
    return s;
}

// Every member is non-null from the start, and InstallLayerServices keeps it so; callers therefore
// call through it without a test.
V_LayerServices sServices = Defaults();

// A layer or pane with no window yet raises nothing.
void Raise(V_Controller* window, int32_t type, int32_t code)
{
    if (window != nullptr)
        window->Notify(nullptr, type, code, 0);
}

// The layer must not be null, since its owner is read here to tell the service which window is
// meant.
int32_t ConfirmChange(V_Layer* layer, int32_t op, int32_t code)
{
    return sServices.confirmLayerChange(layer->owner, layer, op, code);
}

}  // namespace

// A null member puts the default back; it does not keep the function installed before. Passing a
// set with all members null thus resets everything, for example after a test.
void InstallLayerServices(const V_LayerServices& services)
{
    const V_LayerServices d = Defaults();
    sServices.alert = services.alert != nullptr ? services.alert : d.alert;
    sServices.question = services.question != nullptr ? services.question : d.question;
    sServices.askText = services.askText != nullptr ? services.askText : d.askText;
    sServices.chooseColour = services.chooseColour != nullptr ? services.chooseColour : d.chooseColour;
    sServices.trackMenu = services.trackMenu != nullptr ? services.trackMenu : d.trackMenu;
    sServices.confirmLayerChange =
        services.confirmLayerChange != nullptr ? services.confirmLayerChange : d.confirmLayerChange;
}

const V_LayerServices& LayerServices() { return sServices; }

// ---- Flags and state words ---------------------------------------------------------------------

uint16_t LayerStateWord(uint16_t flags)
{
    // All bits but 8 are stored inverted: they are set when the flag is clear. A layer with only
    // the lock flag gives 1 + 4 + 0x10 = 0x15, and LayerFlagsFromState(0x15) finds only bit 2
    // clear and answers the lock flag again. The trace flag has no bit here.
    uint16_t state = 0;
    if ((flags & kLayerOwnColour) == 0)
        state |= 1;
    if ((flags & kLayerLocked) == 0)
        state |= 2;
    if ((flags & kLayerHidden) == 0)
        state |= 4;
    if ((flags & kLayerFeatures) != 0)
        state |= 8;
    if ((flags & kLayerRendered) == 0)
        state |= 0x10;
    return state;
}

// Must stay the exact inverse of LayerStateWord, bit for bit, or stored layers change their looks
// on loading. Bits above 0x10 are ignored.
uint16_t LayerFlagsFromState(uint16_t state)
{
    uint16_t flags = 0;
    if ((state & 1) == 0)
        flags |= kLayerOwnColour;
    if ((state & 2) == 0)
        flags |= kLayerLocked;
    if ((state & 4) == 0)
        flags |= kLayerHidden;
    if ((state & 8) != 0)
        flags |= kLayerFeatures;
    if ((state & 0x10) == 0)
        flags |= kLayerRendered;
    return flags;
}

// ---- Rows --------------------------------------------------------------------------------------

void V_NamedListItem::SetName(const char* text)
{
    // Clearing the whole buffer and copying at most one character less than its size keeps the
    // name terminated; a null text gives an empty name. The text must not be the row's own buffer,
    // which is wiped before the copy.
    std::memset(name, 0, sizeof name);
    if (text != nullptr)
        std::memcpy(name, text, strnlen(text, sizeof name - 1));
}

void V_Layer::Init(const char* text)
{
    owner = nullptr;
    flags = kNewLayerFlags;
    colour = kColorBlack;
    SetName(text);
}

void V_Layer::SetFlag(uint16_t bit, int32_t on)
{
    if (on != 0)
        flags = static_cast<uint16_t>(flags | bit);
    else
        flags = static_cast<uint16_t>(flags & ~bit);
}

// One routine serves both directions, so name, colour and state word keep the same order in
// reading and writing. An error stops at once: a failed read may already have replaced the name or
// colour, but leaves the flags alone.
int32_t V_Layer::Serialize(V_Stream& stream)
{
    const bool reading = stream.Mode() == kStreamReading;
    uint16_t state = reading ? 0 : LayerStateWord(flags);
    if (reading) {
        // The typed field stores at most 255 characters and the terminator.
        char text[kLayerNameSize] = {};
        if (const int32_t r = SerializeTypedField(stream, text, kFieldCString); r != 0)
            return r;
        SetName(text);
    } else if (const int32_t r = SerializeTypedField(stream, name, kFieldCString); r != 0) {
        return r;
    }
    if (const int32_t r = SerializeTypedField(stream, &colour, kFieldColor); r != 0)
        return r;
    if (const int32_t r = stream.ReadWriteValue(&state, kValueBig16); r != 0)
        return r;
    // The state word cannot carry the trace flag, so the layer's present one is kept.
    if (reading)
        flags = static_cast<uint16_t>(LayerFlagsFromState(state) | (flags & kLayerTrace));
    return 0;
}

void V_Layer::GetRect(plat::Rect& rect)
{
    // Starts right of the 8 pixel swatch; the right edge is left as the caller set it.
    rect.left = 8;
    rect.top = rowBottom - GetHeight();
    rect.bottom = rowBottom;
}

void V_Layer::DrawContents()
{
    // The swatch shows three flags at once: a half pattern for locked, a bare frame for hidden and
    // a white box in the middle for not rendered.
    plat::Rect swatch{0, rowBottom - GetHeight(), 8, rowBottom};
    // Below depth code 4 the layer's colour is not set, and the swatch is filled with the pattern
    // only.
    const bool colourScreen = depthCode >= 4;
    if (colourScreen)
        SetForeColor(colour);
    SelectPattern((flags & kLayerLocked) != 0 ? kPatternHalf : kPatternSolid);
    if ((flags & kLayerHidden) != 0)
        FrameRectangle(swatch);
    else if (colourScreen)
        PaintRectangle(swatch);
    else
        FillRectangle(swatch);
    if ((flags & kLayerRendered) == 0) {
        swatch = plat::Rect{swatch.left + 2, swatch.top + 2, swatch.right - 2, swatch.bottom - 2};
        SetForeColor(kColorWhite);
        SelectPattern(kPatternSolid);
        PaintRectangle(swatch);
        SetForeColor(kColorBlack);
        FrameRectangle(swatch);
    }
    SetForeColor(kColorBlack);
    SelectPattern(kPatternSolid);
    SelectFontBy(kFaceAzizir, 9, 0);
    const plat::Rect text{swatch.right + 2, swatch.top, kRowDrawWidth, swatch.top + 9};
    DrawTextClipped(name, 0, static_cast<int32_t>(std::strlen(name)), text);
    // Colour, pattern and font are put back so that the next drawing does not inherit this row's
    // settings.
    SelectFontBy(kFaceSystem, 12, 0);
}

// Answers null when out of memory. The caller owns the layer until a list has accepted it.
V_Layer* NewLayer(const char* name)
{
    auto* layer = NewObject<V_Layer>();
    if (layer != nullptr)
        layer->Init(name);
    return layer;
}

// Null rows and indices out of range answer null, so lookups can be chained without tests. The
// cast is unchecked: these lists must hold nothing but layers.
V_Layer* LayerAt(const V_ListRows* rows, int32_t index)
{
    if (rows == nullptr || index < 0 || index >= rows->Count())
        return nullptr;
    return static_cast<V_Layer*>(rows->Item(index));
}

// ---- The layer table ---------------------------------------------------------------------------

void ClearLayers(V_ListRows& layers)
{
    // Each row leaves the list before it is destroyed, so the list never points to a dead row.
    while (layers.Count() > 0) {
        V_ListItem* row = layers.Item(layers.Count() - 1);
        (void)layers.Remove(layers.Count() - 1);
        if (row != nullptr)
            row->Destroy();
    }
}

int32_t WriteLayerTable(V_Stream& stream, V_ListRows& layers)
{
    // The count precedes the records, so the layers are counted in a pass of their own. Both loops
    // must skip the same rows, or the count would not match what follows.
    int16_t count = 0;
    for (int32_t i = 0; i < layers.Count(); ++i)
        if (V_Layer* layer = LayerAt(&layers, i); layer != nullptr && !layer->IsTrace())
            ++count;
    if (const int32_t r = stream.ReadWriteValue(&count, kValueBig16); r != 0)
        return r;
    int16_t written = 0;
    for (int32_t i = 0; i < layers.Count(); ++i) {
        V_Layer* layer = LayerAt(&layers, i);
        if (layer == nullptr || layer->IsTrace())
            continue;
        // Indices are renumbered over the written layers only: with rows trace, A, B, layer A gets
        // 0 and B gets 1, which are their positions when the table is read back.
        layer->SetIndex(written++);
        if (const int32_t r = layer->Serialize(stream); r != 0)
            return r;
    }
    return 0;
}

int32_t ReadLayerTable(V_Stream& stream, V_ListRows& layers, V_Controller* owner)
{
    int16_t count = 0;
    int32_t result = stream.ReadWriteValue(&count, kValueBig16);
    // The old layers go even when the count could not be read; the list is always rebuilt from
    // here.
    ClearLayers(layers);
    if (result == 0) {
        int32_t length = 0;
        (void)stream.GetLength(&length);
        // Bytes left in the stream, narrowed to the current chunk when there is one, bound the
        // count before any layer is made. A damaged count is refused here instead of running the
        // loop on it; the 64-bit product cannot overflow.
        int32_t left = length - stream.Position();
        if (stream.ChunkBytesLeft() >= 0)
            left = std::min(left, stream.ChunkBytesLeft());
        if (count < 0 || static_cast<int64_t>(count) * kLayerRecordMinBytes > left)
            result = kLayerTableBadCount;
    }
    for (int32_t i = 0; result == 0 && i < count; ++i) {
        V_Layer* layer = NewLayer("");
        if (layer == nullptr) {
            result = kArrayOutOfMemory;
            break;
        }
        layer->SetOwner(owner);
        result = layer->Serialize(stream);
        // A layer that failed to load or to be appended is not in the list, so it is destroyed
        // here. Those read before it stay, and the error is still answered.
        if (result != 0 || layers.AppendItem(layer) < 0) {
            layer->Destroy();
            if (result == 0)
                result = kArrayOutOfMemory;
        }
    }
    // Runs after a failure too, so that barring lack of memory the document ends up with at least
    // one layer.
    if (layers.Count() == 0) {
        if (V_Layer* layer = NewLayer(kUnnamed)) {
            layer->SetOwner(owner);
            if (layers.AppendItem(layer) < 0)
                layer->Destroy();
        }
    }
    // The selection is not stored: the first layer is selected and the others are not.
    for (int32_t i = 0; i < layers.Count(); ++i)
        layers.Item(i)->SetSelected(i == 0 ? 1 : 0);
    return result;
}

// ---- The layer list pane -----------------------------------------------------------------------

void V_LayerListPane::Init(int32_t flags)
{
    // The pane keeps no rows of its own; after Init it is empty until SetLayers lends it the
    // document's list.
    V_EditListPane::Init(flags);
    DestroyRows();
    rows = nullptr;
    selectedRow = -1;
}

void V_LayerListPane::Destroy()
{
    rows = nullptr;  // the document's
    // Runs after the pointer is cleared, so the base class cannot free the borrowed list.
    V_EditListPane::Destroy();
}

void V_LayerListPane::SetLayers(V_ListRows* layers)
{
    rows = layers;
    selectedRow = -1;
    // The rows carry their own selection marks, so a pane bound to another list takes up the first
    // marked row; without one, row 0 is selected.
    for (int32_t i = 0; i < RowCount(); ++i)
        if (Row(i)->IsSelected() != 0) {
            selectedRow = i;
            break;
        }
    if (selectedRow < 0 && RowCount() > 0)
        Select(0);
    // Rows draw themselves and cannot ask the pane for its depth, so each is told.
    for (int32_t i = 0; i < RowCount(); ++i)
        static_cast<V_Layer*>(Row(i))->depthCode = DepthCode();
    // Gives the newly bound rows their owner, which they need for notifications.
    if (target != nullptr)
        SetTarget(target);
}

void V_LayerListPane::SetTarget(V_Controller* controller)
{
    V_EditListPane::SetTarget(controller);
    for (int32_t i = 0; i < RowCount(); ++i)
        static_cast<V_Layer*>(Row(i))->SetOwner(controller);
}

int32_t V_LayerListPane::DepthCode() const
{
    // Bits per pixel to the classes the rows and menus compare against.
    if (depth <= 0 || depth >= 16)
        return 4;
    // For example, 24 bits give 4, 8 give 3 and 4 give 2. At code 3 the menu already allows a
    // colour to be chosen, while the swatch shows colours only from 4.
    if (depth >= 8)
        return 3;
    if (depth >= 2)
        return 2;
    return 1;
}

V_Layer* V_LayerListPane::GetSelectedLayer() { return static_cast<V_Layer*>(GetSelected()); }

void V_LayerListPane::MouseDown(int32_t x, int32_t y, int32_t flags)
{
    // Acts on the selected layer and ignores the position, relying on the first click to have
    // selected the row. Trace layers take no objects.
    if ((flags & kDoubleClick) != 0) {
        V_Layer* layer = GetSelectedLayer();
        if (layer == nullptr || layer->IsTrace())
            return;
        (void)ConfirmChange(layer, kLayerOpMoveObjects, 0);
        Raise(target, kRaiseDocument, kCodeLayerLooks);
        return;
    }
    V_EditListPane::MouseDown(x, y, flags);
}

void V_LayerListPane::HoldAction(int32_t x, int32_t y, int32_t flags) { ShowMenu(x, y, flags); }

// Answers 1 to go ahead and 0 to refuse. With no layer selected nothing stands in the way; a trace
// layer is refused outright, a locked or hidden one only if the user does not confirm.
int32_t V_LayerListPane::ConfirmCreate()
{
    V_Layer* layer = GetSelectedLayer();
    if (layer == nullptr)
        return 1;
    if (layer->IsTrace()) {
        (void)sServices.alert("Can not create objects in a Trace Layer.");
        return 0;
    }
    if ((layer->GetFlags() & (kLayerLocked | kLayerHidden)) != 0)
        return sServices.question("Create object in locked or hidden layer?", "Cancel", "OK", 0) == 1 ? 1 : 0;
    return 1;
}

// The answer is the dialog's: 0 means cancelled or no list bound, anything else that the user
// accepted.
int32_t V_LayerListPane::NewLayer()
{
    if (rows == nullptr)
        return 0;
    char text[kLayerNameSize] = {};
    std::strcpy(text, kUnnamed);
    const int32_t answer = sServices.askText("New Layer", "Layer Name", text, 256);
    if (answer == 0)
        return 0;
    V_Layer* layer = ::NewLayer(text);
    if (layer == nullptr)
        return answer;
    layer->SetOwner(target);
    layer->depthCode = DepthCode();
    // The new layer takes the selected row's place and pushes that row down: with row 2 selected
    // it goes in at 2 and the old one moves to 3. No selection (-1) becomes 0.
    const int32_t at = std::max<int32_t>(0, std::min<int32_t>(selectedRow, RowCount()));
    if (rows->InsertItem(at, layer) < 0) {
        layer->Destroy();
        return answer;
    }
    if (V_ListItem* old = Row(at + 1))
        old->SetSelected(0);
    // After the insert the old index names the new row, so the selection is emptied before the new
    // layer is selected.
    selectedRow = -1;
    Select(at);
    ComputeScrollLimits();
    return answer;
}

int32_t V_LayerListPane::DeleteSelected()
{
    if (rows == nullptr)
        return 1;
    (void)V_EditListPane::DeleteSelectedItem();
    // Deleting the last layer puts a fresh one in its place, so that new objects still have a
    // layer to go into.
    if (RowCount() == 0) {
        if (V_Layer* layer = ::NewLayer(kUnnamed)) {
            layer->SetOwner(target);
            layer->depthCode = DepthCode();
            if (rows->AppendItem(layer) < 0)
                layer->Destroy();
            else
                Select(0);
        }
    }
    return 1;
}

void V_LayerListPane::ShowMenu(int32_t x, int32_t y, int32_t)
{
    V_Layer* layer = GetSelectedLayer();
    if (layer == nullptr)
        return;
    auto* menu = NewObject<V_LayerMenu>();
    if (menu == nullptr)
        return;
    // A menu that could not be built is not shown, but is deleted all the same. An item of 0 or
    // less means nothing was chosen.
    if (menu->Build(layer, DepthCode() > 2 ? 1 : 0) == 0) {
        if (const int32_t item = sServices.trackMenu(menu, this, x, y); item > 0)
            menu->DoItem(item);
    }
    menu->Delete();
    // The chosen item may have changed the row's name or swatch.
    Draw(kUpdateFull);
}

// ---- The layer menu ----------------------------------------------------------------------------

int32_t V_LayerMenu::Build(V_Layer* forLayer, int32_t colourEnabled)
{
    layer = forLayer;
    if (const int32_t r = InitMenu("Layer", nullptr); r != 0)
        return r;
    // The order must agree with the kLayerItem numbers used below and in DoItem; a null entry
    // becomes a separator.
    static constexpr const char* kItems[] = {"Change Name...", "Change Color...", "Color by Object", nullptr,
                                             "Lock", "Hide", "Features", "Render"};
    for (const char* text : kItems) {
        const int32_t r = text != nullptr ? Append(text) : AppendSeparator();
        if (r < 0)
            return r;
    }
    const uint16_t f = layer->GetFlags();
    EnableItem(kLayerItemName, layer->IsTrace() ? 0 : 1);
    EnableItem(kLayerItemColour, colourEnabled);
    // The check mark is the reverse of the flag: colouring by object means the layer's own colour
    // is off.
    CheckItem(kLayerItemByObject, (f & kLayerOwnColour) == 0 ? 1 : 0);
    CheckItem(kLayerItemLock, (f & kLayerLocked) != 0 ? 1 : 0);
    CheckItem(kLayerItemHide, (f & kLayerHidden) != 0 ? 1 : 0);
    CheckItem(kLayerItemFeatures, (f & kLayerFeatures) != 0 ? 1 : 0);
    CheckItem(kLayerItemRender, (f & kLayerRendered) != 0 ? 1 : 0);
    return 0;
}

void V_LayerMenu::DoItem(int32_t n)
{
    if (layer == nullptr)
        return;
    V_Controller* window = layer->owner;
    const auto toggle = [this](uint16_t bit) { layer->SetFlag(bit, (layer->GetFlags() & bit) == 0 ? 1 : 0); };
    switch (n) {
    case kLayerItemName: {
        // The dialog edits a copy, so cancelling leaves the name untouched.
        char text[kLayerNameSize] = {};
        std::memcpy(text, layer->GetName(), strnlen(layer->GetName(), sizeof text - 1));
        if (sServices.askText("Change Name", "Layer Name", text, 256) != 0) {
            layer->SetName(text);
            Raise(window, kRaiseDocument, kCodeLayerNames);
        }
        break;
    }
    case kLayerItemColour: {
        char title[64];
        std::snprintf(title, sizeof title, "%s %s", "Select", "layer color");
        // Starts from the present colour, so a chooser that leaves it alone sets the same colour
        // again; both notifications go out either way.
        RGB48 c = layer->GetColour();
        (void)sServices.chooseColour(title, c);
        layer->SetColour(c);
        Raise(window, kRaiseDocument, kCodeLayerNames);
        Raise(window, kRaiseWindow, kCodeLayerLooks);
        break;
    }
    case kLayerItemByObject:
        toggle(kLayerOwnColour);
        Raise(window, kRaiseWindow, kCodeLayerLooks);
        break;
    case kLayerItemLock:
    case kLayerItemHide:
        // The flag is switched before the confirmation is asked, so the service sees the layer in
        // its new state.
        toggle(n == kLayerItemLock ? kLayerLocked : kLayerHidden);
        (void)ConfirmChange(layer, kLayerOpFlagChanged, kCodeLayerAccess);
        Raise(window, kRaiseWindow, kCodeLayerLooks);
        break;
    case kLayerItemFeatures:
        toggle(kLayerFeatures);
        Raise(window, kRaiseWindow, kCodeLayerLooks);
        break;
    case kLayerItemRender:
        toggle(kLayerRendered);
        (void)ConfirmChange(layer, kLayerOpFlagChanged, kCodeLayerRender);
        Raise(window, kRaiseDocument, kCodeLayerRender);
        break;
    default:
        break;
    }
}

// ---- The scene's layer calls -------------------------------------------------------------------

namespace {

// Made on first use, so registering works whatever the order in which static objects are set up.
std::vector<std::pair<V_Object*, V_ListRows*>>& Registry()
{
    static std::vector<std::pair<V_Object*, V_ListRows*>> documents;
    return documents;
}

uint16_t SceneLayerFlags(const V_Layer* layer) { return layer->GetFlags(); }
RGB48 SceneLayerColour(const V_Layer* layer) { return layer->GetColour(); }
int16_t SceneLayerIndex(const V_Layer* layer) { return layer->GetIndex(); }
// The scene's owner is the registry key. A null scene, an unregistered document or an index out of
// range answers null.
V_Layer* SceneDocumentLayer(V_Scene* scene, int32_t n)
{
    return scene != nullptr ? LayerAt(DocumentLayers(scene->owner), n) : nullptr;
}

}  // namespace

// The old entry is dropped first, so a document has at most one. Passing null layers just
// unregisters it, which must be done before the rows are freed, as only the pointer is kept.
void RegisterDocumentLayers(V_Object* document, V_ListRows* layers)
{
    auto& documents = Registry();
    std::erase_if(documents, [document](const auto& entry) { return entry.first == document; });
    if (document != nullptr && layers != nullptr)
        documents.emplace_back(document, layers);
}

V_ListRows* DocumentLayers(V_Object* document)
{
    for (const auto& [d, rows] : Registry())
        if (d == document)
            return rows;
    return nullptr;
}

// The caller supplies the reaction to changed objects; the layer lookups come from the functions
// above and work only for registered documents.
void InstallLayerSceneServices(void (*objectChanged)(V_Scene*, V_Object3D*, int32_t))
{
    V_DocumentServices services;
    services.objectChanged = objectChanged;
    services.layerFlags = SceneLayerFlags;
    services.layerColour = SceneLayerColour;
    services.layerIndex = SceneLayerIndex;
    services.documentLayer = SceneDocumentLayer;
    InstallDocumentServices(services);
}
