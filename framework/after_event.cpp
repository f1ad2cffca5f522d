// The queue of work run after the asking event has returned (after_event.h).
#include "framework/after_event.h"

#include <algorithm>
#include <deque>

#include "plat/window.h"

namespace {

struct AfterEventWork {
    AfterEventRun run;
    void* context;
    uint64_t serial;
};

std::deque<AfterEventWork> gAfterEventQueue;
uint64_t gAfterEventSerial = 0;

}  // namespace

int32_t PostAfterEvent(AfterEventRun run, void* context, plat::HWND target)
{
    if (run == nullptr)
        return 0;
    if (IsAfterEventWaiting(context) != 0)
        return 1;
    if (target == nullptr || !plat::PostMessage(target, kAfterEventMessage, 0, 0))
        return 0;
    gAfterEventQueue.push_back(AfterEventWork{run, context, ++gAfterEventSerial});
    return 1;
}

void CancelAfterEvent(void* context)
{
    gAfterEventQueue.erase(std::remove_if(gAfterEventQueue.begin(), gAfterEventQueue.end(),
                                          [context](const AfterEventWork& w) { return w.context == context; }),
                           gAfterEventQueue.end());
}

int32_t IsAfterEventWaiting(void* context)
{
    return std::any_of(gAfterEventQueue.begin(), gAfterEventQueue.end(),
                       [context](const AfterEventWork& w) { return w.context == context; })
               ? 1
               : 0;
}

void RunAfterEventWork()
{
    // Taken one at a time from the front: a run may cancel work behind it (its context
    // going), and what a run queues goes to the back with a message of its own.
    const uint64_t last = gAfterEventSerial;
    while (!gAfterEventQueue.empty() && gAfterEventQueue.front().serial <= last) {
        const AfterEventWork work = gAfterEventQueue.front();
        gAfterEventQueue.pop_front();
        work.run(work.context);
    }
}
