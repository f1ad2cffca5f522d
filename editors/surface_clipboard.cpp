// The Surface Editor canvas's clipboard: Cut, Copy, Paste, Clear, Duplicate and Undo of
// features through the program's clipboard stream, and gallery drops.
#include "editors/surface_pane.h"

int32_t V_SurfaceEditPane::ClipCommand(int32_t, int32_t) { return 0; }

int32_t V_SurfaceEditPane::SerializeSelection(V_Stream&) { return 1; }

int32_t V_SurfaceEditPane::PlacePasted() { return 0; }

int32_t V_SurfaceEditPane::PlaceDuplicates(const V_Transform*, V_GardenFeature*) { return 0; }

int32_t V_SurfaceEditPane::AcceptsDrop(V_Pane*) { return 0; }

void V_SurfaceEditPane::Drop(int32_t, int32_t, V_Pane*) {}
