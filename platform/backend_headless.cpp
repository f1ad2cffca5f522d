// The headless backend: no window, no devices. Tests feed input through
// plat::test::PostInput; the screen stays in memory and can be saved as a PNG.
#include "plat/backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {

std::atomic<uint32_t> g_beeps{0};
std::atomic<uint32_t> g_presents{0};
void (*g_presentObserver)() = nullptr;

class HeadlessBackend final : public Backend {
public:
    bool Start(Size) override { return true; }
    void Present(const Framebuffer&, const Rect&) override
    {
        ++g_presents;
        if (g_presentObserver != nullptr) g_presentObserver();
    }

    void WaitEvents(int32_t timeoutMs, std::vector<InputEvent>& out) override
    {
        std::unique_lock lock(m_mutex);
        // A look that does not wait takes the wake-up that came before it, as the SDL
        // backend's poll takes its wake-up event: a later wait then sleeps until the next
        // Wake, so a loop that would sleep through something due is caught here too.
        if (!out.empty() || timeoutMs == 0) {
            m_woken = false;
            return;
        }
        // Sleeps until woken (a post or quit from another thread) or the timeout.
        if (timeoutMs < 0) m_wake.wait(lock, [this] { return m_woken; });
        else m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_woken; });
        m_woken = false;
    }

    void Wake() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_wake.notify_all();
    }

    void SetCursor(CursorShape, const uint32_t*, Size, Point) override {}
    void SetClipboardText(const std::string& utf8) override { m_clipboard = utf8; }
    std::string ClipboardText() override { return m_clipboard; }
    bool SetClipboardPng(const std::vector<uint8_t>& png) override
    {
        m_clipboardPng = png;
        return true;
    }
    [[nodiscard]] std::vector<uint8_t> ClipboardPng() const override { return m_clipboardPng; }
    void Beep() override { ++g_beeps; }
    [[nodiscard]] const char* Name() const override { return "headless"; }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    std::string m_clipboard;
    std::vector<uint8_t> m_clipboardPng;
};

}  // namespace

namespace test {
uint32_t BeepCount() { return g_beeps.load(); }
void ResetBeepCount() { g_beeps = 0; }
uint32_t PresentCount() { return g_presents.load(); }
void SetPresentObserver(void (*observer)()) { g_presentObserver = observer; }
}  // namespace test

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace plat
