// The SDL2 backend: one resizable window whose client area is the virtual screen, and the
// translation of SDL's events into InputEvent records. This is the only file of the
// program that includes SDL.
#include "plat/backend.h"
#include "plat/clock.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

namespace plat {

void RingX11Bell(SDL_Window* window);  // backend_sdl_x11.cpp
void SetX11LegacyTitle(SDL_Window* window, const std::string& utf8);  // backend_sdl_x11.cpp
bool X11WindowManagerRunning(SDL_Window* window);  // backend_sdl_x11.cpp

namespace {

// Program virtual-key codes the backend produces. The numbers are the ones the program
// compares against; letters and digits are their capital ASCII codes.
enum : int32_t {
    kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13, kVkShift = 16, kVkControl = 17,
    kVkMenu = 18, kVkPause = 19, kVkCapital = 20, kVkEscape = 27, kVkSpace = 32,
    kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38,
    kVkRight = 39, kVkDown = 40, kVkSnapshot = 44, kVkInsert = 45, kVkDelete = 46,
    kVkNumpad0 = 96, kVkMultiply = 106, kVkAdd = 107, kVkSubtract = 109, kVkDecimal = 110,
    kVkDivide = 111, kVkF1 = 112, kVkNumLock = 144, kVkScroll = 145,
    // Punctuation keys as they sit on a US keyboard.
    kVkOem1 = 186,       // ; :
    kVkOemPlus = 187,    // = +
    kVkOemComma = 188,   // , <
    kVkOemMinus = 189,   // - _
    kVkOemPeriod = 190,  // . >
    kVkOem2 = 191,       // / ?
    kVkOem3 = 192,       // ` ~
    kVkOem4 = 219,       // [ {
    kVkOem5 = 220,       // \ |
    kVkOem6 = 221,       // ] }
    kVkOem7 = 222,       // ' "
};

// Keys by position (scancode). Letters are looked up by the layout's keycode first, so
// that the key labelled A gives 'A' on any Latin layout; everything else keeps its
// position, which is what the program's punctuation codes describe.
int32_t VirtualKeyFromScancode(SDL_Scancode sc, bool numLock)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        if (numLock) return kVkNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
        // Without Num Lock the keypad is a second set of movement keys.
        static constexpr int32_t kMoves[9] = {kVkEnd,  kVkDown,  kVkNext,  kVkLeft, kVkClear,
                                              kVkRight, kVkHome, kVkUp,    kVkPrior};
        return kMoves[sc - SDL_SCANCODE_KP_1];
    }
    switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return kVkReturn;
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_MINUS: return kVkOemMinus;
    case SDL_SCANCODE_EQUALS: return kVkOemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return kVkOem4;
    case SDL_SCANCODE_RIGHTBRACKET: return kVkOem6;
    case SDL_SCANCODE_BACKSLASH: return kVkOem5;
    case SDL_SCANCODE_SEMICOLON: return kVkOem1;
    case SDL_SCANCODE_APOSTROPHE: return kVkOem7;
    case SDL_SCANCODE_GRAVE: return kVkOem3;
    case SDL_SCANCODE_COMMA: return kVkOemComma;
    case SDL_SCANCODE_PERIOD: return kVkOemPeriod;
    case SDL_SCANCODE_SLASH: return kVkOem2;
    case SDL_SCANCODE_CAPSLOCK: return kVkCapital;
    case SDL_SCANCODE_PRINTSCREEN: return kVkSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return kVkScroll;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_PAGEUP: return kVkPrior;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_PAGEDOWN: return kVkNext;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kVkNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_0: return numLock ? kVkNumpad0 : kVkInsert;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? kVkDecimal : kVkDelete;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return kVkControl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return kVkMenu;
    default: return 0;
    }
}

int32_t VirtualKey(const SDL_Keysym& ks)
{
    if (ks.sym >= SDLK_a && ks.sym <= SDLK_z) return 'A' + (ks.sym - SDLK_a);
    return VirtualKeyFromScancode(ks.scancode, (ks.mod & KMOD_NUM) != 0);
}

// SDL's mouse buttons (1 left, 2 middle, 3 right) as InputEvent numbers (1 left,
// 2 right, 3 middle); 0 for the others.
int32_t ButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct CursorDeleter {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, CursorDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL has one event queue per process, so only one SDL backend may live at a time.
std::atomic<bool> g_sdlBackendLive{false};

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(uint32_t wakeEvent) : m_wakeEvent(wakeEvent) {}
    ~SdlBackend() override
    {
        // Cursors and the window go before the video subsystem that made them.
        for (auto& c : m_systemCursors) c.reset();
        m_customCursor.reset();
        m_window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        g_sdlBackendLive = false;
    }

    bool Start(Size screenSize) override
    {
        if (screenSize.width <= 0 || screenSize.height <= 0) return false;
        // The window fits the display's usable area, so that its edges and the program's
        // frames on it are not out of reach from the start.
        Rect place{0, 0, screenSize.width, screenSize.height};
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
            place = FitWindowToArea(screenSize, {usable.x, usable.y, usable.x + usable.w,
                                                 usable.y + usable.h});
        m_window.reset(SDL_CreateWindow(kHostWindowTitle, place.left, place.top, place.Width(),
                                        place.Height(),
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN));
        if (!m_window) {
            std::fprintf(stderr, "Yardowri: the display gave no window (SDL: %s).\n", SDL_GetError());
            return false;
        }
        // Making the surface now settles the window: SDL would otherwise make it again
        // at the first present, and the X window id seen so far would go away.
        if (!SDL_GetWindowSurface(m_window.get())) {
            std::fprintf(stderr, "Yardowri: the display gave no window (SDL surface: %s).\n",
                         SDL_GetError());
            m_window.reset();
            return false;
        }
        m_decorated = WindowManagerFramesWindows();
        if (m_decorated) FitFrameToArea(screenSize, usable);
        SDL_StartTextInput();
        SDL_GetWindowSize(m_window.get(), &m_size.width, &m_size.height);
        return true;
    }

    [[nodiscard]] bool Decorated() const override { return m_decorated; }

    [[nodiscard]] Size StartedSize() const override { return m_size; }

    void Present(const Framebuffer& screen, const Rect& dirty) override
    {
        if (!m_window || !screen.pixels) return;
        // The window surface is remade by SDL when the window's size changes; asking for
        // it each time picks up the new one.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window.get());
        if (!surface) return;
        const Rect r = dirty.Intersected({0, 0, screen.width, screen.height})
                           .Intersected({0, 0, surface->w, surface->h});
        if (r.IsEmpty()) return;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        const int bpp = surface->format->BytesPerPixel;
        const auto* src = reinterpret_cast<const uint8_t*>(screen.pixels) +
                          static_cast<ptrdiff_t>(r.top) * screen.pitchBytes +
                          static_cast<ptrdiff_t>(r.left) * 4;
        auto* dst = static_cast<uint8_t*>(surface->pixels) +
                    static_cast<ptrdiff_t>(r.top) * surface->pitch +
                    static_cast<ptrdiff_t>(r.left) * bpp;
        // Our pixels are B, G, R, X bytes: SDL calls that RGB888 (XRGB in a 32-bit word).
        SDL_ConvertPixels(r.Width(), r.Height(), SDL_PIXELFORMAT_RGB888, src, screen.pitchBytes,
                          surface->format->format, dst, surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        const SDL_Rect sr{r.left, r.top, r.Width(), r.Height()};
        SDL_UpdateWindowSurfaceRects(m_window.get(), &sr, 1);
    }

    void WaitEvents(int32_t timeoutMs, std::vector<InputEvent>& out) override
    {
        const size_t before = out.size();
        bool woken = false;
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) woken |= Translate(ev, out);
        if (out.size() > before || woken || timeoutMs == 0) return;

        // SDL_WaitEventTimeout sleeps in the display connection's poll(); events that
        // translate to nothing (focus gained, pointer entered) send it back to sleep
        // for what is left of the timeout.
        const uint32_t start = SDL_GetTicks();
        for (;;) {
            int32_t wait = -1;
            if (timeoutMs > 0) {
                const uint32_t spent = SDL_GetTicks() - start;
                if (spent >= static_cast<uint32_t>(timeoutMs)) return;
                wait = timeoutMs - static_cast<int32_t>(spent);
            }
            const int got = wait < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, wait);
            if (!got) return;  // timed out, or an error that waiting again would repeat
            woken |= Translate(ev, out);
            while (SDL_PollEvent(&ev)) woken |= Translate(ev, out);
            if (out.size() > before || woken) return;
        }
    }

    void Wake() override
    {
        SDL_Event ev{};
        ev.type = m_wakeEvent;
        SDL_PushEvent(&ev);
    }

    void SetCursor(CursorShape shape, const uint32_t* argb, Size size, Point hot) override
    {
        if (shape == CursorShape::Custom) {
            if (argb && size.width > 0 && size.height > 0) {
                SetCustomCursor(argb, size, hot);
                return;
            }
            shape = CursorShape::Arrow;
        }
        static constexpr SDL_SystemCursor kSystem[4] = {
            SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_CROSSHAIR,
            SDL_SYSTEM_CURSOR_WAIT};
        const auto index = static_cast<size_t>(shape);
        CursorPtr& cursor = m_systemCursors[index];
        if (!cursor) cursor.reset(SDL_CreateSystemCursor(kSystem[index]));
        if (cursor) SDL_SetCursor(cursor.get());
    }

    void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }
    bool SetClipboardPng(const std::vector<uint8_t>& png) override { return SendPngToXclip(png); }

    void Beep() override
    {
        if (m_window) RingX11Bell(m_window.get());
    }

    std::string ClipboardText() override
    {
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }

    void SetTitle(const std::string& utf8) override
    {
        if (!m_window) return;
        SDL_SetWindowTitle(m_window.get(), utf8.c_str());
        SetX11LegacyTitle(m_window.get(), utf8);
    }

    void SetIcon(const uint32_t* argb, Size size) override
    {
        if (!m_window || !argb || size.width <= 0 || size.height <= 0) return;
        // SDL copies the picture for the window manager; the surface only lends it ours.
        SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), size.width,
                                                              size.height, 32, size.width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888));
        if (surface) SDL_SetWindowIcon(m_window.get(), surface.get());
    }

    [[nodiscard]] const char* Name() const override { return "sdl"; }

private:
    // On X, when a window manager runs; a Wayland compositor frames every window.
    bool WindowManagerFramesWindows() const
    {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "wayland") == 0) return true;
        return X11WindowManagerRunning(m_window.get());
    }

    // The window manager's title bar and borders come on top of the window's size: the
    // whole frame must fit the usable area (the work area, less the panels), or the
    // bottom of the screen (the status line) would be out of sight. The borders are known
    // once the window manager has framed the window, which it does as the window is shown.
    void FitFrameToArea(Size asked, const SDL_Rect& usable)
    {
        if (usable.w <= 0 || usable.h <= 0) return;
        int top = 0, left = 0, bottom = 0, right = 0;
        for (int tries = 0; tries < 25; ++tries) {
            if (SDL_GetWindowBordersSize(m_window.get(), &top, &left, &bottom, &right) == 0 &&
                (top | left | bottom | right) != 0)
                break;
            SDL_PumpEvents();
            SDL_Delay(10);
        }
        const Rect inner{usable.x + left, usable.y + top, usable.x + usable.w - right,
                         usable.y + usable.h - bottom};
        if (inner.IsEmpty()) return;
        int w = 0, h = 0, x = 0, y = 0;
        SDL_GetWindowSize(m_window.get(), &w, &h);
        SDL_GetWindowPosition(m_window.get(), &x, &y);
        if (Rect{x, y, x + w, y + h}.Intersected(inner) == Rect{x, y, x + w, y + h}) return;
        const Rect place = FitWindowToArea(asked, inner);
        SDL_SetWindowSize(m_window.get(), place.Width(), place.Height());
        SDL_SetWindowPosition(m_window.get(), place.left, place.top);
        // The surface goes with the size; it is made again for the new one now, as at start.
        (void)SDL_GetWindowSurface(m_window.get());
    }

    // The program sets its cursor on every mouse move; the X cursor is made again only
    // when the image really changed.
    void SetCustomCursor(const uint32_t* argb, Size size, Point hot)
    {
        const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
        const bool same = m_customCursor && m_customSize == size && m_customHot == hot &&
                          std::equal(argb, argb + count, m_customImage.begin(),
                                     m_customImage.end());
        if (!same) {
            m_customImage.assign(argb, argb + count);
            SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
                m_customImage.data(), size.width, size.height, 32, size.width * 4,
                SDL_PIXELFORMAT_ARGB8888));
            if (!surface) return;
            CursorPtr cursor(SDL_CreateColorCursor(surface.get(), hot.x, hot.y));
            if (!cursor) return;
            // SDL_FreeCursor of the cursor in use would reset it to the default first.
            SDL_SetCursor(cursor.get());
            m_customCursor = std::move(cursor);
            m_customSize = size;
            m_customHot = hot;
        }
        SDL_SetCursor(m_customCursor.get());
    }

    uint32_t EventTime(uint32_t sdlTimestamp) const
    {
        // SDL stamps events with its own tick count; carry the age over to our clock.
        const uint32_t age = SDL_GetTicks() - sdlTimestamp;
        return GetTickCount() - std::min<uint32_t>(age, 60000);
    }

    Point MouseOnScreen() const
    {
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(m_window.get(), &wx, &wy);
        return {gx - wx, gy - wy};
    }

    // Appends what ev means to the program; true when ev was a Wake().
    bool Translate(const SDL_Event& ev, std::vector<InputEvent>& out)
    {
        if (ev.type == m_wakeEvent) return true;
        InputEvent in;
        in.timeMs = EventTime(ev.common.timestamp);
        switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            in.key = VirtualKey(ev.key.keysym);
            if (in.key == 0) return false;
            const bool down = ev.type == SDL_KEYDOWN;
            in.kind = down ? InputKind::KeyDown : InputKind::KeyUp;
            in.repeat = ev.key.repeat != 0;
            const uint32_t code = static_cast<uint32_t>(ev.key.keysym.scancode);
            if (down) {
                m_keysDown.insert(code);
            } else if (m_keysDown.erase(code) == 0) {
                return false;  // its press went to another window; nobody saw it go down
            } else {
                // SDL lets held keys go itself when the keyboard leaves the window; by the
                // time such a release is read here the window no longer has the keyboard.
                in.letGo = SDL_GetKeyboardFocus() != m_window.get();
            }
            break;
        }
        case SDL_TEXTINPUT:
            in.kind = InputKind::Text;
            in.text = ev.text.text;
            break;
        case SDL_MOUSEMOTION:
            in.kind = InputKind::MouseMove;
            in.pos = {ev.motion.x, ev.motion.y};
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            in.button = ButtonNumber(ev.button.button);
            if (in.button == 0) return false;
            in.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputKind::ButtonDown : InputKind::ButtonUp;
            in.pos = {ev.button.x, ev.button.y};
            break;
        case SDL_MOUSEWHEEL:
            in.kind = InputKind::Wheel;
            in.wheelDelta = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
            if (in.wheelDelta == 0) return false;  // sideways only
            in.pos = {ev.wheel.mouseX, ev.wheel.mouseY};
            break;
        case SDL_DROPBEGIN:
            m_dropFiles.clear();
            m_dropPos = MouseOnScreen();
            return false;
        case SDL_DROPFILE:
            if (m_dropFiles.empty()) m_dropPos = MouseOnScreen();
            if (ev.drop.file) m_dropFiles.emplace_back(ev.drop.file);
            SDL_free(ev.drop.file);
            return false;
        case SDL_DROPTEXT:
            SDL_free(ev.drop.file);
            return false;
        case SDL_DROPCOMPLETE:
            if (m_dropFiles.empty()) return false;
            in.kind = InputKind::DropFiles;
            in.pos = m_dropPos;
            in.files = std::move(m_dropFiles);
            m_dropFiles.clear();
            break;
        case SDL_QUIT:
            in.kind = InputKind::Quit;
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                in.kind = InputKind::Quit;
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                in.kind = InputKind::Resize;
                in.size = {ev.window.data1, ev.window.data2};
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                in.kind = InputKind::Expose;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                ReleaseHeldKeys(in.timeMs, out);
                in.kind = InputKind::FocusLost;
                break;
            default:
                return false;
            }
            break;
        default:
            return false;
        }
        out.push_back(std::move(in));
        return false;
    }

    // Keys still down when the window loses the keyboard would otherwise stay down for
    // the program (an Alt held for a switch to another window, say): let them go.
    void ReleaseHeldKeys(uint32_t timeMs, std::vector<InputEvent>& out)
    {
        const bool numLock = (SDL_GetModState() & KMOD_NUM) != 0;
        for (uint32_t code : m_keysDown) {
            InputEvent up;
            up.kind = InputKind::KeyUp;
            up.letGo = true;
            up.key = VirtualKeyFromScancode(static_cast<SDL_Scancode>(code), numLock);
            if (up.key == 0) continue;
            up.timeMs = timeMs;
            out.push_back(std::move(up));
        }
        m_keysDown.clear();
    }

    uint32_t m_wakeEvent;
    WindowPtr m_window;
    Size m_size;  // of the window when it was made
    CursorPtr m_systemCursors[4];
    CursorPtr m_customCursor;
    std::vector<uint32_t> m_customImage;
    Size m_customSize;
    Point m_customHot;
    std::unordered_set<uint32_t> m_keysDown;  // scancodes reported down and not yet up
    std::vector<std::string> m_dropFiles;
    Point m_dropPos;
    bool m_decorated = false;  // a window manager frames the window
};

}  // namespace

void InstallX11ErrorHandler();  // backend_sdl_x11.cpp

namespace {

void Refuse(std::string* why, const std::string& reason)
{
    if (why != nullptr) *why = reason;
    else std::fprintf(stderr, "SDL: %s\n", reason.c_str());
}

}  // namespace

std::unique_ptr<Backend> CreateSdlBackend(std::string* why)
{
    if (g_sdlBackendLive.exchange(true)) {
        Refuse(why, "another SDL backend is running");
        return nullptr;
    }
    // The ending signals are the program's own (plat/signals.h): SDL would turn them into a
    // quit event that asks the save questions of nobody.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window is the program's decision (save prompts first).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click that brings the keyboard to the window is a click all the same: the window
    // system inside decides what it does (activation, then the press). SDL would drop one
    // that it reads within a few milliseconds of the focus change, as it does when the
    // program was busy while both came (the first click on the title screen at start-up).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Only the kind of display that is named is tried (SDL_VIDEODRIVER still wins): SDL
    // would otherwise go on to the other kinds and to drivers that show nothing, each
    // complaining in its own words on stderr.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool x11Named = x11 != nullptr && x11[0] != 0;
    const bool waylandNamed = wayland != nullptr && wayland[0] != 0;
    if (x11Named != waylandNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11Named ? "x11" : "wayland");
    // SDL's X driver keeps the error handler it finds at start and puts it back just before
    // it closes the display at shut-down, where an error from a request that raced the
    // window's destruction can still arrive: ours must be the one it finds, or Xlib's
    // default handler would end the program then. (Nothing happens without X.)
    InstallX11ErrorHandler();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Refuse(why, SDL_GetError());
        SDL_Quit();
        g_sdlBackendLive = false;
        return nullptr;
    }
    // When no display can be reached SDL falls back to drivers that show nothing; the
    // headless backend is the one for that case.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
        std::strcmp(driver, "evdev") == 0) {
        Refuse(why, std::string("no display (video driver ") + (driver ? driver : "none") + ")");
        SDL_Quit();
        g_sdlBackendLive = false;
        return nullptr;
    }
    // The screen is drawn in software already: on X, copy it straight into the window's
    // shared-memory image instead of going through an OpenGL texture. Other drivers
    // (Wayland) have no such image and need SDL's texture path.
    if (std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        InstallX11ErrorHandler();  // in place of SDL's, which ends in Xlib's default
    }
    const uint32_t wake = SDL_RegisterEvents(1);
    if (wake == static_cast<uint32_t>(-1)) {
        Refuse(why, SDL_GetError());
        SDL_Quit();
        g_sdlBackendLive = false;
        return nullptr;
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return std::make_unique<SdlBackend>(wake);
}

}  // namespace plat

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL loads for input methods and the screen saver, keeps one buffer until
// the process ends on purpose; the leak checker of a sanitizer build would report it at
// exit of every program that used this backend.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
