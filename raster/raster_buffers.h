// The textured rasteriser's scratch arrays and the square-root table.
//
// Cutting a polygon replaces it with its remainder, which must not overwrite the list it
// is cut from, so remainders go to rings of five arrays used in turn: a remainder stays
// valid through the next four cuts of the same ring. Every array is a V_Array made at
// application start (InitRasterBuffers), kept locked so its element pointer stays valid
// between grows, grown (never shrunk) when a polygon needs more room, freed at exit.
//
// Capacities are counted in polygon vertices n (the polygon's count + its region's clip
// polygon's count + 2): rings hold 4 n elements, the four output arrays 2 n, the face
// vertices n. A grow reports failure, and records nothing, unless every array it covers
// grew; the caller then draws nothing.
#pragma once

#include <cstdint>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "raster/pipeline_lists.h"

inline constexpr int32_t kRingSize = 5;

// The rings: 8-byte texture pairs (or 2-D points) and 12-byte (x, y, z) vertices.
extern V_Array* gSliceUVRing[kRingSize];
extern V_Array* gSliceVertexRing[kRingSize];
extern V_Array* gPieceUVRing[kRingSize];
extern V_Array* gPieceVertexRing[kRingSize];
// The vertices DrawTexturedFace builds.
extern V_Array* gFaceVertices;
// Element pointers of the four output arrays (the last slice and piece cut off); null
// before start-up and after a failed grow left them unusable.
extern TexturePair* gSliceOutUV;
extern Point3* gSliceOutVertices;
extern TexturePair* gPieceOutUV;
extern Point2* gPieceOutPoints;

// sqrt(k / 256) in 16.16 for k = 64 .. 255 at index k - 64 (entry 0 is 0.5); built by
// InitRasterBuffers.
inline constexpr int32_t kSqrtTableSize = 192;
extern Fixed gSqrtTable[kSqrtTableSize];

// Application start-up and exit (document/app_documents.cpp). Init builds the table and
// makes every array; arrays that could not be made stay null, and the grows below then
// fail, so nothing is drawn. Free unlocks and destroys them all; both are idempotent.
void InitRasterBuffers();
void FreeRasterBuffers();

// Every ring array holds at least 4 n elements. False (capacity unchanged) when one
// could not grow.
[[nodiscard]] bool GrowRasterRings(int32_t n);
// The four output arrays hold at least 2 n elements and their globals point at them.
[[nodiscard]] bool GrowPieceBuffers(int32_t n);
// gFaceVertices' element pointer after making it hold at least n elements; null when it
// could not grow.
[[nodiscard]] Point3* GetFaceVertexBuffer(int32_t n);

// The element pointer of the next array of a ring (4 is followed by 0; the first call
// after start-up gives array 0).
[[nodiscard]] TexturePair* NextSliceUVBuffer();
[[nodiscard]] Point3* NextSliceVertexBuffer();
[[nodiscard]] TexturePair* NextPieceUVBuffer();
[[nodiscard]] Point3* NextPieceVertexBuffer();

// The capacities (in polygon vertices n) the last successful grows recorded; 0 at start.
[[nodiscard]] int32_t RasterRingCapacity();
[[nodiscard]] int32_t PieceBufferCapacity();

// 16.16 square root of a 16.16 value from gSqrtTable: 0 for a <= 0; the low 8 bits of the
// normalised value are ignored, so the relative error stays below 1/128.
[[nodiscard]] Fixed FixedSqrt(Fixed a);
