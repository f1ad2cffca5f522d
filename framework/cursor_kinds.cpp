// Cursors by kind and the busy animation.
#include "framework/cursor_kinds.h"

#include "plat/clock.h"
#include "plat/cursor.h"

namespace {

struct CursorState {
    int32_t kind = -1;           // the kind last given
    int32_t frame = 0;           // next busy frame; kept across animations
    int32_t frameShown = -1;     // busy frame shown last
    uint32_t lastFrameTick = 0;  // when the last frame showed (or the animation armed)
    uint32_t startTick = 0;      // frames show once this has passed
    int32_t busyCalls = 0;       // NoteBusy calls since the last one passed on
    uint32_t transferBytes = 0;  // bytes moved by stream transfers since the last clock read
    plat::HCURSOR shown = nullptr;
    plat::HCURSOR busy[kBusyFrameCount] = {};
    plat::HCURSOR tools[kToolCursorLast - kToolCursorFirst + 1] = {};
    plat::HCURSOR arrow = nullptr;
    plat::HCURSOR iBeam = nullptr;
    plat::HCURSOR cross = nullptr;
};

CursorState c;

void ShowCursorHandle(plat::HCURSOR cursor)
{
    c.shown = cursor;
    plat::SetCursor(cursor);
}

}  // namespace

bool gStreamTransfersArmed = false;

void NoteStreamTransfer(int32_t bytes)
{
    if (!gStreamTransfersArmed)
        return;
    if (c.kind == kCursorBusy) {
        c.transferBytes += bytes > 0 ? static_cast<uint32_t>(bytes) : 0u;
        if (c.transferBytes < kBusyTransferBytes)
            return;
    }
    c.transferBytes = 0;
    SetCursorKind(kCursorBusy);
}

void ArmTransferBusyCursor(bool armed) { gStreamTransfersArmed = armed; }
bool IsTransferBusyCursorArmed() { return gStreamTransfersArmed; }

void SetCursorKind(int32_t kind)
{
    if (kind == kCursorBusy) {
        const uint32_t now = plat::GetAppTicks();
        if (c.kind != kCursorBusy) {
            c.kind = kCursorBusy;
            c.lastFrameTick = now;
            c.startTick = now + kBusyDelayTicks;
        }
        // Differences, not plain compares, so that the tick count may wrap.
        if (static_cast<int32_t>(now - c.startTick) > 0 && now - c.lastFrameTick > kBusyFrameTicks) {
            ShowCursorHandle(c.busy[c.frame]);
            c.frameShown = c.frame;
            c.frame = (c.frame + 1) % kBusyFrameCount;
            c.lastFrameTick = now;
        }
        return;
    }
    ShowCursorHandle(CursorForKind(kind));
    c.kind = kind;
}

void NoteBusy()
{
    if (c.kind == kCursorBusy && ++c.busyCalls < kBusyCallStride)
        return;
    c.busyCalls = 0;
    SetCursorKind(kCursorBusy);
}

int32_t GetCursorKind() { return c.kind; }
int32_t GetBusyFrameShown() { return c.frameShown; }

plat::HCURSOR CursorForKind(int32_t kind)
{
    switch (kind) {
    case kCursorIBeam: return c.iBeam;
    case kCursorCross: return c.cross;
    case kCursorBusy: return c.busy[c.frameShown < 0 ? 0 : c.frameShown];
    }
    if (kind >= kToolCursorFirst && kind <= kToolCursorLast) return c.tools[kind - kToolCursorFirst];
    return c.arrow;
}

void LoadAppCursors(plat::HINSTANCE instance)
{
    for (int32_t i = 0; i < kBusyFrameCount; ++i)
        c.busy[i] = plat::LoadCursor(instance, kCursorBusy + i);
    for (int32_t id = kToolCursorFirst; id <= kToolCursorLast; ++id)
        c.tools[id - kToolCursorFirst] = plat::LoadCursor(instance, id);
    c.arrow = plat::LoadCursor(nullptr, plat::IDC_ARROW);
    c.iBeam = plat::LoadCursor(nullptr, plat::IDC_IBEAM);
    c.cross = plat::LoadCursor(nullptr, plat::IDC_CROSS);
}

void DestroyAppCursors()
{
    for (plat::HCURSOR cursor : c.busy)
        if (cursor) plat::DestroyCursor(cursor);
    for (plat::HCURSOR cursor : c.tools)
        if (cursor) plat::DestroyCursor(cursor);
    const int32_t frame = c.frame;
    c = CursorState{};
    c.frame = frame;
}
