// A design in a document frame on the headless screen, held as the program holds one: the
// frame passes its windows' events to the design, so the design's views open, activate and
// close through the same calls they get from the user.
#pragma once

#include <gtest/gtest.h>

#include "editors/design_document.h"
#include "editors/design_window.h"
#include "framework/doc_frame.h"
#include "framework/fixed.h"
#include "plat/input.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/plan_view.h"
#include "tests/framework/frame_testing.h"

namespace design_testing {

// No rectangle: a view opened with it goes where the program places new views.
constexpr plat::Rect kNoRect{0x8000, 0x8000, 0x8000, 0x8000};

class ForwardingFrame : public frame_testing::TestFrame {
public:
    void WindowEvent(V_Window* window, int32_t code) override
    {
        if (model != nullptr && window != nullptr)
            (void)model->ViewEvent(window, code);
    }
    // A close box on a window an editor took over gives the Design window back.
    int32_t TakeWindowClose(V_Window* window) override
    {
        return model != nullptr ? model->TakeWindowClose(window) : 0;
    }
    V_DesignDocument* model = nullptr;
};

// Makes a frame of type Frame, parked where the tests look for it, the active and front
// document frame. Use under ASSERT_NO_FATAL_FAILURE.
template <class Frame>
void OpenFrontFrame(Frame*& frame)
{
    frame = NewObject<Frame>();
    ASSERT_EQ(frame->Init(kStartUntitled, nullptr, kFrameWithWindow), 1);
    frame->RestoreParkedPosition();
    SetActiveDocFrame(frame);
    SetFrontFrame(frame);
    plat::test::RunUntilIdle();
}

// OpenFrontFrame, then a new design of type Doc in the frame, hearing its window events.
// Use under ASSERT_NO_FATAL_FAILURE.
template <class Frame, class Doc>
void OpenDesignFrame(Frame*& frame, Doc*& doc)
{
    OpenFrontFrame(frame);
    if (::testing::Test::HasFatalFailure())
        return;
    doc = NewObject<Doc>();
    ASSERT_EQ(doc->Init(frame), 0);
    frame->model = doc;
}

// Opens a top view of the design at the zoom given; answers the window it opened, or
// nullptr when none did.
inline V_DesignWindow* OpenTopView(V_DesignDocument* doc, Fixed zoom = gFixedOne)
{
    doc->OpenView(kNoRect, 0, 0, zoom, nullptr, kViewTop);
    plat::test::RunUntilIdle();
    if (doc->WindowCount() < 1)
        return nullptr;
    return dynamic_cast<V_DesignWindow*>(doc->WindowAt(doc->WindowCount() - 1));
}

// A new box of w x d x h whole units centred on (x, y), standing on the ground (z 0) of
// `doc`'s world, announced as the Design window's box tool announces one.
inline V_GardenObject* StandingBox(V_DesignDocument* doc, V_DesignWindow* window, int32_t x, int32_t y, int32_t w,
                                   int32_t d, int32_t h)
{
    const V_BoxRecord record{doc->GetRoot(), window, doc->GetScene(), nullptr};
    const int32_t packed =
        static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
    V_GardenObject* made = NewGardenBox(record, w, d, h, packed, h / 2, 0, 0x80004000u, 0x2000, 0);
    if (made != nullptr)
        AnnounceNewObject(record, 0, made, 0);
    return made;
}

}  // namespace design_testing
