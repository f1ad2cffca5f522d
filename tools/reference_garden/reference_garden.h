// The reference garden: a whole design world built by code, the same bytes every run,
// for tests, benchmarks and the sample document. A textured ground, a sky card, some
// 1,500 boxes and prisms as beds, paths, walls and buildings (doors and windows as
// features with colour words below 0x1000, glass faces between 0x1000 and 0xEFFF), 300
// plants as billboard groups, layers and lights; at least 20,000 faces.
//
// Layers are the documents' records; until a document supplies them the garden brings
// its own small table (InstallReferenceLayers), which tests and benchmarks install.
#pragma once

#include <cstdint>
#include <string>

class V_Object3D;
class V_Scene;
class V_TextureList;

namespace reference_garden {

struct Counts {
    int32_t objects = 0;   // every object under the root, groups and slabs included
    int32_t groups = 0;
    int32_t boxes = 0;     // four-sided prisms
    int32_t prisms = 0;    // other shapes
    int32_t plants = 0;
    int32_t features = 0;  // doors and windows
    int32_t glassFaces = 0;
    int32_t faces = 0;     // of stored objects (billboard slabs are not stored)
    int32_t lights = 0;
    int32_t layers = 0;
    int32_t slicePlanes = 0;
    int32_t textures = 0;
};

// The height of the ground's top face, on which everything stands.
inline constexpr int32_t kGroundTop = 0;
// A spot on the lawn at the garden's south edge, clear of everything, from which the
// beds, paths, plants and houses lie ahead along +y (the walk view's heading 0).
inline constexpr int32_t kSouthEdgeX = 560;
inline constexpr int32_t kSouthEdgeY = -7800;

// The garden's layers: 0 ground, 1 beds, 2 paths, 3 walls, 4 buildings, 5 plants.
inline constexpr int32_t kLayerCount = 6;

// Installs the garden's layer table as the documents' layer hooks (the scene's
// document then has kLayerCount layers, all rendered and showing features).
void InstallReferenceLayers();

// What was built beside the world.
struct Garden {
    V_Object3D* skyCard = nullptr;       // owned by the caller (DestroyGarden)
    V_TextureList* textures = nullptr;  // the document's texture list, in first-use order
    Counts counts;
};

// Builds the garden under the root of `scene` (a design scene with an empty root). The
// textures (lawn, paths, walls, billboard plants) carry pictures painted by code
// (garden_pictures.h) as embedded images, so the texture library must exist; they are
// listed in the order a writer first meets them, so the texture table read back lists
// them the same way. Returns 0 or a negative code (no memory, no texture library).
[[nodiscard]] int32_t BuildGarden(V_Scene* scene, Garden& out);
// A garden of `plants` plants on beds for measuring size: a ground, beds of ten plants
// each in rows on it, every plant a small box standing on its bed's top face, as a
// designer plants them and settling leaves them: beds and plants under the root, each
// bed's floor linked to the ground's top and each plant's foot to its bed's top. Needs
// the polygon pipeline (the faces that touch are found through it). The same bytes every
// run for a given count; 0 or a negative code.
[[nodiscard]] int32_t BuildBedsGarden(V_Scene* scene, int32_t plants);
// Counts what lies under `root`.
[[nodiscard]] Counts CountGarden(V_Object3D* root);
// The separating-plane records of every piece under `o`, `o`'s own included.
[[nodiscard]] int64_t PlaneRecords(const V_Object3D* o);
// Frees the sky card and the textures: call it after the scene is destroyed (the objects
// are the textures' users).
void DestroyGarden(Garden& garden);
// "objects 1811, groups ..., faces 23456" for logs.
[[nodiscard]] std::string Describe(const Counts& counts);

}  // namespace reference_garden
