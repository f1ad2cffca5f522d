// Textured polygon clipping: the textured twin of the region clip in raster/polygon_clip.h.
// A vertex is 16.16 (x, y, z): device pixels and the depth value the textured rasteriser
// interpolates linearly across the screen; its texture pair (u, v) in texels runs in a
// parallel list. New vertices on a clip edge get z, u and v consistent with the
// perspective mapping: u z and v z vary linearly, so u = (u z interpolated) / (new z).
// There are no edge flags. Shares the scratch buffers and the current clip edge with the
// polygon clip; not reentrant.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "raster/clip_region.h"
#include "raster/polygon_clip.h"
#include "raster/pipeline_lists.h"

// 0 when the vertices' box overlaps the region's clip box by more than `marginPx` pixels on
// every side, else -1 (reject).
int32_t TexturedBoxTest(const Point3* vertices, int32_t count, const V_ClipBox& clipBox, int32_t marginPx);

int32_t ClassifyTexturedEdge(Fixed x, Fixed y, Fixed z, const V_EdgeEquation& edge, ClipDistance& outD);
int32_t ClassifyTexturedHorizontal(Fixed x, Fixed y, Fixed z, const V_EdgeEquation& edge, ClipDistance& outD);
int32_t ClassifyTexturedVertical(Fixed x, Fixed y, Fixed z, const V_EdgeEquation& edge, ClipDistance& outD);

int32_t IntersectTexturedEdge(const V_EdgeEquation& edge, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                              const TexturePair& pairA, const TexturePair& pairB, Point3& out, TexturePair& outPair);
int32_t IntersectTexturedHorizontal(const V_EdgeEquation& edge, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                                    const TexturePair& pairA, const TexturePair& pairB, Point3& out,
                                    TexturePair& outPair);
int32_t IntersectTexturedVertical(const V_EdgeEquation& edge, const Point3& a, ClipDistance dA, const Point3& b, ClipDistance dB,
                                  const TexturePair& pairA, const TexturePair& pairB, Point3& out,
                                  TexturePair& outPair);

// From A toward B by t (16.16, 0..1): x, y, z each A + (B - A) t; the horizontal form puts y
// on the current edge, the vertical form x; the pair from InterpolateTextureCoords.
void InterpolateTexturedVertex(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                               Fixed t, Point3& out, TexturePair& outPair);
void InterpolateTexturedHorizontal(const Point3& a, const TexturePair& pairA, const Point3& b,
                                   const TexturePair& pairB, Fixed t, Point3& out, TexturePair& outPair);
void InterpolateTexturedVertical(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                                 Fixed t, Point3& out, TexturePair& outPair);

// The texture pair at P, which lies at t from A toward B: affine when A and B have the same
// z, else u = uA wA + t (uB wB - uA wA) with the weights wA = zA / zP, wB = zB / zP. The
// products and differences are formed in 64 bits with gFixedMul's rounding, so large
// coordinates with large weights do not wrap; where 32 bits suffice the results are
// gFixedMul's. A P.z of 0 gets gFixedDiv's division-by-zero result as its weights. Also
// used by the perspective subdivision.
void InterpolateTextureCoords(const Point3& a, const TexturePair& pairA, const Point3& b, const TexturePair& pairB,
                              Fixed t, const Point3& p, TexturePair& outPair);

using ClassifyTexturedFn = int32_t (*)(Fixed x, Fixed y, Fixed z, const V_EdgeEquation& edge, ClipDistance& outD);
using IntersectTexturedFn = int32_t (*)(const V_EdgeEquation& edge, const Point3& a, ClipDistance dA, const Point3& b,
                                        ClipDistance dB, const TexturePair& pairA, const TexturePair& pairB, Point3& out,
                                        TexturePair& outPair);
// The textured pass's own routine slots (the edge's constant coordinate is gClipEdgeCoord).
extern ClassifyTexturedFn gClassifyTexturedFn;
extern IntersectTexturedFn gIntersectTexturedFn;
// Points the two slots at the routines for an edge of that kind (SelectClipEdge's answer).
void SelectTexturedClipEdge(ClipEdgeKind kind);

// One pass through the current textured edge; writes at most `outCapacity` vertices and
// pairs. 0, or -1 when fewer than 3 remain or the output would not fit.
int32_t ClipTexturedPolygonToEdge(const Point3* inVertices, const TexturePair* inPairs, int32_t count,
                                  const V_EdgeEquation& edge, Point3* outVertices, TexturePair* outPairs,
                                  int32_t outCapacity, int32_t& outCount);
