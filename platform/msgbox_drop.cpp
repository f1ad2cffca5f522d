// Shell services beside the message box: files dropped on a window that accepts them.
#include "plat/input.h"
#include "plat/message.h"
#include "plat/window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// Carries dropped files to a window and keeps the record behind the handle until the receiver is
// done with it. QueueFileDrop puts a record in a shared list and posts its address as the handle
// in WM_DROPFILES. The two query functions look that address up in the list before they read
// through it, and DragFinish takes the record out, which frees it. After DragFinish the same
// handle answers 0 or false.
struct DropRec {
    std::vector<std::string> files;
    Point client{};
};

namespace {

// Drops waiting for their DragFinish; what is left at exit dies with the process.
std::vector<std::unique_ptr<DropRec>>& LiveDrops()
{
    static std::vector<std::unique_ptr<DropRec>> drops;
    return drops;
}

bool IsLiveDrop(HDROP drop)
{
    const auto& drops = LiveDrops();
    return std::any_of(drops.begin(), drops.end(), [&](const auto& d) { return d.get() == drop; });
}

}  // namespace

void QueueFileDrop(Point screen, const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    HWND target = WindowFromPoint(screen);
    // Climbs out of child windows until one accepts files; a window without WS_CHILD ends the
    // search, so an owner is not asked.
    while (target != nullptr && (GetWindowLongPtr(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0)
        target = (GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD) != 0 ? GetParent(target) : nullptr;
    if (target == nullptr)
        return;
    auto drop = std::make_unique<DropRec>();
    drop->files = files;
    drop->client = screen;
    ScreenToClient(target, &drop->client);
    HDROP handle = drop.get();
    LiveDrops().push_back(std::move(drop));
    // With no message queued, no receiver would ever call DragFinish, so the record is released
    // here.
    if (!PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0))
        DragFinish(handle);
}

uint32_t DragQueryFile(HDROP drop, uint32_t index, char* buffer, uint32_t size)
{
    if (!IsLiveDrop(drop))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<uint32_t>(drop->files.size());
    if (index >= drop->files.size())
        return 0;
    // The result is the full length even when the copy is cut: a path of 10 characters with size 4
    // copies 3 and a terminator, and returns 10.
    const std::string& path = drop->files[index];
    if (buffer != nullptr && size > 0) {
        const size_t n = std::min<size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(path.size());
}

bool DragQueryPoint(HDROP drop, Point* client)
{
    if (!IsLiveDrop(drop) || client == nullptr)
        return false;
    *client = drop->client;
    return true;
}

void DragFinish(HDROP drop)
{
    auto& drops = LiveDrops();
    std::erase_if(drops, [&](const auto& d) { return d.get() == drop; });
}

}  // namespace plat
