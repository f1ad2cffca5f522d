// The title screen: the still picture and the turning card, their modal windoids, and the
// wait that ends on a key or a click (or, at start-up, after 360 ticks).
#include "framework/splash.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "framework/alert.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/cursor_kinds.h"
#include "framework/drawing_layer.h"
#include "framework/file_dialog.h"
#include "framework/fixed.h"
#include "framework/framework_hooks.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_pane.h"
#include "framework/v_window.h"
#include "plat/bitmap.h"
#include "plat/clock.h"
#include "plat/config.h"
#include "plat/gdi.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/message.h"
#include "plat/region.h"
#include "plat/window.h"

void (*gSplashShownHook)(plat::HWND window) = nullptr;

namespace {

constexpr const char* kCaption = "Yardora Plantwright";
constexpr const char* kNoMemory = "Not enough memory to perform this action.";
constexpr uint32_t kForever = UINT32_MAX;
constexpr int32_t kStillLowDepth = 300;
constexpr int32_t kStillDeep = 304;
constexpr int32_t kCardFaceDepth = 15;  // each face lies this far before or behind the axis

// The card's outline, clockwise from (100, 100): a 400 by 200 rounded rectangle with
// corners of radius 20, centred on the origin (y up).
constexpr std::array<plat::Point, 28> kCardOutline = {{
    {100, 100},   {180, 100},   {188, 98},    {194, 94},    {198, 88},    {200, 80},    {200, 50},
    {200, -50},   {200, -80},   {198, -88},   {194, -94},   {188, -98},   {180, -100},  {100, -100},
    {-100, -100}, {-180, -100}, {-188, -98},  {-194, -94},  {-198, -88},  {-200, -80},  {-200, -50},
    {-200, 50},   {-200, 80},   {-198, 88},   {-194, 94},   {-188, 98},   {-180, 100},  {-100, 100},
}};

bool g_picturesRegistered = false;

void EnsurePictures()
{
    if (!g_picturesRegistered)
        RegisterSplashPictures();
}

enum class Taken { Nothing, Other, Input };

// The key and mouse-button messages: a screen swallows them all.
constexpr std::pair<uint32_t, uint32_t> kKeyMessages{0x100, 0x108};
constexpr std::pair<uint32_t, uint32_t> kButtonMessages{0x201, 0x209};

bool IsKeyOrButton(uint32_t message)
{
    return (message >= kKeyMessages.first && message <= kKeyMessages.second) ||
           (message >= kButtonMessages.first && message <= kButtonMessages.second);
}

// A key or button pressed ends the screen. Releases and typed characters are dropped: the
// release of the press that opened this screen (a menu key, the click that ended the
// start-up screen) often arrives after it shows and must not close it at once.
bool EndsScreen(uint32_t message)
{
    switch (message) {
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_LBUTTONDOWN:
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_RBUTTONDBLCLK:
    case plat::WM_MBUTTONDOWN:
    case plat::WM_MBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

// Takes one message, sleeping at most timeoutMs (0: not at all) for one to come. A key or
// mouse-button message is swallowed and ends the screen; a mouse move is dropped; anything
// else is dispatched, but with `heldBack` given, a message posted to another window than
// `own` goes there instead, for the loop after the screen. A quit request ends the screen
// and is asked for again for the loop around it.
Taken TakeOne(uint32_t timeoutMs, std::vector<plat::MSG>* heldBack = nullptr, plat::HWND own = nullptr)
{
    plat::MSG m;
    if (!plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
        if (timeoutMs == 0)
            return Taken::Nothing;
        const bool came = timeoutMs == kForever ? plat::WaitMessage() : plat::WaitMessageTimeout(timeoutMs);
        if (!came || !plat::PeekMessage(&m, nullptr, 0, 0, plat::PM_REMOVE))
            return Taken::Nothing;
    }
    if (m.message == plat::WM_QUIT) {
        plat::PostQuitMessage(static_cast<int32_t>(m.wParam));
        return Taken::Input;
    }
    if (EndsScreen(m.message))
        return Taken::Input;
    if (IsKeyOrButton(m.message))
        return Taken::Other;
    if (heldBack != nullptr && m.message != plat::WM_PAINT && m.message != plat::WM_MOUSEMOVE && m.hwnd != own) {
        heldBack->push_back(m);
        return Taken::Other;
    }
    if (m.message != plat::WM_MOUSEMOVE) {
        plat::TranslateMessage(&m);
        plat::DispatchMessage(&m);
    }
    return Taken::Other;
}

// Milliseconds left of the start-up screen's 360 ticks from `startTick`, 0 when over.
uint32_t MsLeft(uint32_t startTick)
{
    const uint32_t end = (startTick + kSplashTicks) * plat::kTickMs;
    const uint32_t now = plat::GetTickCount();
    return end > now ? end - now : 0;
}

void BeginWait(plat::HWND hwnd, bool flush = true)
{
    if (flush)
        FlushInputEvents();
    plat::SetFocus(hwnd);
    plat::SetCapture(hwnd);
    if (gSplashShownHook != nullptr)
        gSplashShownHook(hwnd);
}

plat::Rect Centred(int32_t width, int32_t height, int32_t align)
{
    plat::Rect s{};
    GetScreenRect(s);
    int32_t left = (s.left + s.right - width) >> 1;
    int32_t top = (s.top + s.bottom - height) >> 1;
    left &= ~(align - 1);
    top &= ~(align - 1);
    return plat::Rect{left, top, left + width, top + height};
}

// What a title screen made, released in reverse whatever the way out.
struct Screen {
    V_Window* window = nullptr;
    plat::HDC dc = nullptr;
    V_Offscreen* offscreens[6] = {};
    V_Pane* keptPane = gCurrentPane;
    V_Offscreen* keptPaneOffscreen = gPaneOffscreen;
    // A title screen that start-up went on under: what it kept may be gone by its end.
    bool restoreKept = true;

    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen()
    {
        if (window != nullptr && plat::GetCapture() == window->GetHwnd())
            plat::ReleaseCapture();
        if (dc != nullptr) {
            ReleasePortDC(window->GetHwnd(), dc);
            SetCurrentDC(nullptr);
        }
        SetCursorKind(kCursorArrow);
        if (window != nullptr)
            window->Destroy();
        SetCursorKind(kCursorArrow);
        for (V_Offscreen*& o : offscreens)
            if (o != nullptr) {
                o->Dispose();
                o = nullptr;
            }
        if (restoreKept) {
            gCurrentPane = keptPane;
            gPaneOffscreen = keptPaneOffscreen;
        }
        FlushInputEvents();
    }

    bool Open(const plat::Rect& rect, int32_t flags)
    {
        window = NewObject<V_Window>();
        if (window == nullptr)
            return false;
        window->Create(rect, kCaption, 0, 0, 0, 0, 0, 0, flags, kCloseDocument);
        if (window->GetHwnd() == nullptr)
            return false;
        // A frameless window gets no border from Create's sizing: place it exactly.
        if ((flags & kWindowDialogLike) == 0)
            plat::MoveWindow(window->GetHwnd(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             false);
        window->Show();
        plat::UpdateWindow(window->GetHwnd());  // its own painting first, then the picture
        dc = GetPortDC(window->GetHwnd());
        SetCurrentDC(dc);
        return dc != nullptr;
    }
};

V_Offscreen* LoadPicture(int32_t number)
{
    auto* picture = NewObject<V_Offscreen>();
    if (picture != nullptr && picture->CreateFromResource(number, 8) != 0) {
        picture->Dispose();
        picture = nullptr;
    }
    return picture;
}

// One frame of the card at `angle` (256 steps a turn) into `frame`. The rasteriser fills
// the faces from `texels` (front, back); the stand-in stretches the pictures themselves.
void DrawCard(V_Offscreen* frame, V_Offscreen* front, V_Offscreen* back, V_Offscreen* const (&texels)[2],
              int32_t angle)
{
    plat::Rect area{};
    plat::HDC dc = frame->AcquireDC(area);
    if (dc == nullptr)
        return;
    plat::FillRect(dc, &area, static_cast<plat::HBRUSH>(plat::GetStockObject(plat::BLACK_BRUSH)));
    const int32_t c = gSineTable[static_cast<size_t>((angle + 64) & 255)];
    const int32_t s = gSineTable[static_cast<size_t>(angle & 255)];
    const int32_t cx = (area.left + area.right) >> 1, cy = (area.top + area.bottom) >> 1;
    std::array<plat::Point, 28> faces[2];  // front, back
    for (size_t i = 0; i < kCardOutline.size(); ++i) {
        const int32_t x = (kCardOutline[i].x * c) >> 15;
        const int32_t depth = (kCardFaceDepth * s) >> 15;
        faces[0][i] = {cx + x - depth, cy - kCardOutline[i].y};
        faces[1][i] = {cx + x + depth, cy - kCardOutline[i].y};
    }
    const bool frontShows = c >= 0;
    const auto& seen = faces[frontShows ? 0 : 1];
    const auto& hidden = faces[frontShows ? 1 : 0];
    constexpr RGB48 kRim{0x3333, 0x6666, 0x3333};
    constexpr int32_t kCount = static_cast<int32_t>(kCardOutline.size());
    // The rasteriser takes its colours from the pane offscreen: the card borrows it.
    struct Borrow {
        V_Offscreen* kept = gPaneOffscreen;
        ~Borrow() { gPaneOffscreen = kept; }
    } borrow;
    gPaneOffscreen = frame;
    // The rim: the far face's outline shows beside the near one while the card is turned.
    if (gClipRegionDrawPolygonHook == nullptr || gClipRegionDrawPolygonHook(frame, hidden.data(), kCount, kRim) == 0) {
        plat::HBRUSH brush = plat::CreateSolidBrush(GdiColor(kRim));
        plat::HGDIOBJ keptBrush = plat::SelectObject(dc, brush);
        plat::HGDIOBJ keptPen = plat::SelectObject(dc, plat::GetStockObject(plat::NULL_PEN));
        plat::Polygon(dc, hidden.data(), kCount);
        plat::SelectObject(dc, keptPen);
        plat::SelectObject(dc, keptBrush);
        plat::DeleteObject(brush);
    }
    V_Offscreen* picture = frontShows ? front : back;
    if (gDrawTexturedPolygon2Hook != nullptr &&
        gDrawTexturedPolygon2Hook(frame, seen.data(), kCount, texels[frontShows ? 0 : 1], frontShows ? 0 : 1) != 0)
        return;
    // The picture stretched over the face's width (mirrored from behind), clipped to it.
    const auto [minIt, maxIt] =
        std::minmax_element(seen.begin(), seen.end(), [](const plat::Point& a, const plat::Point& b) { return a.x < b.x; });
    const int32_t width = maxIt->x - minIt->x;
    plat::Rect pictureBounds{};
    plat::HDC from = picture->AcquireDC(pictureBounds);
    if (width <= 0 || from == nullptr)
        return;
    plat::HRGN clip = plat::CreatePolygonRgn(seen.data(), kCount, plat::WINDING);
    plat::SelectClipRgn(dc, clip);
    const int32_t top = cy - 100;
    const int32_t left = frontShows ? minIt->x : maxIt->x;
    plat::StretchBlt(dc, left, top, frontShows ? width : -width, 200, from, 0, 0, pictureBounds.right,
                     pictureBounds.bottom, plat::SRCCOPY);
    plat::SelectClipRgn(dc, nullptr);
    plat::DeleteObject(clip);
    picture->ReleaseDC(from);
}

}  // namespace

// ---- The still form ---------------------------------------------------------------------------

namespace {

// The start-up screen that start-up goes on under, until EndStartupSplash.
struct PendingSplash {
    std::unique_ptr<Screen> screen;
    plat::Rect pictureRect{};
    plat::Rect to{};
    uint32_t start = 0;
    uint32_t lastPoll = 0;
};
PendingSplash g_pending;
// How often long work under the screen looks for the key or click that ends it.
constexpr uint32_t kSplashPollMs = 20;

// The still picture (kept in the screen's first offscreen) into its window.
void DrawStillPicture(Screen& screen, const plat::Rect& pictureRect, const plat::Rect& to)
{
    if (screen.dc == nullptr) {
        screen.dc = GetPortDC(screen.window->GetHwnd());
        SetCurrentDC(screen.dc);
    }
    if (screen.dc != nullptr && screen.offscreens[0] != nullptr)
        screen.offscreens[0]->CopyTo(screen.window, pictureRect, to);
}

// Waits out the start-up screen's ticks from `start`, or any mode's key or click.
void WaitStill(int32_t mode, uint32_t start, std::vector<plat::MSG>* heldBack = nullptr, plat::HWND own = nullptr)
{
    while (mode != kSplashStartup || plat::GetAppTicks() - start < kSplashTicks) {
        const uint32_t timeout = mode != kSplashStartup ? kForever : std::max<uint32_t>(MsLeft(start), 1);
        if (TakeOne(timeout, heldBack, own) == Taken::Input)
            break;
    }
}

}  // namespace

int32_t gSplashDeferredWait = 0;

void ShowSplashBitmap(int32_t mode)
{
    EnsurePictures();
    FlushInputEvents();
    const int32_t depth = GetScreenDepth();
    auto screen = std::make_unique<Screen>();
    V_Offscreen*& picture = screen->offscreens[0];
    picture = LoadPicture(depth < 9 ? kStillLowDepth : kStillDeep);
    if (picture == nullptr)
        return;
    plat::Rect pictureRect{};
    picture->GetBounds(pictureRect);
    const int32_t border = gPlatformId != 1 ? 2 : 0;
    const plat::Rect rect = Centred(pictureRect.right + border, pictureRect.bottom + border, 1);
    if (!screen->Open(rect, kWindowDialogLike))
        return;
    const plat::Rect to = pictureRect.Offsetted(border / 2, border / 2);
    DrawStillPicture(*screen, pictureRect, to);
    SetCursorKind(kCursorArrow);
    const uint32_t start = plat::GetAppTicks();

    if (mode == kSplashStartup && gSplashDeferredWait != 0 && g_pending.screen == nullptr) {
        // Start-up goes on under the picture: above every window it makes, with the picture
        // kept to draw again, no drawing context held and no progress window over it (its
        // drains would take the key meant to end the screen).
        plat::HWND h = screen->window->GetHwnd();
        (void)plat::SetWindowPos(h, plat::HWND_TOPMOST, 0, 0, 0, 0,
                                 plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
        ReleasePortDC(h, screen->dc);
        screen->dc = nullptr;
        SetCurrentDC(nullptr);
        screen->restoreKept = false;
        plat::SetFocus(h);
        plat::SetCapture(h);
        // The screen reaches the display when the queue is looked at and found empty, which
        // start-up will not do until it is done: a look for a message that never comes.
        plat::MSG none;
        (void)plat::PeekMessage(&none, h, plat::WM_NULL, plat::WM_NULL, plat::PM_NOREMOVE);
        g_pending.screen = std::move(screen);
        gBeforeMessageShows = [] { EndStartupSplash(false); };
        g_pending.pictureRect = pictureRect;
        g_pending.to = to;
        g_pending.start = start;
        g_pending.lastPoll = plat::GetTickCount() - kSplashPollMs;  // the first step looks
        return;
    }
    picture->Dispose();
    picture = nullptr;
    BeginWait(screen->window->GetHwnd());
    WaitStill(mode, start);
}

bool StartupSplashPending() { return g_pending.screen != nullptr; }

void EndStartupSplash(bool wait)
{
    std::unique_ptr<Screen> screen = std::move(g_pending.screen);
    gBeforeMessageShows = nullptr;
    if (screen == nullptr)
        return;
    // What start-up posted (a close, a menu rebuild) belongs to the program's loop: under
    // the modal screen it could be refused and lost.
    std::vector<plat::MSG> heldBack;
    if (wait && screen->window != nullptr && screen->window->GetHwnd() != nullptr) {
        plat::HWND h = screen->window->GetHwnd();
        (void)plat::SetWindowPos(h, plat::HWND_TOPMOST, 0, 0, 0, 0,
                                 plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
        DrawStillPicture(*screen, g_pending.pictureRect, g_pending.to);
        // A key or click that came while start-up ran ends the screen: nothing is flushed.
        BeginWait(h, false);
        WaitStill(kSplashStartup, g_pending.start, &heldBack, h);
    }
    // The screen closes; what start-up made under it shows.
    screen.reset();
    for (const plat::MSG& m : heldBack)
        plat::PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
}

bool PollStartupSplash()
{
    if (g_pending.screen == nullptr)
        return false;
    // A progress window opened under the screen disables the other windows and may take
    // the capture: the screen keeps both, so that a click on it still ends it.
    if (plat::HWND h = g_pending.screen->window->GetHwnd(); h != nullptr) {
        if (!plat::IsWindowEnabled(h))
            plat::EnableWindow(h, true);
        if (plat::GetCapture() != h)
            plat::SetCapture(h);
    }
    const uint32_t now = plat::GetTickCount();
    if (now - g_pending.lastPoll < kSplashPollMs)
        return true;
    g_pending.lastPoll = now;
    bool ended = MsLeft(g_pending.start) == 0;
    // Only input is looked for (mouse moves, dropped, come in order with the clicks):
    // anything else start-up posted stays for its loop.
    plat::MSG m;
    for (const auto& [first, last] : {kKeyMessages, std::pair<uint32_t, uint32_t>{plat::WM_MOUSEMOVE, kButtonMessages.second}})
        while (!ended && plat::PeekMessage(&m, nullptr, first, last, plat::PM_REMOVE))
            ended = EndsScreen(m.message);
    if (!ended)
        return true;
    g_pending.screen.reset();
    gBeforeMessageShows = nullptr;
    return false;
}

// ---- The animated form ---------------------------------------------------------------------------

void ShowAnimatedSplash(int32_t mode)
{
    if (GetAvailableMemory() < kSplashMemoryNeeded) {
        (void)Alert(kNoMemory);
        return;
    }
    EnsurePictures();
    const int32_t flash = plat::GetProfileInt(plat::kCurrentUserKey, "Flash", 1);
    const plat::Rect area{0, 0, kSplashWidth, kSplashHeight};
    Screen screen;
    V_Offscreen*& frame = screen.offscreens[0];
    V_Offscreen*& shown = screen.offscreens[1];
    V_Offscreen*& front = screen.offscreens[2];
    V_Offscreen*& back = screen.offscreens[3];
    // Without its drawing areas the card cannot turn: a beep, and nothing is shown.
    frame = NewObject<V_Offscreen>();
    if (frame == nullptr || frame->Create(area, flash != 0 ? 8 : -1, &kColorBlack) != 0) {
        Beep(1);
        return;
    }
    shown = NewObject<V_Offscreen>();
    if (shown == nullptr || shown->Create(area, -1, &kColorBlack) != 0) {
        Beep(1);
        return;
    }
    // Modes 0 and 1 show 300 and 301 (300 once: it is the card's face on every display).
    front = LoadPicture(mode == kSplashVariant ? 302 : 300);
    if (front == nullptr)
        return;
    back = LoadPicture(mode == kSplashVariant ? 303 : 301);
    if (back == nullptr)
        return;
    // The rasteriser reads colour-cube bytes: pixel maps of both pictures, made once (a
    // picture without one is converted frame by frame).
    if (gDrawTexturedPolygon2Hook != nullptr) {
        for (int32_t i = 0; i < 2; ++i) {
            auto* pixmap = NewObject<V_Pixmap>();
            if (pixmap != nullptr && pixmap->CreateFromPort(i == 0 ? front : back) != 0) {
                pixmap->Dispose();
                pixmap = nullptr;
            }
            screen.offscreens[4 + i] = pixmap;
        }
    }
    V_Offscreen* const texels[2] = {screen.offscreens[4] != nullptr ? screen.offscreens[4] : front,
                                    screen.offscreens[5] != nullptr ? screen.offscreens[5] : back};

    FlushInputEvents();
    if (!screen.Open(Centred(kSplashWidth, kSplashHeight, 4), kWindowModal | 0x20))
        return;
    const uint32_t start = plat::GetAppTicks();
    BeginWait(screen.window->GetHwnd());
    int32_t angle = 0;
    bool turning = true;
    for (;;) {
        if (turning) {
            DrawCard(frame, front, back, texels, angle);
            frame->CopyTo(shown, area, area);
            shown->CopyTo(screen.window, area, area);
            angle = (angle + kSplashAngleStep) & 255;
            if (mode == kSplashStartup && angle < kSplashAngleStep)
                turning = false;  // one turn at start-up
            // One frame a tick; input that comes sooner is taken at once.
            if (TakeOne(plat::kTickMs) == Taken::Input)
                break;
            continue;
        }
        const uint32_t left = MsLeft(start);
        if (left == 0 || TakeOne(left) == Taken::Input)
            break;
    }
}

void RegisterSplashPictures()
{
    for (int32_t i = 0; i < kSplashImageCount; ++i)
        plat::RegisterBitmapImage(kSplashImageData[i].number,
                                  std::span<const uint8_t>(kSplashImageData[i].bytes, kSplashImageData[i].size));
    g_picturesRegistered = true;
}

// ---- Entry points ------------------------------------------------------------------------------

void ShowSplash()
{
    if (gPlatformId == 2)
        ShowSplashBitmap(kSplashStartup);
    else
        ShowAnimatedSplash(kSplashStartup);
}

void ShowAboutBox()
{
    if ((plat::GetKeyState(plat::VK_SCROLL) & 1) != 0)
        ShowAnimatedSplash(kSplashVariant);
    if (gPlatformId == 2)
        ShowSplashBitmap(kSplashVariant);
    else
        ShowAnimatedSplash(kSplashAbout);
}
