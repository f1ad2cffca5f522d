// The seam between the platform core and what shows the screen and delivers input.
// Two backends implement it: headless (tests and CI) and SDL2 (a real window).
// The core owns all window state and pixels; a backend only presents the virtual screen
// and turns device events into the small InputEvent records below. The core translates
// those into the program's messages (plat/message.h), in one place.
#pragma once

#include "plat/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The virtual screen: 32-bit pixels, little-endian B, G, R, X words (red in bits 16-23).
struct Framebuffer {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitchBytes = 0;  // bytes from one row to the next (rows top-down)
};

enum class InputKind : uint8_t {
    KeyDown,      // key = program virtual-key code; repeat set for auto-repeat
    KeyUp,
    Text,         // text = UTF-8 characters typed (after the keyboard layout)
    MouseMove,    // pos in screen coordinates
    ButtonDown,   // button 1 left, 2 right, 3 middle
    ButtonUp,
    Wheel,        // wheelDelta in notches, positive away from the user
    Quit,         // the user closed the real window: treat as a system shutdown request
    DropFiles,    // files dropped at pos
    Resize,       // the real window's client area is now size
    Expose,       // the real window needs the whole screen presented again
    FocusLost,    // the keyboard went to another program (after the releases of the keys held)
};

struct InputEvent {
    InputKind kind = InputKind::MouseMove;
    Point pos{};
    int32_t button = 0;
    int32_t key = 0;
    bool repeat = false;
    // KeyUp only: the key was let go because the keyboard went to another program, not
    // released by the user (an Alt held for a switch away must not open the menus).
    bool letGo = false;
    int32_t wheelDelta = 0;
    Size size{};
    std::string text;
    std::vector<std::string> files;
    uint32_t timeMs = 0;  // clock of plat/clock.h when the event happened
};

enum class CursorShape : uint8_t { Arrow, IBeam, Cross, Wait, Custom };

class Backend {
public:
    virtual ~Backend() = default;
    // Makes the screen of the given size, or smaller where the display has less room;
    // false when the backend cannot start.
    virtual bool Start(Size screenSize) = 0;
    // The size the screen got from Start; empty when it is the size asked for.
    [[nodiscard]] virtual Size StartedSize() const { return {}; }
    // Shows the dirty part of the screen. Called by the core when the queue goes idle.
    virtual void Present(const Framebuffer& screen, const Rect& dirty) = 0;
    // Waits up to timeoutMs (-1: forever) for device events and appends them to out.
    // Returns without waiting when events are already pending. Must sleep, not spin.
    virtual void WaitEvents(int32_t timeoutMs, std::vector<InputEvent>& out) = 0;
    // Wakes a WaitEvents that is sleeping (from the same thread this is a no-op).
    virtual void Wake() {}
    // Custom cursor: 32-bit ARGB image of size, hot spot hot. Shape Custom uses it.
    virtual void SetCursor(CursorShape shape, const uint32_t* argb = nullptr, Size size = {},
                           Point hot = {}) = 0;
    virtual void SetClipboardText(const std::string& utf8) = 0;
    virtual std::string ClipboardText() = 0;
    // A picture for the desktop clipboard as PNG bytes; false when the desktop did not take it.
    virtual bool SetClipboardPng(const std::vector<uint8_t>& png) { (void)png; return false; }
    [[nodiscard]] virtual std::vector<uint8_t> ClipboardPng() const { return {}; }
    // The system's alert sound (MessageBeep): the X bell on a real display; the headless
    // backend counts it, so tests can hear every refusal.
    virtual void Beep() {}
    // The real window's title (UTF-8) and icon (32-bit ARGB, rows top-down); the core
    // names the window after the program's main window whenever that one's title changes.
    virtual void SetTitle(const std::string& utf8) { (void)utf8; }
    virtual void SetIcon(const uint32_t* argb, Size size) { (void)argb, (void)size; }
    // Whether the desktop's window manager frames the real window with a title bar of its
    // own (with minimise, maximise and close); known once Start has run.
    [[nodiscard]] virtual bool Decorated() const { return false; }
    [[nodiscard]] virtual const char* Name() const = 0;
};

// The real window's title before the program shows a main window, and when it has none.
inline constexpr const char* kHostWindowTitle = "Yardowri";

namespace test {
// The title the core last gave the real window (kHostWindowTitle at start).
std::string HostWindowTitle();
// Lets the next headless start say why again: the note comes once per process, and a test
// that forks children to watch it must not inherit its own process's earlier note.
void ForgetHeadlessNote();
// Beeps the headless backends have sounded in this process, and back to 0.
uint32_t BeepCount();
void ResetBeepCount();
// Times the headless backends have brought the display up to date in this process.
uint32_t PresentCount();
// Called each time a headless backend brings the display up to date (null: nobody), so
// that a test can make time pass where the real display takes it.
void SetPresentObserver(void (*observer)());
}  // namespace test

// Chooses the backend: headless when YD_BACKEND=headless or when no display is set
// (DISPLAY, WAYLAND_DISPLAY), saying so on stderr the first time; SDL otherwise. Null,
// with one line on stderr, for an unknown YD_BACKEND value, for YD_BACKEND=sdl without a
// display, and for a display that cannot be opened.
std::unique_ptr<Backend> CreateBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();
// Null when SDL cannot be used; the reason goes to `why` when given, else to stderr.
std::unique_ptr<Backend> CreateSdlBackend(std::string* why = nullptr);

// Hands a PNG to `xclip -selection clipboard -t image/png` (run directly, no shell); true
// when xclip took it and ended with status 0. False without xclip on PATH.
bool SendPngToXclip(const std::vector<uint8_t>& png);

// The place of a window of the size asked for in a display's usable area (the display
// less its panels): no larger than the area and centred in it.
Rect FitWindowToArea(Size asked, const Rect& usable);

}  // namespace plat
