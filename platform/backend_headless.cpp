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

class HeadlessBackend final : public Backend {
public:
    bool Start(Size) override { return true; }
    void Present(const Framebuffer&, const Rect&) override { ++g_presents; }

    void WaitEvents(int32_t timeoutMs, std::vector<InputEvent>& out) override
    {
        if (!out.empty() || timeoutMs == 0) return;
        std::unique_lock lock(m_mutex);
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
}  // namespace test

std::unique_ptr<Backend> CreateHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace plat
