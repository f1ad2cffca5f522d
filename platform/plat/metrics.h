// The one table of system metrics. The window manager lays out and draws every
// non-client element from these numbers, so the program's own arithmetic with them (client
// rectangle = window rectangle less frame, caption and menu bar) matches the screen.
#pragma once

#include <cstdint>

namespace plat {

enum : int32_t {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXHTHUMB = 10,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_MOUSEPRESENT = 19,
    SM_CYVSCROLL = 20,
    SM_CXHSCROLL = 21,
    SM_SWAPBUTTON = 23,
    SM_CXMIN = 28,
    SM_CYMIN = 29,
    SM_CXSIZE = 30,
    SM_CYSIZE = 31,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXMINTRACK = 34,
    SM_CYMINTRACK = 35,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
    SM_CXICONSPACING = 38,
    SM_CYICONSPACING = 39,
    SM_CXMINIMIZED = 57,
    SM_CYMINIMIZED = 58,
    SM_CXMAXTRACK = 59,
    SM_CYMAXTRACK = 60,
    SM_CXMAXIMIZED = 61,
    SM_CYMAXIMIZED = 62,
    SM_CMONITORS = 80,
};

// The fixed sizes, in pixels. A dialog frame is a border plus 3 pixels, which is what
// the program's window bounds arithmetic assumes for dialog-like windows.
namespace metrics {
constexpr int32_t kBorder = 1;       // SM_CXBORDER, SM_CYBORDER
constexpr int32_t kDlgFrame = 4;     // SM_CXDLGFRAME, SM_CYDLGFRAME
constexpr int32_t kFrame = 4;        // SM_CXFRAME, SM_CYFRAME (sizable)
constexpr int32_t kCaption = 20;     // SM_CYCAPTION: caption bar below the frame
constexpr int32_t kCaptionButton = 16;  // SM_CXSIZE, SM_CYSIZE: close, minimise, maximise
constexpr int32_t kMenu = 20;        // SM_CYMENU: one menu bar row
constexpr int32_t kScrollBar = 16;   // SM_CXVSCROLL, SM_CYHSCROLL, arrows and thumbs
constexpr int32_t kDoubleClick = 4;  // SM_CXDOUBLECLK, SM_CYDOUBLECLK: box around a click
constexpr int32_t kIcon = 32;
constexpr int32_t kCursor = 32;
constexpr int32_t kMinimizedWidth = 160;  // SM_CXMINIMIZED
constexpr int32_t kMinTrack = 112;        // SM_CXMINTRACK
}  // namespace metrics

int32_t GetSystemMetrics(int32_t index);

}  // namespace plat
