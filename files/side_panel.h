// The library side panel of the document frames: every design frame shows, in a column
// 204 pixels wide on its left above the status line, the library of the chosen 3-D gallery
// in front of the library of the chosen 2-D gallery. Each is a library frame (a
// V_DocWindow without a system window of its own) attached to the design frame as host;
// its gallery window is what the panel shows.
//
// The gallery selector posts -141 (a 3-D gallery chosen), -142 (a 2-D gallery) and -140 (a
// texture set); the frame opens the chosen library into the panel (reading it anew, unless
// it already shows in front), or makes the set current.
//
// document/ reaches all of this through gDocumentFrameHooks (InstallSidePanel), and the
// framework's pane input and the views through their hooks: a right press in the Walk
// View and a Shift+Ctrl press in the Design window while the 3-D library is in front.
#pragma once

#include <cstdint>

class V_DocFrame;
class V_DocWindow;

class V_SidePanel {
public:
    // Opens library n of the 3-D (threeD 1) or 2-D gallery list into the frame's panel, in
    // front. Nothing without a list, or when n already shows in front. The library frame
    // shown before of that kind goes, and so do the icons it kept in the strips. A library
    // that does not open falls back to the one shown before, the panel's front as it was.
    static void OpenLibrary(V_DocWindow* frame, int32_t threeD, int32_t n);
    // The 2-D library n2 (hidden) behind the 3-D library n3, then texture set 0.
    static void OpenLibraries(V_DocWindow* frame, int32_t n3, int32_t n2);
    // Only when `flag` is the frame's side-panel flag: the flag turns over and the library
    // behind takes the panel (shown when the one in front was).
    static void SwapLibraryPanes(V_DocWindow* frame, int32_t flag);
    // Toggle 1 shows or hides the library in front. The shown library fills the panel, the
    // MDI client the rest of the client area above the status line; whenever the client
    // moves, the garden's windows keep their places in the frame.
    static void LayoutSidePanel(V_DocWindow* frame, int32_t toggle);
    // -142, -141 and -140 on a frame of its own: the current 2-D or 3-D gallery choice opens,
    // or the current texture set becomes current again. 1 when taken.
    static int32_t Notify(V_DocWindow* frame, int32_t code);
};

// Points gDocumentFrameHooks' side-panel members, the pane-input hooks, the views' library
// pane hook and the Window menu's gallery toggle here. Run at start-up; harmless twice.
void InstallSidePanel();
