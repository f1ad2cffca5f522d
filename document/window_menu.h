// V_WindowMenu: the "Window" menu of a design document's frame: it shows and hides the
// gallery, the Design window and the Walk View, and tiles the frame's windows.
//
// The windows are the document's view windows of kinds 68 gallery, 62 Design and 65 Walk
// View (V_SceneDocument::FindViewWindow), and its floating tools palette (kind 58); a
// document of another class has none. Items: 1 "Gallery", 2 "Design", 3 "Walk", 4 a
// separator, 5 "Tile Horizontal", 6 "Tile Vertical", 7 a separator, 8 "Tools".
#pragma once

#include <cstdint>

#include "document/document_hooks.h"
#include "framework/v_menu.h"

class V_Controller;
class V_Window;

// The document's gallery window kind.
inline constexpr int32_t kKindGalleryWindow = 68;
// The view kind ('=') for which the Design and Walk items are disabled.
inline constexpr int32_t kKindViewWithoutWindows = 61;

// The active view's kind and the gallery toggle come from above through
// gActiveViewKindHook and gToggleGalleryHook (document/document_hooks.h).

class V_WindowMenu : public V_Menu {
public:
    // Title "Window" (mnemonic W), the six items with their mnemonics, order 5. Answers
    // the menu's code.
    [[nodiscard]] int32_t Build(V_Object* ownerWindow);
    void SetDocument(V_Controller* newDocument) { document = newDocument; }
    // Enables and checks the items for the windows as they are now.
    void Update() override;
    // 1 toggles the gallery, 2 and 3 show or hide the Design or Walk View window, 5 and 6
    // tile the frame's windows horizontally or vertically, 8 shows or hides the tools
    // palette (opening it when the document has made none yet).
    void DoCommand(int32_t itemNumber, int32_t flags) override;

    V_Controller* document = nullptr;

protected:
    ~V_WindowMenu() override = default;

private:
    [[nodiscard]] V_Window* WindowOfKind(int32_t kind) const;
    // Whether the document has a window of the kind, and whether every one of them shows.
    // A design may hold several Design windows (one per plan view).
    [[nodiscard]] bool HasWindows(int32_t kind) const;
    [[nodiscard]] bool AllShown(int32_t kind) const;
    // Hides every window of the kind when all of them show, else shows the hidden ones.
    void ToggleWindows(int32_t kind) const;
};
