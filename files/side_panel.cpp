// The library side panel: choosing the library of each gallery, swapping the two libraries,
// and laying the frame out around the panel.
#include "files/side_panel.h"

#include <algorithm>
#include <string>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/library_document.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/controller.h"
#include "files/library_frames.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/framework_hooks.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/mdi.h"
#include "plat/window.h"
#include "views/views_hooks.h"

namespace {

// Dialog kind of a file object that names its file without asking.
constexpr int32_t kDialogResolved = 11;
// The strips of a kind shrink to their used cells in steps of this many.
constexpr int32_t kStripShrinkStep = 20;

V_LibraryDocWindow* AsLibrary(V_DocWindow* frame) { return dynamic_cast<V_LibraryDocWindow*>(frame); }

// Whether the library frame's gallery shows while it is the front one (the panel toggle).
bool PanelShown(V_DocWindow* library)
{
    const V_LibraryDocWindow* l = AsLibrary(library);
    return l != nullptr ? l->IsVisible() != 0 : library != nullptr;
}

void ShowGallery(V_DocWindow* library, bool show)
{
    V_Window* w = library != nullptr ? library->GalleryWindow() : nullptr;
    if (w == nullptr)
        return;
    if (show)
        w->Show();
    else
        w->Hide();
}

void PlaceGallery(V_DocWindow* frame, V_DocWindow* library)
{
    V_Window* w = library != nullptr ? library->GalleryWindow() : nullptr;
    if (w == nullptr)
        return;
    plat::Rect r{};
    frame->SidePanelRect(r);
    // The gallery window is a bare pop-up: its whole rectangle is the panel's (the window's
    // own bounds would add the frame and caption it does not draw).
    if (r.right > r.left && r.bottom > r.top && w->GetHwnd() != nullptr)
        plat::MoveWindow(w->GetHwnd(), r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

// A file object naming gallery entry n of `list` without a dialog, or null.
V_FileStream* GalleryFile(const V_TypedArray<V_FileStream*>* list, int32_t n)
{
    if (list == nullptr || n < 0 || n >= list->Count() || list->Item(n) == nullptr)
        return nullptr;
    std::string path;
    if (list->Item(n)->GetFullPath(path) != 0)
        return nullptr;
    auto* file = NewObject<V_FileStream>();
    if (file == nullptr)
        return nullptr;
    if (file->InitFromPath(path) != 0) {
        file->Destroy();
        return nullptr;
    }
    (void)file->SetDialog(kDialogResolved, "");
    return file;
}

void AttachLibraryFrame(V_DocWindow* library, V_DocWindow* host)
{
    library->DetachFromHost();
    library->AttachToHost(host);
    if (V_LibraryDocWindow* l = AsLibrary(library); l != nullptr)
        l->SetHostFrame(host);
}

void DropLibrary(V_DocWindow*& library)
{
    V_DocWindow* gone = library;
    library = nullptr;
    if (gone == nullptr)
        return;
    gone->DetachFromHost();
    gone->Destroy();
    gone->Free();
}

void StripsOf(bool threeD, V_IconStrip*& icons, V_IconStrip*& masks)
{
    icons = threeD ? gGallery3DIconStrip : gGallery2DIconStrip;
    masks = threeD ? gGallery3DMaskStrip : gGallery2DMaskStrip;
}

// The frame of a controller (the Window menu's document), as a document frame.
V_DocWindow* FrameOf(V_Controller* document)
{
    return document != nullptr ? dynamic_cast<V_DocWindow*>(document->GetOwner()) : nullptr;
}

plat::HWND HwndOf(V_Window* w) { return w != nullptr ? w->GetHwnd() : nullptr; }

}  // namespace

void V_SidePanel::OpenLibrary(V_DocWindow* frame, int32_t threeD, int32_t n)
{
    const bool three = threeD != 0;
    const V_TypedArray<V_FileStream*>* list = three ? gGallery3DLibraries : gGallery2DLibraries;
    if (frame == nullptr || list == nullptr || list->Count() == 0)
        return;
    V_DocWindow*& library = three ? frame->library3D : frame->library2D;
    int32_t& index = three ? frame->library3DIndex : frame->library2DIndex;
    const bool inFront = (frame->sidePanelFlag != 0) == three;
    // Shown only when its frame is there too: a failed open leaves the number alone no more.
    if (n == index && library != nullptr && inFront)
        return;
    const int32_t previous = library != nullptr ? index : -1;
    V_FileStream* file = GalleryFile(list, n);

    // The library shown before goes, and with it the icons it kept: the strips of the kind
    // start empty for every library opened (a failed open may have left cells behind).
    DropLibrary(library);
    index = -1;
    V_IconStrip* icons = nullptr;
    V_IconStrip* masks = nullptr;
    StripsOf(three, icons, masks);
    if (icons != nullptr)
        icons->Reset();
    if (masks != nullptr)
        masks->Reset();
    if (file == nullptr)
        return;

    const int32_t previousFlag = frame->sidePanelFlag;
    frame->sidePanelFlag = three ? 1 : 0;
    if (V_LibraryDocWindow* front3D = AsLibrary(frame->library3D); !three && front3D != nullptr)
        front3D->SetInFront(0);
    gCurrentIconStrip = icons;
    gCurrentMaskStrip = masks;
    // The selector in the new gallery window names the gallery it shows.
    int32_t& selected = three ? gSelected3DGallery : gSelected2DGallery;
    selected = n;
    V_LibraryDocWindow* made = NewLibraryFrame(kStartNamedFile, file, kFrameWithoutWindow);
    gCurrentIconStrip = nullptr;
    gCurrentMaskStrip = nullptr;
    if (made == nullptr) {
        selected = -1;
        // The library shown before comes back (its icons went with it, so it is read
        // again), and so does the panel's front as it stood: a gallery that does not open
        // changes nothing the user sees but the alert.
        if (n != previous && previous >= 0) {
            OpenLibrary(frame, threeD, previous);
            if (frame->sidePanelFlag != previousFlag && (three ? frame->library2D : frame->library3D) != nullptr)
                SwapLibraryPanes(frame, frame->sidePanelFlag);
            return;
        }
        // The panel keeps showing the other library rather than nothing.
        V_DocWindow* other = three ? frame->library2D : frame->library3D;
        frame->sidePanelFlag = other != nullptr ? (three ? 0 : 1) : previousFlag;
        if (V_LibraryDocWindow* l = AsLibrary(frame->library3D); l != nullptr)
            l->SetInFront(frame->sidePanelFlag);
        if (other != nullptr && PanelShown(other)) {
            PlaceGallery(frame, other);
            ShowGallery(other, true);
        }
        return;
    }
    if (three)
        made->SetInFront(1);
    AttachLibraryFrame(made, frame);
    library = made;
    index = n;
    if (icons != nullptr)
        (void)icons->Shrink(kStripShrinkStep);
    if (masks != nullptr)
        (void)masks->Shrink(kStripShrinkStep);
    // The other library stays behind, out of sight.
    ShowGallery(three ? frame->library2D : frame->library3D, false);
    PlaceGallery(frame, made);
    ShowGallery(made, true);
}

void V_SidePanel::OpenLibraries(V_DocWindow* frame, int32_t n3, int32_t n2)
{
    if (frame == nullptr)
        return;
    frame->Open2DLibrary(n2);
    ShowGallery(frame->library2D, false);
    frame->Open3DLibrary(n3);
    SelectTextureLibrary(0);
}

void V_SidePanel::SwapLibraryPanes(V_DocWindow* frame, int32_t flag)
{
    if (frame == nullptr || flag != frame->sidePanelFlag)
        return;
    V_DocWindow* front = frame->ActiveLibraryWindow();
    frame->sidePanelFlag = frame->sidePanelFlag != 0 ? 0 : 1;
    V_DocWindow* behind = frame->ActiveLibraryWindow();
    if (V_LibraryDocWindow* l = AsLibrary(frame->library3D); l != nullptr)
        l->SetInFront(frame->sidePanelFlag);
    if (front == nullptr || behind == nullptr)
        return;
    const bool wasShown = PanelShown(front);
    if (V_LibraryDocWindow* l = AsLibrary(behind); l != nullptr)
        l->SetVisible(wasShown ? 1 : 0);
    // An editor coming or going swaps the panel: the window the user works in keeps the
    // keys, or Alt+F4 would close the gallery shown instead of the program. Only a gallery
    // that had them, now hidden, hands them to the one shown in its place.
    const plat::HWND active = plat::GetActiveWindow();
    PlaceGallery(frame, behind);
    ShowGallery(front, false);
    if (wasShown)
        ShowGallery(behind, true);
    if (active != nullptr && active != plat::GetActiveWindow() && plat::IsWindowVisible(active))
        (void)plat::SetActiveWindow(active);
}

void V_SidePanel::LayoutSidePanel(V_DocWindow* frame, int32_t toggle)
{
    if (frame == nullptr || AsLibrary(frame) != nullptr)
        return;
    V_DocWindow* front = frame->ActiveLibraryWindow();
    const bool toggled = toggle == 1 && front != nullptr && front->GalleryWindow() != nullptr;
    if (toggled) {
        V_LibraryDocWindow* l = AsLibrary(front);
        const bool show = !PanelShown(front);
        if (l != nullptr)
            l->SetVisible(show ? 1 : 0);
        ShowGallery(front, show);
    }
    const bool panel = gSidePanels != 0 && front != nullptr && front->GalleryWindow() != nullptr && PanelShown(front);
    if (panel)
        PlaceGallery(frame, front);

    // The garden's windows keep their places in the frame while the client moves under
    // them: where the panel comes or goes, and where a garden's saved layout, placed before
    // the panel was laid out, is to come back.
    plat::HWND client = frame->MdiClientWindow();
    plat::HWND frameWindow = frame->FrameWindow();
    if (client != nullptr && frameWindow != nullptr) {
        plat::Rect area{};
        plat::GetClientRect(frameWindow, &area);
        const int32_t height = area.bottom - area.top;
        const int32_t status = gStatusLines != 0 ? std::min(kStatusLineHeight, height) : 0;
        const int32_t left = panel ? std::min(kSidePanelWidth, area.right - area.left) : 0;
        plat::MoveMdiClient(client, left, 0, area.right - area.left - left, height - status);
    }
}

int32_t V_SidePanel::Notify(V_DocWindow* frame, int32_t code)
{
    if (frame == nullptr)
        return 0;
    switch (code) {
    case kNotifyGallery2D:
        frame->Open2DLibrary(gSelected2DGallery);
        return 1;
    case kNotifyGallery3D:
        frame->Open3DLibrary(gSelected3DGallery);
        return 1;
    case kNotifySwapLibraries:
        SelectTextureLibrary(gCurrentTextureLibraryIndex);
        return 1;
    default:
        return 0;
    }
}

void InstallSidePanel()
{
    gDocumentFrameHooks.openLibraries = V_SidePanel::OpenLibraries;
    gDocumentFrameHooks.openLibrary = V_SidePanel::OpenLibrary;
    gDocumentFrameHooks.swapLibraryPanes = V_SidePanel::SwapLibraryPanes;
    gDocumentFrameHooks.layoutSidePanel = V_SidePanel::LayoutSidePanel;
    gDocumentFrameHooks.libraryNotify = V_SidePanel::Notify;
    gDocumentFrameHooks.attachLibrary = AttachLibraryFrame;
    // A right press in the Walk View, and a Shift+Ctrl press in the Design window while the
    // 3-D library is in front, mean what the garden's windows make of them.
    gFirstShiftedWindowHook = [](V_DocFrame* frame) -> plat::HWND {
        auto* design = dynamic_cast<V_DesignDocWindow*>(frame);
        return design != nullptr ? HwndOf(design->WalkViewWindow()) : nullptr;
    };
    gSecondShiftedWindowHook = [](V_DocFrame* frame) -> plat::HWND {
        auto* design = dynamic_cast<V_DesignDocWindow*>(frame);
        return design != nullptr ? HwndOf(design->DesignWindow()) : nullptr;
    };
    gSecondLibraryShownHook = [](V_DocFrame* frame) -> int32_t {
        auto* w = dynamic_cast<V_DocWindow*>(frame);
        return w != nullptr ? w->SidePanelFlag() : 0;
    };
    gShowLibraryPaneHook = [] {
        if (auto* main = dynamic_cast<V_DocWindow*>(GetMainDocFrame()); main != nullptr)
            main->ShowLibraryPane(0);
    };
    gToggleGalleryHook = [](V_Controller* document) {
        if (V_DocWindow* frame = FrameOf(document); frame != nullptr)
            frame->LayoutGallery(1);
    };
}
