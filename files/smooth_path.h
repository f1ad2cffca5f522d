// Smooth Path: a movie along a Catmull-Rom spline through the recorded viewpoints instead
// of the viewpoints themselves, with more intermediate viewpoints on longer stretches.
// A viewpoint is taken as six numbers, x, y, z (world units) and roll, pitch, yaw (256ths
// of a turn), each its 16.16 value / 65536; angles are joined the shorter way round.
#pragma once

#include <cstdint>

#include "views/scene_observer.h"

// The uniform Catmull-Rom spline through p0..p3 from p1 (t = 0) to p2 (t = 1).
[[nodiscard]] double CatmullRom(double p0, double p1, double p2, double p3, double t);
// The same for angles in 256ths of a turn: each step folds its operands so that they lie
// within half a turn of each other. The result is not brought into 0..256.
[[nodiscard]] double CatmullRomAngle(double a0, double a1, double a2, double a3, double t);
// The distance between two viewpoints over all six numbers, each angle difference taken
// the shorter way (-128..128); world units and 256ths of a turn count alike.
[[nodiscard]] double ViewpointDistance(const V_Viewpoint& v, const V_Viewpoint& w);

// A new list of new viewpoints along the spline through viewpoints from..to of `list`
// (backward when from > to): for each stretch a copy of its first viewpoint and
// density x its share of the average length of intermediate ones, then a copy of
// viewpoint `to`. The caller owns the list and its viewpoints. Null when either end lies
// outside the list or memory runs out.
[[nodiscard]] V_ViewpointList* ResamplePath(const V_ViewpointList& list, int32_t from, int32_t to, int32_t density);

// As many viewpoints as the range from..to holds, spaced evenly along the distance of the
// path ResamplePath gives: the first and last are viewpoints from and to themselves. A movie
// with Smooth Path then has the frames the export options show (and their duration).
[[nodiscard]] V_ViewpointList* ResamplePathEvenly(const V_ViewpointList& list, int32_t from, int32_t to,
                                                  int32_t density);
// gResamplePathHook: the evenly resampled viewpoints appended to `out` (which then owns
// them); nothing when ResamplePath gives no list.
void ResamplePathInto(const V_ViewpointList& recorded, int32_t first, int32_t last, int32_t density,
                      V_ViewpointList& out);
