// The PICS and QuickTime movie writers. This platform has neither format's writer: a PICS
// export renders every frame into a picture port and writes nothing, and a QuickTime
// export fails at its start with "Application Error". Both keep their place in the movie
// export so that the formats' settings and menus stay as they are.
#pragma once

#include <cstdint>

#include "document/walk_window.h"
#include "framework/v_file_stream.h"
#include "plat/geometry.h"

class V_BitmapPort;

// The platform's picture and movie back ends.
// 0 when the port holds a drawn picture (its bitmap, or the offscreen its drawing made),
// else -1; writes nothing.
[[nodiscard]] int32_t WritePicsPicture(V_BitmapPort* port, V_Stream* stream, int32_t offset);
// Begin, add a frame and end: -1, there is no movie back end.
[[nodiscard]] int32_t BeginQuickTimeMovie(V_Stream* file, const plat::Rect& bounds, int32_t depth, int32_t quality);
[[nodiscard]] int32_t AddQuickTimeFrame(V_Stream* file);
[[nodiscard]] int32_t EndQuickTimeMovie(V_Stream* file, int32_t status);

class V_PicsWriter : public V_MovieWriter {
public:
    int32_t Init(V_PrefTransfer* options, V_Stream* file) override;
    void Destroy() override;
    // Makes the picture port of the bounds and depth (drawing into an offscreen).
    int32_t Begin(const plat::Rect& rect, int32_t depth, int32_t frames) override;
    // Every viewpoint's frame drawn into the picture port and handed to WriteFrame.
    int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer) override;
    // The picture writer's answer for the port becomes the status.
    int32_t WriteFrame(V_Port* port) override;
    // Destroys the port; the status.
    int32_t End() override;

    [[nodiscard]] int32_t FramesWritten() const { return frameIndex; }

protected:
    ~V_PicsWriter() override = default;

private:
    V_Stream* stream = nullptr;
    plat::Rect bounds{};
    int32_t frameCount = 0;
    int32_t depth = 0;
    // (status: the base's)
    V_BitmapPort* port = nullptr;  // owned from Begin to End
    int32_t byteOffset = 0;
    int32_t frameIndex = 0;
};

// The QuickTime file object: a file stream with the port movie frames are drawn into.
// Created by the export command with the filter "QuickTime (*.MOV)|*.MOV|" and the title
// "Save QuickTime As".
class V_QuickTimeFile : public V_FileStream {
public:
    // -1: this platform cannot open a movie file.
    [[nodiscard]] int32_t OpenQuickTimeFile() { return -1; }
    int32_t CloseQuickTimeFile() { return 0; }

    V_Port* framePort = nullptr;
};
inline constexpr const char* kQuickTimeFilter = "QuickTime (*.MOV)|*.MOV|";
inline constexpr const char* kQuickTimeSaveTitle = "Save QuickTime As";

class V_QuickTimeWriter : public V_MovieWriter {
public:
    int32_t Init(V_PrefTransfer* options, V_Stream* file) override;
    void Destroy() override;
    // Asks the back end for a movie; its refusal shows "Application Error" once.
    int32_t Begin(const plat::Rect& rect, int32_t depth, int32_t frames) override;
    int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer) override;
    int32_t WriteFrame(V_Port* port) override;
    int32_t End() override;

protected:
    ~V_QuickTimeWriter() override = default;

private:
    V_Stream* file = nullptr;
    plat::Rect bounds{};
    int32_t frameCount = 0;
    int32_t depth = 0;
};

// gMakePicsWriterHook and gMakeQuickTimeWriterHook.
[[nodiscard]] V_MovieWriter* MakePicsWriter();
[[nodiscard]] V_MovieWriter* MakeQuickTimeWriter();
