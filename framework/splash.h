// The title screen, shown at start-up (unless embedded) and as the About box. The still
// form is a picture centred in a modal windoid; the animated form turns a rounded card
// carrying two pictures once about its vertical axis. Both end on a key press or a mouse
// click, which goes no further; mouse moves neither end them nor reach other windows. At
// start-up they also end by themselves once 360 ticks have passed.
//
// Pictures are numbered bitmap images (plat::RegisterBitmapImage): 300 the still picture
// for displays of at most 8 bits (and the card's first face), 304 the still picture for
// deeper displays, 301 the card's second face, 302 and 303 the faces of the variant -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plat/handles.h"

// Modes of both forms.
constexpr int32_t kSplashStartup = 0;  // ends by itself after kSplashTicks, or on input
constexpr int32_t kSplashAbout = 1;    // the animated About box: ends on input only
constexpr int32_t kSplashVariant = -1;  // the still About box, or the animated variant
constexpr uint32_t kSplashTicks = 360;
constexpr int32_t kSplashMemoryNeeded = 486000;  // bytes the animated form asks to be free
constexpr int32_t kSplashWidth = 470;            // the animated form's drawing area
constexpr int32_t kSplashHeight = 240;
constexpr int32_t kSplashAngleStep = 6;          // of 256 per turn, each frame

// The start-up screen: the still form where the platform id is 2, else the animated one.
void ShowSplash();
void ShowSplashBitmap(int32_t mode);
void ShowAnimatedSplash(int32_t mode);
// The About box: while Scroll Lock is on the animated variant first; then the still form
// (platform id 2) or the animated About box.
void ShowAboutBox();

// Registers the program's own pictures (the images built into it) under their numbers.
// The title screens call it once themselves; calling it again puts them back.
void RegisterSplashPictures();

// The pictures built into the program (made by yd_splashgen from content/splash/).
struct SplashImageData {
    int32_t number;
    const uint8_t* bytes;
    size_t size;
};
extern const SplashImageData kSplashImageData[];
extern const int32_t kSplashImageCount;

// Start-up can go on under its title screen: while this is non-zero, the start-up screen's
// still form shows its picture above every other window and ShowSplash returns at once,
// with progress windows held back until it ends; EndStartupSplash then waits out what is
// left of its 360 ticks (a key or click pressed meanwhile ends it at once) and closes it.
// The animated form always waits in ShowSplash: only its loop turns the card.
extern int32_t gSplashDeferredWait;
// True while a start-up screen shown that way waits for EndStartupSplash.
[[nodiscard]] bool StartupSplashPending();
// wait: the rest of the wait, then the screen closes; false: it closes at once (start-up
// ended). Nothing when none is pending.
void EndStartupSplash(bool wait);
// Long work under the start-up screen calls this at its steps: a key or click pressed
// meanwhile (taken from the queue, it goes no further) or the screen's time running out
// closes the screen at once. True while the screen stays up. Looks at the queue at most
// every few milliseconds, so a step costs nothing between looks.
bool PollStartupSplash();

// Tests: called with the title screen's window once it shows and before it waits (input
// posted from here reaches the wait). Null: nothing.
extern void (*gSplashShownHook)(plat::HWND window);
