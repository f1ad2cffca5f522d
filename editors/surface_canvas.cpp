// The Surface Editor canvas's drag hooks: pointer points into the face plane, the
// inverting feedback per tool and the undoable edit a drag ends with.
#include "editors/surface_pane.h"

void V_SurfaceEditPane::MapTrackPoints(int32_t, V_TypedArray<V_Point2>&) {}

int32_t V_SurfaceEditPane::DrawDragFeedback(int32_t) { return 0; }

void V_SurfaceEditPane::CommitDrag(int32_t)
{
    if (dragList != nullptr)
        (void)dragList->SetCount(0);
}

V_Vector3 V_SurfaceEditPane::GetMouseWorldPoint() { return V_Vector3{}; }
