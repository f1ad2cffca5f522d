// Document frames: initialisation, the frame window and its placement, titles, command
// and notification routing, closing with the save prompt, quitting, and DocProc.
#include "framework/doc_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/after_event.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/app_palette.h"
#include "framework/framework_hooks.h"
#include "framework/session_end.h"
#include "framework/message_loop.h"
#include "framework/popup_run.h"
#include "framework/screens.h"
#include "framework/v_file_stream.h"
#include "framework/v_menu.h"
#include "framework/v_window.h"
#include "plat/help.h"
#include "plat/input.h"
#include "plat/mdi.h"
#include "plat/metrics.h"
#include "plat/signals.h"
#include "plat/window.h"

V_DocFrame* gApplicationFrame = nullptr;
int32_t gUntitledCounter = -1;
int32_t gSessionEnding = 0;
int32_t gStatusLines = 1;
int32_t gSidePanels = 1;

// The one kind of window owner is the frame.
V_DocFrame* GetActiveDocFrame() { return static_cast<V_DocFrame*>(GetActiveOwner()); }
void SetActiveDocFrame(V_DocFrame* frame) { SetActiveOwner(frame); }

void SetFrontFrame(V_DocFrame* frame)
{
    gFrontMdiClient = frame != nullptr ? frame->MdiClientWindow() : nullptr;
    gFrontFrameWindow = frame != nullptr ? frame->FrameWindow() : nullptr;
}

namespace {

void CopyText(char* out, const char* text)
{
    std::snprintf(out, kTitleCapacity, "%s", text != nullptr ? text : "");
}

}  // namespace

// ---- Set-up and tear-down ---------------------------------------------------------------

int32_t V_DocFrame::Init(int32_t startCode, V_FileStream* file, int32_t mode)
{
    host = nullptr;
    attached = nullptr;
    statusLine = nullptr;
    beingDestroyed = 0;
    if (menuBarList == nullptr)
        menuBarList = MakeMenuBarList();
    if (gUntitledCounter == -1) {
        SetTitle("Untitled");
    } else if (gUntitledCounter == 1) {
        SetTitle("Untitled");
        ++gUntitledCounter;
    } else {
        char text[kTitleCapacity];
        std::snprintf(text, sizeof text, "%s %d", "Untitled", gUntitledCounter);
        SetTitle(text);
        ++gUntitledCounter;
    }
    untitled = 1;
    if (windows == nullptr) {
        windows = NewObject<V_TypedArray<V_Window*>>();
        if (windows != nullptr && windows->InitItems(0, 16) != 0) {
            windows->Destroy();
            windows = nullptr;
        }
    }
    if (printPort == nullptr)
        MakePrintPort();
    if (mode == kFrameWithWindow)
        CreateFrameWindow(startCode);
    if (gDocumentList != nullptr)
        (void)gDocumentList->AppendItem(this);
    if (statusLine == nullptr)
        CreateStatusLine();
    if (Open(startCode, file) == 0) {
        // A frame that opened nothing closes like a document: the frame window it took over
        // goes back for the next frame, so a cancelled Open leaves the program's frame window
        // where it was instead of replacing it by a new one.
        ReleaseFrameWindow();
        Destroy();
        PostAppNotification(kNotifyRebuildMenuBar);
        return 0;
    }
    return 1;
}

int32_t V_DocFrame::Open(int32_t, V_FileStream*) { return 1; }
// A frame without a document saves nothing: answering success would let a Yes at the save
// prompt discard changes that were never written.
int32_t V_DocFrame::Save(int32_t) { return 1; }
void V_DocFrame::WindowEvent(V_Window*, int32_t) {}

void V_DocFrame::Destroy()
{
    beingDestroyed = 1;
    WindowEvent(nullptr, kWindowEventDestroyed);
    if (windows != nullptr) {
        while (windows->Count() > 0) {
            V_Window* w = windows->Item(0);
            w->Destroy();  // leaves the list through RemoveWindow
            if (windows->Count() > 0 && windows->Item(0) == w)
                (void)windows->Remove(0);
        }
        windows->Destroy();
        windows = nullptr;
    }
    if (gDocumentList != nullptr) {
        const int32_t index = gDocumentList->FindItem(this);
        if (index >= 0)
            (void)gDocumentList->Remove(index);
    }
    if (menuBarList != nullptr)
        menuBarList->Destroy();
    menuBarList = nullptr;
    DisposePrintPort();
    PostAppNotification(kNotifyRebuildMenuBar);
    // Leaving the host's list as well: a host that outlives this frame must not reach it.
    DetachFromHost();
    if (attached != nullptr) {
        for (int32_t i = 0; i < attached->Count(); ++i)
            attached->Item(i)->host = nullptr;
        attached->Destroy();
        attached = nullptr;
    }
    CloseContents();
    DisposeOwnStatusLine();
    DestroyWindowMenu();
    if (frameWindow != nullptr) {
        plat::HWND w = frameWindow;
        const bool front = gFrontFrameWindow == w;
        plat::SetWindowLongPtr(w, 0, 0);
        mdiClient = nullptr;
        frameWindow = nullptr;
        plat::DestroyWindow(w);
        if (front)
            SetFrontFrame(nullptr);
    }
    if (GetActiveDocFrame() == this)
        SetActiveDocFrame(nullptr);
}

void V_DocFrame::Free() { V_Object::Destroy(); }

// ---- Frame window ---------------------------------------------------------------------

void V_DocFrame::FrameRectForNewWindow(plat::Rect& out) const
{
    plat::Rect screen{};
    GetScreenRect(screen);
    const int32_t width = screen.right - screen.left;
    if (width < 800)
        out = {screen.left + 3, screen.top + 3, screen.right - 3, screen.bottom - 3};
    else if (width == 800)
        out = {screen.left + 20, screen.top + 20, screen.right - 20, screen.bottom - 20};
    else
        out = {(width - 800) / 2, 20, (width - 800) / 2 + 800, 620};
    if (gUntitledCounter >= 0) {
        const int32_t n = gUntitledCounter - 2;
        const int32_t k = n < 1 ? 0 : n % 8;
        const int32_t dy = k * plat::GetSystemMetrics(plat::SM_CYCAPTION);
        out.top += dy;
        out.bottom += dy;
    }
}

void V_DocFrame::CreateFrameWindow(int32_t startCode)
{
    // The application frame holds the frame window only while no document shows in it (none
    // is open, or the one open is set aside while another is read to replace it): the new
    // document takes it over.
    if (gApplicationFrame != nullptr && gApplicationFrame != this && gApplicationFrame->frameWindow != nullptr) {
        gApplicationFrame->HandOverWindow(this);
        return;
    }
    plat::Rect r{};
    FrameRectForNewWindow(r);
    RebuildWindowMenu();
    mdiClient = nullptr;
    SetActiveDocFrame(this);
    char caption[2 * kTitleCapacity + 4];
    if (titlePrefix[0] != '\0')
        std::snprintf(caption, sizeof caption, "%s - %s", titlePrefix, title);
    else
        std::snprintf(caption, sizeof caption, "%s", title);
    frameWindow = plat::CreateWindowEx(plat::WS_EX_ACCEPTFILES, kDocFrameClassName, caption,
                                       plat::WS_OVERLAPPEDWINDOW | plat::WS_CLIPCHILDREN, r.left, r.top,
                                       r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                       GetAppInstance(), nullptr);
    SetFrontFrame(this);
    if (frameWindow != nullptr && startCode != kStartHidden) {
        const int32_t show = GetShowCommand();
        // A maximised frame is not parked: its place is the screen's, and moving it out
        // of the way and back would leave it marked maximised at its first rectangle.
        const bool normal = show != 0 && show != 2 && show != plat::SW_SHOWMAXIMIZED && show != 6 && show != 7 &&
                            show != 8 && show != 9;
        if (normal)
            ParkOffscreen();
        plat::ShowWindow(frameWindow, show);
        plat::UpdateWindow(frameWindow);
    }
}

void V_DocFrame::AttachFrameWindow(plat::HWND hwnd)
{
    frameWindow = hwnd;
    plat::CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = nullptr;
    ccs.idFirstChild = 0;
    mdiClient = plat::CreateWindowEx(
        0, "MDICLIENT", nullptr,
        plat::WS_CHILD | plat::WS_CLIPCHILDREN | plat::WS_MAXIMIZE | plat::WS_VSCROLL | plat::WS_HSCROLL |
            plat::MDIS_ALLCHILDSTYLES,
        0, 0, 0, 0, hwnd, nullptr, GetAppInstance(), &ccs);
    SetFrontFrame(this);
    if (mdiClient != nullptr)
        plat::ShowWindow(mdiClient, plat::SW_SHOW);
}

void V_DocFrame::ForgetFrameWindow()
{
    title[0] = '\0';
    titlePrefix[0] = '\0';
    untitled = 0;
    frameWindow = nullptr;
    mdiClient = nullptr;
    parked = 0;
    parkedRect = {};
}

void V_DocFrame::AttachToHost(V_DocFrame* newHost)
{
    if (newHost == nullptr || newHost == this || newHost == host)
        return;
    // A host that is itself attached would make HostOrSelf give a frame that borrows too.
    for (V_DocFrame* f = newHost; f != nullptr; f = f->host)
        if (f == this)
            return;
    DetachFromHost();
    if (newHost->attached == nullptr) {
        auto* list = NewObject<V_TypedArray<V_DocFrame*>>();
        if (list == nullptr)
            return;
        if (list->InitItems(0, 1) != 0) {
            list->Destroy();
            return;
        }
        newHost->attached = list;
    }
    if (newHost->attached->AppendItem(this) < 0)
        return;
    host = newHost;
    (void)newHost->ActivateWindow(nullptr);
}

void V_DocFrame::DetachFromHost()
{
    if (host == nullptr)
        return;
    if (host->attached != nullptr) {
        const int32_t index = host->attached->FindItem(this);
        if (index >= 0)
            (void)host->attached->Remove(index);
    }
    host = nullptr;
}

void V_DocFrame::HandOverWindow(V_DocFrame* other)
{
    other->frameWindow = frameWindow;
    other->mdiClient = mdiClient;
    other->parked = parked;
    other->parkedRect = parkedRect;
    other->DestroyWindowMenu();
    other->windowMenu = windowMenu;
    other->statusLine = statusLine;
    GiveStatusLineTo(other);
    if (frameWindow != nullptr)
        plat::SetWindowLongPtr(frameWindow, 0, reinterpret_cast<intptr_t>(other));
    frameWindow = nullptr;
    mdiClient = nullptr;
    parked = 0;
    windowMenu = nullptr;
    statusLine = nullptr;
    SetActiveDocFrame(other);
    SetFrontFrame(other);
    // The caption shows the taker's title; whether that document has a file of its own
    // does not change with the window it shows in.
    char text[kTitleCapacity];
    other->GetTitle(text);
    const int32_t wasUntitled = other->untitled;
    other->SetTitle(text);
    other->untitled = wasUntitled;
}

void V_DocFrame::ParkOffscreen()
{
    if (frameWindow == nullptr || parked)
        return;
    plat::GetWindowRect(frameWindow, &parkedRect);
    plat::MoveWindow(frameWindow, 0x4000, 0x4000, 100, 100, true);
    parked = 1;
}

void V_DocFrame::RestoreParkedPosition()
{
    if (!parked)
        return;
    parked = 0;
    plat::MoveWindow(frameWindow, parkedRect.left, parkedRect.top, parkedRect.right - parkedRect.left,
                     parkedRect.bottom - parkedRect.top, true);
}

void V_DocFrame::GetClientScreenRect(plat::Rect& out) const
{
    out = {};
    if (frameWindow == nullptr)
        return;
    plat::Rect r = parkedRect;
    if (!parked)
        plat::GetWindowRect(frameWindow, &r);
    const int32_t fx = plat::GetSystemMetrics(plat::SM_CXFRAME);
    const int32_t fy = plat::GetSystemMetrics(plat::SM_CYFRAME);
    out = {r.left + fx,
           r.top + plat::GetSystemMetrics(plat::SM_CYCAPTION) + fy + plat::GetSystemMetrics(plat::SM_CYMENU),
           r.right - fx, r.bottom - fy};
}

void V_DocFrame::SetClientScreenRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const int32_t fx = plat::GetSystemMetrics(plat::SM_CXFRAME);
    const int32_t fy = plat::GetSystemMetrics(plat::SM_CYFRAME);
    const plat::Rect r{left - fx,
                       top - plat::GetSystemMetrics(plat::SM_CYCAPTION) - fy - plat::GetSystemMetrics(plat::SM_CYMENU),
                       right + fx, bottom + fy};
    if (parked) {
        parkedRect = r;
        return;
    }
    // A maximised frame fills the screen whatever place a document remembers for it.
    if (frameWindow != nullptr && !plat::IsZoomed(frameWindow))
        plat::MoveWindow(frameWindow, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

void V_DocFrame::StatusLineRect(plat::Rect& out) const
{
    out = {};
    if (!gStatusLines)
        return;
    GetClientScreenRect(out);
    out.top = std::max(out.top, out.bottom - kStatusLineHeight);
}

void V_DocFrame::SidePanelRect(plat::Rect& out) const
{
    out = {};
    if (!gSidePanels)
        return;
    GetClientScreenRect(out);
    // The window's own client area where it is on the screen: the caption and menu bar
    // heights the estimate assumes are not those of every window system, and a panel
    // placed by them covers the menu bar or leaves a gap above.
    plat::Rect client{};
    plat::Point origin{0, 0};
    if (frameWindow != nullptr && !parked && plat::GetClientRect(frameWindow, &client) &&
        plat::ClientToScreen(frameWindow, &origin))
        out = {origin.x, origin.y, origin.x + client.right - client.left, origin.y + client.bottom - client.top};
    if (gStatusLines)
        out.bottom = std::max(out.top, out.bottom - kStatusLineHeight);
    out.right = std::min(out.right, out.left + kSidePanelWidth);
}

void V_DocFrame::Layout()
{
    if (frameWindow == nullptr)
        return;
    plat::Rect client{};
    plat::GetClientRect(frameWindow, &client);
    const int32_t statusHeight = gStatusLines ? std::min(kStatusLineHeight, client.bottom - client.top) : 0;
    if (mdiClient != nullptr) {
        // The MDI client keeps its left edge (the side panel's layout sets it next): moved
        // to the left for a moment, the garden's windows would be fitted into a client
        // that is not theirs.
        plat::Rect at{};
        plat::Point origin{0, 0};
        int32_t left = 0;
        if (plat::GetWindowRect(mdiClient, &at) && plat::ClientToScreen(frameWindow, &origin))
            left = std::clamp(at.left - origin.x, 0, client.right - client.left);
        plat::MoveMdiClient(mdiClient, left, 0, client.right - client.left - left,
                            client.bottom - client.top - statusHeight);
    }
    LayoutSidePanel(0);
    if (statusLine != nullptr)
        MoveStatusLine();
}

// ---- Titles -----------------------------------------------------------------------------

void V_DocFrame::SetTitle(const char* text)
{
    char copy[kTitleCapacity];
    CopyText(copy, text);  // text may be this frame's own title
    if (frameWindow != nullptr) {
        char caption[2 * kTitleCapacity + 4];
        if (titlePrefix[0] != '\0')
            std::snprintf(caption, sizeof caption, "%s - %s", titlePrefix, copy);
        else
            std::snprintf(caption, sizeof caption, "%s", copy);
        plat::SetWindowText(frameWindow, caption);
    }
    CopyText(title, copy);
    if (frameWindow != nullptr && GetActiveDocFrame() == this)
        PostAppNotification(kNotifyRebuildMenuBar);
    untitled = 0;
}

void V_DocFrame::GetTitle(char* out) const { CopyText(out, title); }
void V_DocFrame::SetTitlePrefix(const char* text) { CopyText(titlePrefix, text); }
void V_DocFrame::GetTitlePrefix(char* out) const { CopyText(out, titlePrefix); }

// ---- Windows ----------------------------------------------------------------------------

int32_t V_DocFrame::AddWindow(V_Window* window)
{
    if (windows == nullptr || window == nullptr)
        return kArrayOutOfRange;
    const int32_t r = windows->AppendItem(window);
    if (r < 0)
        return r;
    window->SetOwner(this);
    return 0;
}

void V_DocFrame::RemoveWindow(V_Window* window)
{
    if (windows != nullptr) {
        const int32_t index = windows->FindItem(window);
        if (index >= 0)
            (void)windows->Remove(index);
    }
    if (window != nullptr)
        window->SetOwner(nullptr);
}

int32_t V_DocFrame::ActivateWindow(V_Window* window)
{
    if (window != nullptr && window->GetOwner() != nullptr && static_cast<V_DocFrame*>(window->GetOwner())->HostOrSelf() != HostOrSelf())
        return static_cast<V_DocFrame*>(window->GetOwner())->HostOrSelf()->ActivateWindow(window);
    if (window == nullptr) {
        window = GetActiveChildWindow(HostOrSelf());
        if (window == nullptr)
            return 0;
        if (frameWindow != nullptr)
            plat::BringWindowToTop(frameWindow);
    }
    window->BringToFront();
    return 1;
}

// ---- Menus and notifications --------------------------------------------------------------

void V_DocFrame::Notify(int32_t code, int32_t argument)
{
    if (host != nullptr) {
        host->Notify(code, argument);
        return;
    }
    switch (code) {
    case kNotifyPrintSetup:
        RunPrintSetup();
        return;
    case kNotifyRebuildMenuBar:
        RebuildMenuBar();
        return;
    case kNotifyEndLoop:
        plat::PostQuitMessage(kNotifyEndLoop);
        return;
    default:
        break;
    }
    V_Window* active = GetActiveChildWindow(this);
    if (active != nullptr && active->HandleNotification(code, argument) != 0)
        return;
    if (windows == nullptr)
        return;
    for (int32_t i = 0; i < windows->Count(); ++i) {
        V_Window* w = windows->Item(i);
        if (w != active && w->HandleNotification(code, argument) != 0)
            return;
    }
}

// ---- Closing ------------------------------------------------------------------------------

int32_t V_DocFrame::AskSaveChanges()
{
    if (IsModified() == 0)
        return kSaveNo;
    return ShowSavePrompt(title);
}

int32_t V_DocFrame::ConfirmClose()
{
    if (gSessionEnding != 0)
        return 1;  // the changes went to a recovery copy; nobody is there to answer
    switch (AskSaveChanges()) {
    case kSaveYes:
        return Save(untitled ? 2 : 1) != 0 ? 0 : 1;
    case kSaveNo:
        return 1;
    default:
        return 0;
    }
}

void V_DocFrame::CloseAndDelete()
{
    if (ConfirmClose() == 1) {
        Destroy();
        Free();
    }
}

void V_DocFrame::NewDocument(int32_t startCode)
{
    if (gOpenDocumentFileHook != nullptr)
        gOpenDocumentFileHook(nullptr, startCode);
}

int32_t V_DocFrame::QuitApplication()
{
    if (ConfirmClose() == 0)
        return 0;
    bool seen = false;
    int32_t refused = -1;
    if (gDocumentList != nullptr) {
        for (int32_t i = 0; i < gDocumentList->Count(); ++i) {
            V_DocFrame* f = gDocumentList->Item(i);
            if (f == this) {
                seen = true;
                continue;
            }
            if (f->mdiClient != nullptr && f->ConfirmClose() == 0) {
                refused = i;
                break;
            }
        }
    }
    bool selfDestroyed = false;
    if (gApplicationFrame != nullptr && this != gApplicationFrame) {
        Destroy();
        selfDestroyed = true;
    }
    const int32_t count = gDocumentList != nullptr ? gDocumentList->Count() : 0;
    const int32_t limit = refused < 0 ? count : refused - (seen ? 1 : 0);
    std::vector<V_DocFrame*> doomed;
    for (int32_t i = 0; i < limit && i < count; ++i) {
        V_DocFrame* f = gDocumentList->Item(i);
        if (f != this && f->mdiClient != nullptr)
            doomed.push_back(f);
    }
    for (V_DocFrame* f : doomed) {
        f->Destroy();
        f->Free();
    }
    if (refused < 0) {
        doomed.clear();
        if (gDocumentList != nullptr)
            for (int32_t i = 0; i < gDocumentList->Count(); ++i)
                if (V_DocFrame* f = gDocumentList->Item(i); f != this && f->frameWindow == nullptr)
                    doomed.push_back(f);
        for (V_DocFrame* f : doomed) {
            f->Destroy();
            f->Free();
        }
        if (gDocumentList == nullptr || gDocumentList->Count() == 0)
            plat::PostQuitMessage(0);
        if (gApplicationFrame != nullptr && gApplicationFrame != this) {
            V_DocFrame* app = gApplicationFrame;
            gApplicationFrame = nullptr;
            app->Destroy();
            app->Free();
        }
    }
    if (this == gApplicationFrame) {
        gApplicationFrame = nullptr;
        if (!selfDestroyed)
            Destroy();
    } else if (!selfDestroyed) {
        Destroy();
    }
    Free();
    return refused < 0 ? 1 : 0;
}

void OpenDocumentAtPath(const char* path)
{
    auto* file = NewObject<V_FileStream>();
    if (file == nullptr)
        return;
    if (file->InitFromPath(path) != 0 || gOpenDocumentFileHook == nullptr) {
        file->Destroy();
        return;
    }
    gOpenDocumentFileHook(file, kStartNamedFile);
}

// ---- The frame procedure ------------------------------------------------------------------

void V_DocFrame::OpenDroppedFiles(plat::HDROP drop)
{
    if (frameWindow != nullptr && plat::IsIconic(frameWindow))
        plat::ShowWindow(frameWindow, plat::SW_RESTORE);
    const uint32_t count = plat::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // A path that does not fit the file stream's path is skipped whole rather than
        // cut, which would name another file.
        char path[kPathCapacity];
        const uint32_t length = plat::DragQueryFile(drop, i, path, sizeof path);
        if (length == 0 || length >= sizeof path)
            continue;
        OpenDocumentAtPath(path);
    }
    plat::DragFinish(drop);
}

plat::LRESULT V_DocFrame::HandleMessage(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    switch (message) {
    case plat::WM_DESTROY: {
        // The help engine lets go of the frame's help file; the browser's window stays.
        const std::string helpFile = HelpFilePath();
        (void)plat::WinHelp(hwnd, helpFile.c_str(), plat::HELP_QUIT, 0);
        return 0;
    }
    case plat::WM_MOVE:
    case plat::WM_SIZE:
        Layout();
        return 0;
    case plat::WM_ACTIVATE:
        if (plat::LOWORD(wParam) != 0) {
            SetFrontFrame(this);
            SetActiveDocFrame(this);
            RebuildMenuBar();
        }
        break;
    case plat::WM_CLOSE:
    case plat::WM_QUERYENDSESSION:
        // Under a pop-up's run (a palette's alternatives) the palette must outlive the run:
        // the run ends first, and the close comes again from the loop around it.
        if (EndRunningPopups() != 0) {
            plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0);
            return 0;
        }
        if (message == plat::WM_CLOSE) {
            QuitApplication();  // may free this frame
            return 0;
        }
        return QuitApplication() != 0 ? 1 : 0;
    case plat::WM_ENDSESSION:
        // Ending without a question: the changes go to a recovery copy beside the file
        // (the file itself is written only on the user's word); the loops then end.
        if (wParam != 0 && (lParam & plat::ENDSESSION_CRITICAL) != 0) {
            gSessionEnding = 1;
            if (IsModified() != 0 && gWriteRecoveryCopyHook != nullptr)
                (void)gWriteRecoveryCopyHook(this);
        }
        return 0;
    case plat::WM_SYSCOLORCHANGE:
        LoadSystemColors();
        return 0;
    case plat::WM_WININICHANGE:
        LoadSystemColors();
        ReadPrinterChoice();
        return 0;
    case plat::WM_INITMENU:
        UpdateMenus();
        return 0;
    case plat::WM_COMMAND:
        if (plat::HIWORD(wParam) == 0) {
            const int32_t id = plat::LOWORD(wParam);
            if (DispatchMenuCommand(MenuNumberOfCommand(id), ItemOfCommand(id), 0) != 0)
                return 0;
        }
        break;
    case plat::WM_QUERYNEWPALETTE:
        RealizeAppPalette(hwnd);
        return 1;
    case plat::WM_PALETTECHANGED:
        plat::InvalidateRect(hwnd, nullptr, false);
        return 0;
    case plat::WM_DROPFILES:
        OpenDroppedFiles(reinterpret_cast<plat::HDROP>(wParam));
        return 0;
    case kAppNotification:
        Notify(static_cast<int32_t>(lParam), 0);
        return 0;
    case kAfterEventMessage:
        RunAfterEventWork();
        return 0;
    default:
        break;
    }
    return plat::DefFrameProc(hwnd, mdiClient, message, wParam, lParam);
}

plat::LRESULT DocProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam)
{
    auto* frame = reinterpret_cast<V_DocFrame*>(plat::GetWindowLongPtr(hwnd, 0));
    if (message == plat::WM_CREATE) {
        frame = GetActiveDocFrame();
        plat::SetWindowLongPtr(hwnd, 0, reinterpret_cast<intptr_t>(frame));
        if (frame != nullptr)
            frame->AttachFrameWindow(hwnd);
        return 0;
    }
    if (frame == nullptr)
        return plat::DefFrameProc(hwnd, nullptr, message, wParam, lParam);
    return frame->HandleMessage(hwnd, message, wParam, lParam);
}

// ---- Program-wide -------------------------------------------------------------------------

void CloseFramesAfterSessionEnd()
{
    if (gSessionEnding == 0 || gDocumentList == nullptr)
        return;
    // QuitApplication closes every frame (and the application frame) without a question
    // now; its quit request has no loop left to end.
    for (int32_t i = 0; i < gDocumentList->Count(); ++i) {
        V_DocFrame* f = gDocumentList->Item(i);
        if (f != nullptr && f != gApplicationFrame) {
            (void)f->QuitApplication();
            return;
        }
    }
}

void RegisterApplicationFrame(V_DocFrame* frame)
{
    gApplicationFrame = frame;
    if (gDocumentList == nullptr)
        return;
    const int32_t index = gDocumentList->FindItem(frame);
    if (index >= 0 && gDocumentList->Remove(index) == 0 && gUntitledCounter != -1)
        --gUntitledCounter;
}

V_DocFrame* GetMainDocFrame()
{
    if (gDocumentList != nullptr && gDocumentList->Count() > 0) {
        V_DocFrame* f = gDocumentList->Item(0);
        while (f->HostOrSelf() != f)
            f = f->HostOrSelf();
        return f;
    }
    return gApplicationFrame;
}

