// Work that must wait until the event asking for it has returned. An editor taking over a
// window, or giving it back, removes and destroys the window's panes, and the pane whose
// press, release or command asked for it is among them: done inside that event, the
// event's own code would go on running on a freed pane. Such work is queued here and a
// message posted to a window; the loop takes the message once the asking event is over
// (posted messages come before input, so it runs before the next press or key), and the
// window's procedure runs the queue.
//
// The queue holds (run, context) pairs, each context at most once. Whoever queues a
// context that can go away first cancels it in its Destroy (our weak pointer).
#pragma once

#include <cstdint>

#include "plat/handles.h"
#include "plat/message.h"

// The message that runs the queue, posted to a document frame's window, whose procedure
// takes it. Twin of kPaneTickMessage (WM_USER + 42) and kPaneStartOleDragMessage
// (WM_USER + 43): the private messages count on from there.
constexpr uint32_t kAfterEventMessage = plat::WM_USER + 44;

using AfterEventRun = void (*)(void* context);

// Queues run(context) and posts kAfterEventMessage to `target`. A context already waiting
// keeps its place (and its run) and nothing more is posted. Answers 1 when the work waits,
// 0 when nothing could be posted (no live window): then nothing is queued, and the caller
// decides whether to run it at once.
int32_t PostAfterEvent(AfterEventRun run, void* context, plat::HWND target);
// Takes the context's work out of the queue; nothing when none waits.
void CancelAfterEvent(void* context);
// 1 while the context's work waits.
[[nodiscard]] int32_t IsAfterEventWaiting(void* context);
// Runs the work that waited when it was called, in the order it was queued; work queued
// meanwhile waits for its own message. What kAfterEventMessage does.
void RunAfterEventWork();
