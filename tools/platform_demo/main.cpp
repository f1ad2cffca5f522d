// A small program on the platform layer alone: one frame window with a caption and a
// solid client colour, run by the message loop until the window is closed. It shows the
// layer working on a real display and is what the Xvfb screenshot test photographs.
//
// On start it prints one line for the test: the frame's window rectangle, the frame and
// caption sizes from the metrics table, and the client colour, so the test can work out
// where each part must be on the screen.
#include "plat/gdi.h"
#include "plat/message.h"
#include "plat/metrics.h"
#include "plat/window.h"

#include <cstdio>

namespace {

constexpr plat::COLORREF kClientColour = plat::RGB(0x2E, 0x8B, 0x57);
constexpr const char* kClassName = "YardowriDemoFrame";

plat::LRESULT DemoProc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam,
                                plat::LPARAM lParam)
{
    switch (message) {
    case plat::WM_PAINT: {
        plat::PAINTSTRUCT ps;
        plat::HDC dc = plat::BeginPaint(hwnd, &ps);
        if (dc) {
            plat::HBRUSH brush = plat::CreateSolidBrush(kClientColour);
            plat::FillRect(dc, &ps.rcPaint, brush);
            plat::DeleteObject(brush);
        }
        plat::EndPaint(hwnd, &ps);
        return 0;
    }
    case plat::WM_ERASEBKGND:
        return 1;  // WM_PAINT fills everything
    case plat::WM_DESTROY:
        plat::PostQuitMessage(0);
        return 0;
    default:
        return plat::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int main()
{
    if (!plat::Startup()) {
        std::fprintf(stderr, "platform_demo: no backend could start\n");
        return 1;
    }
    plat::WNDCLASS wc;
    wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
    wc.lpfnWndProc = DemoProc;
    wc.lpszClassName = kClassName;
    if (plat::RegisterClass(&wc) == 0) {
        std::fprintf(stderr, "platform_demo: cannot register the window class\n");
        plat::Shutdown();
        return 1;
    }
    plat::HWND frame = plat::CreateWindowEx(0, kClassName, "Yardowri demo",
                                            plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 100,
                                            80, 640, 400, nullptr, nullptr, nullptr, nullptr);
    if (!frame) {
        std::fprintf(stderr, "platform_demo: cannot create the frame window\n");
        plat::Shutdown();
        return 1;
    }
    plat::Rect r;
    plat::GetWindowRect(frame, &r);
    std::printf("backend %s window %d %d %d %d frame %d %d caption %d client %06X\n",
                plat::GetBackendName(), r.left, r.top, r.right, r.bottom,
                plat::GetSystemMetrics(plat::SM_CXFRAME), plat::GetSystemMetrics(plat::SM_CYFRAME),
                plat::GetSystemMetrics(plat::SM_CYCAPTION),
                (plat::GetRValue(kClientColour) << 16) | (plat::GetGValue(kClientColour) << 8) |
                    plat::GetBValue(kClientColour));
    std::fflush(stdout);

    plat::MSG msg;
    int32_t got = 0;
    while ((got = plat::GetMessage(&msg, nullptr, 0, 0)) > 0) {
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
    plat::Shutdown();
    if (got < 0) return 1;
    return static_cast<int>(msg.wParam);
}
