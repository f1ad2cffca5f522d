// Mouse cursors by kind, with the animated busy cursor.
//
// The busy cursor needs no timer: long work calls SetCursorKind(kCursorBusy) as it goes
// (stream transfers do, through NoteStreamTransfer). The first busy call
// arms the animation; frames show only after 30 ticks of continued busy calls (about
// half a second) and then change at most every 7 ticks. Any other kind re-arms the delay.
// A busy call that does not change the frame costs a compare and a clock read.
#pragma once

#include <cstdint>

#include "plat/handles.h"
#include "plat/window.h"

constexpr int32_t kCursorArrow = 0;
constexpr int32_t kCursorIBeam = 1;
constexpr int32_t kCursorCross = 2;
constexpr int32_t kCursorBusy = 128;
constexpr int32_t kBusyFrameCount = 7;  // cursor resources 128 to 134
constexpr int32_t kToolCursorFirst = 10000;
constexpr int32_t kToolCursorLast = 10016;
constexpr int32_t kCursorNoDrop = 10015;
// Ticks of busy calls before the first frame shows, and the least ticks between frames
// (a new frame when more than kBusyFrameTicks have passed).
constexpr uint32_t kBusyDelayTicks = 30;
constexpr uint32_t kBusyFrameTicks = 6;

void SetCursorKind(int32_t kind);
// SetCursorKind(kCursorBusy) for tight loops that run per polygon or per object: while
// the busy cursor is on, only every kBusyCallStride-th call reads the clock; a call while
// another kind shows turns the busy cursor on at once.
constexpr int32_t kBusyCallStride = 64;
void NoteBusy();
// The kind last given (tests).
[[nodiscard]] int32_t GetCursorKind();
// The busy frame shown last (0..6), -1 when none has shown since start-up (tests).
[[nodiscard]] int32_t GetBusyFrameShown();
// The cursor handle a kind shows (busy: the current frame's); null before LoadAppCursors
// for the program's own cursors.
[[nodiscard]] plat::HCURSOR CursorForKind(int32_t kind);

// Called once per stream transfer (V_Stream::ReadWrite, V_FileStream::ReadWrite) with the
// bytes moved, so that the busy cursor animates during long reads and writes while
// transfers are armed (the drawing layer arms them from InitGraphics to
// ShutdownGraphics). Reading a garden makes millions of small transfers, so the clock is
// read only once per kBusyTransferBytes moved; the first transfer while another kind
// shows turns the busy cursor on at once.
constexpr uint32_t kBusyTransferBytes = 4096;
void NoteStreamTransfer(int32_t bytes);
extern bool gStreamTransfersArmed;  // what ArmTransferBusyCursor sets
void ArmTransferBusyCursor(bool armed);
[[nodiscard]] bool IsTransferBusyCursorArmed();

void LoadAppCursors(plat::HINSTANCE instance);
void DestroyAppCursors();
