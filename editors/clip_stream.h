// The frame every editor writes into the program's clipboard stream (gClipboardStream):
// a 32-bit type word naming the kind of clip, then a flat run of chunks to the end of the
// data. Editors add their own chunks; these routines keep the frame and the stream's
// state (position, direction, open chunks) right around them, since the stream is shared
// by every window for the program's whole life and its bytes may come from a library file.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/fourcc.h"

class V_Stream;

// Starts a new clip: the stream is emptied (length 0, position 0, no chunk open) and set to
// writing, and `type` is written as the type word. 0, or the stream's error.
[[nodiscard]] int32_t BeginClip(V_Stream& stream, uint32_t type);

// Opens a clip for pasting: position 0, reading, the type word passed over. The word is
// not checked: a clip of another kind simply holds no chunk the reader acts on. 0, or the
// stream's short-read answer when the stream is shorter than a type word.
[[nodiscard]] int32_t OpenClip(V_Stream& stream);

// Reads the clip's chunks from the position to the end of the data: `handle` is called
// with each chunk's tag while that chunk is open, and the chunk is then skipped to its end
// whatever `handle` read, so unknown tags are passed over. A non-zero answer from `handle`
// stops the reading and is answered; chunks that `handle` left open are closed either way.
// Otherwise 0, or kStreamBadChunk when a header could not be right (the chunks before it
// were handled).
[[nodiscard]] int32_t ReadClipChunks(V_Stream& stream, const std::function<int32_t(uint32_t tag)>& handle);

// The paste test: true when the stream is not empty and begins with `type`. The stream's
// position and direction are as they were before.
[[nodiscard]] bool ClipHasType(V_Stream& stream, uint32_t type);

// ---- The slice clip of the Tumble Editor (clip_stream_slices.cpp) ---------------------------
// Type word 'SLIC', then 'VERS' (the format version), 'UNIT' (the units value of the
// object's nearest units record, left out when it has none), 'SLIC' (the plane, 16 bytes)
// and 'ESLC' (the slice's extras, 40 bytes). One slice makes 104 bytes.
#include <vector>
class V_Object3D;
class V_SlicePlane;
inline constexpr uint32_t kSliceClipType = 0x534C4943;    // 'SLIC'
inline constexpr uint32_t kSliceExtrasChunk = 0x45534C43;  // 'ESLC'
inline constexpr uint32_t kClipVersionChunk = 0x56455253;  // 'VERS'
// The whole clip of `slice` of `object`; a null slice leaves the type word alone. 0, or
// the stream's error.
[[nodiscard]] int32_t WriteSliceClip(V_Stream& stream, const V_Object3D* object, V_SlicePlane* slice);
// Reads the chunks from the stream's position into new slices, each brought from the
// clip's units to `units` (a 'UNIT' that is not finite and above 0 counts as `units`).
// A slice whose factor does not fit 16.16 is dropped. All or none: on a cut or corrupted
// clip nothing is handed out and the error is answered; else 0 with the slices (the
// caller's now) appended to `out` in clip order.
[[nodiscard]] int32_t ReadSliceChunks(V_Stream& stream, double units, std::vector<V_SlicePlane*>& out);
// ---- The Surface Editor's clip of features (type word 'FEAT'; clip_stream_features.cpp) ----
// After the type word: 'VERS' and 'UNIT' (the object's units value, when it has one) only
// when there is a feature, one 'FEAT' per feature, then 'TXTB', the table of the textures
// those features use, always. A selection holds the most recent feature first; the clip
// holds them from the earliest, so a paste that inserts each at the front gives back the
// selection's order.

class V_GardenFeature;
class V_GardenSurface;
class V_TextureList;
class V_UnitScale;
template <class T>
class V_TypedArray;

inline constexpr uint32_t kClipFeatures = FourCC("FEAT");

// Writes the chunks of `features` (selection order) after the type word; `units` is the
// object's nearest units value or null, `textures` the document's texture list (null: no
// texture ids). 0 when features were written, 1 when the list was empty (the table still
// written), or the stream's error.
[[nodiscard]] int32_t WriteFeatureClip(V_Stream& stream, const V_TypedArray<V_GardenFeature*>& features,
                                       const V_UnitScale* units, V_TextureList* textures);

// Reads a clip's chunks (the type word passed over) into new features of `surface`'s kind,
// not yet on the surface, scaled from the clip's units to `objectUnits`. With `admit` each
// whole feature is inserted at the front of `into`; without it (the paint side is one the
// view does not show) none is taken in. A feature is freed, never inserted, when
// its chunk is damaged, it is no polygon, or its scale factor or scaled points leave the
// 16.16 range; a units value that is not finite and above 0 counts as 1.0. 0 when a feature
// was inserted, else 1.
[[nodiscard]] int32_t ReadFeatureClip(V_Stream& stream, V_GardenSurface& surface, double objectUnits, bool admit,
                                      V_TextureList* textures, V_TypedArray<V_GardenFeature*>& into);

// ---- The Design window's clip of objects (type word 'PRSM'; design_clipboard.cpp) ----------
// After the type word: 'VERS'; one chunk per object in list order, 'PRSM' for a shape,
// 'MESH' for a mesh and 'PGRP' for a group, each the object's own body with a 'UNIT'
// record of its units; then 'TXTB', the table of the textures those objects use (through
// gTextureLibrary, bound to the document's texture list by the caller). Clips come from
// other designs and from library files.

class V_Object3D;
class V_Scene;

inline constexpr uint32_t kClipObjects = FourCC("PRSM");

// Writes the chunks of `objects` after the type word. An object lying under another of
// the list is written once, inside that one's chunk. An object without units of its own
// is written with `worldUnits` (null: none). 1 for an empty list, 0, or the stream's error.
[[nodiscard]] int32_t WriteObjectClip(V_Stream& stream, const V_TypedArray<V_Object3D*>& objects,
                                      const V_UnitScale* worldUnits);
// Reads the chunks from the stream's position into new root objects of `scene`, not in
// its world: only an object whose chunk reads whole with valid geometry is taken; one
// without units is given inches, and each is converted to `worldUnits` (when not null).
// Unknown chunks are passed over. Objects read keep their lock and none becomes the
// ground. A clip with an object that would lie deeper under the world root than a file
// holds gives nothing. Appends them to `into` (the caller's now) and answers how many.
[[nodiscard]] int32_t ReadObjectClip(V_Stream& stream, V_Scene& scene, const V_UnitScale* worldUnits,
                                     V_TypedArray<V_Object3D*>& into);
