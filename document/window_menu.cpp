// The Window menu: its items, their states and commands.
#include "document/window_menu.h"

#include <vector>

#include "document/controller.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "framework/doc_frame.h"
#include "framework/v_window.h"
#include "plat/mdi.h"
#include "plat/message.h"
#include "plat/window.h"

int32_t (*gActiveViewKindHook)(V_Controller* document) = nullptr;
void (*gToggleGalleryHook)(V_Controller* document) = nullptr;

namespace {

constexpr int32_t kItemGallery = 1;
constexpr int32_t kItemDesign = 2;
constexpr int32_t kItemWalk = 3;
constexpr int32_t kItemTileHorizontal = 5;
constexpr int32_t kItemTileVertical = 6;
constexpr int32_t kItemTools = 8;

bool Shown(const V_Window* window) { return window != nullptr && window->IsVisible() != 0; }

// Calls `f` with each window of the kind that the document's view records hold.
template <class F>
void ForEachWindow(const V_Controller* document, int32_t kind, F f)
{
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    for (int32_t i = 0; scene != nullptr && i < scene->RecordCount(); ++i)
        if (const V_ViewRecord* r = scene->RecordAt(i); r->GetKind() == kind && r->GetView() != nullptr)
            f(r->GetView());
}

}  // namespace

int32_t V_WindowMenu::Build(V_Object* ownerWindow)
{
    const int32_t result = InitMenu("Window", ownerWindow);
    if (result != 0)
        return result;
    SetTitleMnemonicIndex(0);
    SetTitleMnemonicKey('W');
    SetItemMnemonicsEnabled(1);
    struct Item { const char* text; int32_t letter; int32_t index; };
    // The tile items' mnemonic marker stands before their sixth character: H and V.
    const Item items[] = {{"Gallery", 'G', 0}, {"Design", 'D', 0},          {"Walk", 'W', 0},
                          {nullptr, 0, 0},     {"Tile Horizontal", 'H', 5}, {"Tile Vertical", 'V', 5},
                          {nullptr, 0, 0},     {"Tools", 'T', 0}};
    int32_t n = 0;
    for (const Item& item : items) {
        ++n;
        const int32_t added = item.text != nullptr ? Append(item.text) : AppendSeparator();
        if (added < 0)
            return added;
        if (item.text == nullptr)
            continue;
        SetItemMnemonicKey(n, item.letter);
        SetItemMnemonicIndex(n, item.index);
    }
    SetOrder(5);
    return 0;
}

V_Window* V_WindowMenu::WindowOfKind(int32_t kind) const
{
    // Only the windows the document has: its GetWindow makes a window for a new view, and
    // every opening of the menu would leave three hidden windows behind (which then crowd
    // the frame's own window list onto the bar).
    const auto* scene = dynamic_cast<const V_SceneDocument*>(document);
    // The gallery is the side panel's: a library frame's window, not one of the document's.
    if (kind == kKindGalleryWindow && scene != nullptr && scene->GetOwner() != nullptr)
        if (V_Window* panel = scene->GetOwner()->SidePanelWindow(); panel != nullptr)
            return panel;
    return scene != nullptr ? scene->FindViewWindow(kind) : nullptr;
}

bool V_WindowMenu::HasWindows(int32_t kind) const { return WindowOfKind(kind) != nullptr; }

bool V_WindowMenu::AllShown(int32_t kind) const
{
    bool all = HasWindows(kind);
    ForEachWindow(document, kind, [&all](const V_Window* w) { all = all && Shown(w); });
    return all;
}

void V_WindowMenu::ToggleWindows(int32_t kind) const
{
    const bool hide = AllShown(kind);
    // Collected first: showing a window activates it, and activation reorders the views.
    std::vector<V_Window*> list;
    ForEachWindow(document, kind, [&list](V_Window* w) { list.push_back(w); });
    for (V_Window* w : list) {
        if (hide)
            w->Hide();
        else if (w->IsVisible() == 0)
            w->Show();
    }
}

void V_WindowMenu::Update()
{
    const V_Window* gallery = WindowOfKind(kKindGalleryWindow);
    const bool design = HasWindows(kKindDesignWindow);
    const bool walk = HasWindows(kKindWalkWindow);

    EnableItem(kItemGallery, gallery != nullptr ? 1 : 0);
    CheckItem(kItemGallery, Shown(gallery) ? 1 : 0);

    const int32_t activeKind = gActiveViewKindHook != nullptr && document != nullptr ? gActiveViewKindHook(document) : 0;
    const bool viewsEnabled = activeKind != kKindViewWithoutWindows;
    EnableItem(kItemDesign, viewsEnabled ? 1 : 0);
    EnableItem(kItemWalk, viewsEnabled ? 1 : 0);
    CheckItem(kItemDesign, viewsEnabled && AllShown(kKindDesignWindow) ? 1 : 0);
    CheckItem(kItemWalk, viewsEnabled && AllShown(kKindWalkWindow) ? 1 : 0);

    const bool tile = viewsEnabled && (design || walk);
    EnableItem(kItemTileHorizontal, tile ? 1 : 0);
    EnableItem(kItemTileVertical, tile ? 1 : 0);

    // The palette holds the front view's tools: there is one to show once a view exists.
    const V_Window* tools = WindowOfKind(kKindStartWindowA);
    EnableItem(kItemTools, tools != nullptr || design || walk ? 1 : 0);
    CheckItem(kItemTools, Shown(tools) ? 1 : 0);
}

void V_WindowMenu::DoCommand(int32_t itemNumber, int32_t flags)
{
    switch (itemNumber) {
    case kItemGallery:
        if (WindowOfKind(kKindGalleryWindow) != nullptr && gToggleGalleryHook != nullptr)
            gToggleGalleryHook(document);
        return;
    case kItemDesign:
    case kItemWalk:
        ToggleWindows(itemNumber == kItemDesign ? kKindDesignWindow : kKindWalkWindow);
        return;
    case kItemTools:
        if (HasWindows(kKindStartWindowA)) {
            ToggleWindows(kKindStartWindowA);
        } else if (document != nullptr) {
            // No rectangle: the palette opens in its first place.
            constexpr int32_t kAnywhere = 0x8000;
            document->OpenView(plat::Rect{kAnywhere, kAnywhere, kAnywhere, kAnywhere}, 0, 0, 0, nullptr,
                               kKindStartWindowA);
        }
        return;
    case kItemTileHorizontal:
    case kItemTileVertical: {
        const V_DocFrame* frame = document != nullptr ? document->GetOwner() : nullptr;
        const plat::HWND client = frame != nullptr ? frame->MdiClientWindow() : nullptr;
        if (client == nullptr)
            return;
        const auto active = reinterpret_cast<plat::HWND>(plat::SendMessage(client, plat::WM_MDIGETACTIVE, 0, 0));
        if (active == nullptr)
            return;
        const plat::HWND activeClient = plat::GetParent(active);
        plat::SendMessage(activeClient != nullptr ? activeClient : client, plat::WM_MDITILE,
                          itemNumber == kItemTileHorizontal ? plat::MDITILE_HORIZONTAL : plat::MDITILE_VERTICAL, 0);
        return;
    }
    default:
        V_Menu::DoCommand(itemNumber, flags);
    }
}
