// PICS and QuickTime: the frame loop both share, over back ends that write nothing.
#include "files/movie_stubs.h"

#include <cstdio>

#include "framework/app_init.h"
#include "framework/bitmap_port.h"
#include "framework/offscreen.h"
#include "framework/progress.h"
#include "framework/v_pane.h"
#include "views/scene_observer.h"

namespace {

void ShowFramesRemaining(int32_t n)
{
    // The label takes 18 characters and an int32_t at most 11 with its sign, so 64 bytes hold the
    // text and its terminating zero.
    char text[64];
    std::snprintf(text, sizeof text, "Frames Remaining: %ld", static_cast<long>(n));
    SetProgressSubText(text);
}

}  // namespace

// ---- Back ends ---------------------------------------------------------------------------------

int32_t WritePicsPicture(V_BitmapPort* port, V_Stream*, int32_t)
{
    if (port == nullptr)
        return -1;
    // A zero from CheckBitmap settles the answer; the offscreen is looked at only when the port's
    // own bitmap does not pass.
    if (port->CheckBitmap() == 0)
        return 0;
    // A port that draws into an offscreen keeps its last picture there.
    const V_Offscreen* picture = port->GetPicture();
    return port->DrawingMode() != 0 && picture != nullptr && picture->GetBitmap() != nullptr ? 0 : -1;
}

int32_t BeginQuickTimeMovie(V_Stream*, const plat::Rect&, int32_t, int32_t) { return -1; }

int32_t AddQuickTimeFrame(V_Stream*) { return -1; }

int32_t EndQuickTimeMovie(V_Stream*, int32_t) { return -1; }

// ---- PICS --------------------------------------------------------------------------------------

int32_t V_PicsWriter::Init(V_PrefTransfer*, V_Stream* file)
{
    if (status != 0)
        return status;
    stream = file;
    return 0;
}

void V_PicsWriter::Destroy()
{
    // The port is still here when the export stopped before End. Clearing the pointer keeps a
    // second call from destroying it twice.
    if (port != nullptr)
        port->Destroy();
    port = nullptr;
    V_MovieWriter::Destroy();
}

int32_t V_PicsWriter::Begin(const plat::Rect& rect, int32_t newDepth, int32_t frames)
{
    // A failure recorded by Init or an earlier step stops this one too: the first bad status is
    // handed back and no port is made.
    if (status != 0)
        return status;
    bounds = rect;
    depth = newDepth;
    frameCount = frames;
    port = NewObject<V_BitmapPort>();
    if (port == nullptr)
        return Fail(-1);
    (void)port->Init(1);
    port->SetPortRect(rect);
    port->SetDepth(newDepth);
    return 0;
}

int32_t V_PicsWriter::WriteFrames(V_Pane* pane, V_SceneObserver* observer)
{
    if (status != 0)
        return status;
    if (pane == nullptr || observer == nullptr || port == nullptr)
        return Fail(-1);
    // The first failure ends the loop, whether it came from drawing, writing or the progress step.
    // With three frames the text counts 3, 2, 1, and the call after the loop shows 0 even when the
    // loop stopped early.
    for (int32_t i = 0; i < frameCount && status == 0; ++i) {
        ShowFramesRemaining(frameCount - i);
        (void)observer->GoToViewpoint(i);
        (void)Fail(pane->DrawInto(port));
        if (status == 0)
            (void)Fail(WriteFrame(port));
        SetProgressPosition(i);
        if (status == 0)
            (void)Fail(StepProgress(0));
    }
    ShowFramesRemaining(0);
    (void)StepProgress(0);
    return status;
}

// The argument is ignored: the frame is already in the writer's own port, which WriteFrames drew
// into. The frame count grows only after the back end has answered 0.
int32_t V_PicsWriter::WriteFrame(V_Port*)
{
    if (status != 0)
        return status;
    const int32_t result = WritePicsPicture(port, stream, 128 + byteOffset);
    if (result != 0)
        return Fail(result);
    ++frameIndex;
    return 0;
}

int32_t V_PicsWriter::End()
{
    // The port goes even after a failure, so this step has no status check in front of it; the
    // caller still gets the earlier status back.
    if (port != nullptr)
        port->Destroy();
    port = nullptr;
    return status;
}

// ---- QuickTime ---------------------------------------------------------------------------------

int32_t V_QuickTimeWriter::Init(V_PrefTransfer*, V_Stream* newFile)
{
    if (status != 0)
        return status;
    file = newFile;
    return 0;
}

void V_QuickTimeWriter::Destroy()
{
    file = nullptr;
    V_MovieWriter::Destroy();
}

int32_t V_QuickTimeWriter::Begin(const plat::Rect& rect, int32_t newDepth, int32_t frames)
{
    if (status != 0)
        return status;
    bounds = rect;
    depth = newDepth;
    frameCount = frames;
    // The back end answers -1, so the error is shown here and the status is set; WriteFrames and
    // End then return at their first check.
    const int32_t result = BeginQuickTimeMovie(file, rect, newDepth, 10);
    if (result != 0) {
        ShowApplicationError();
        return Fail(result);
    }
    return 0;
}

int32_t V_QuickTimeWriter::WriteFrames(V_Pane* pane, V_SceneObserver* observer)
{
    if (status != 0)
        return status;
    // Init accepts any stream, but the port to draw into belongs to V_QuickTimeFile. Another kind
    // of stream, or a file without a frame port, fails before the first frame.
    auto* movie = dynamic_cast<V_QuickTimeFile*>(file);
    if (pane == nullptr || observer == nullptr || movie == nullptr || movie->framePort == nullptr)
        return Fail(-1);
    for (int32_t i = 0; i < frameCount && status == 0; ++i) {
        ShowFramesRemaining(frameCount - i);
        (void)observer->GoToViewpoint(i);
        (void)Fail(pane->DrawInto(movie->framePort));
        if (status == 0)
            (void)Fail(WriteFrame(nullptr));
        SetProgressPosition(i);
        if (status == 0)
            (void)Fail(StepProgress(0));
    }
    ShowFramesRemaining(0);
    (void)StepProgress(0);
    return status;
}

// WriteFrames passes null here because the picture is already in the file's frame port; the back
// end is given only the file.
int32_t V_QuickTimeWriter::WriteFrame(V_Port*)
{
    if (status != 0)
        return status;
    return Fail(AddQuickTimeFrame(file));
}

int32_t V_QuickTimeWriter::End()
{
    // Past this check the status handed to the back end is 0.
    if (status != 0)
        return status;
    return Fail(EndQuickTimeMovie(file, status));
}

// ---- Makers ------------------------------------------------------------------------------------

V_MovieWriter* MakePicsWriter() { return NewObject<V_PicsWriter>(); }

V_MovieWriter* MakeQuickTimeWriter() { return NewObject<V_QuickTimeWriter>(); }
