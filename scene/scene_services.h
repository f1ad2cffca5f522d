// What the scene model calls in higher subsystems, as hooks with harmless defaults. Each
// group below says who installs it. Every upward hook of scene/ is declared here and
// nowhere else; inside scene/ modules call each other directly. Start-up names each group
// whose installer has not run (CheckSceneHooks, at the end of this header).
//
// The plant list (installed by the catalogue at its start-up, over the defaults below):
// the document's ground object, which placed objects stand on, and the sky backdrop
// object. Until the catalogue installs its own, the defaults keep both pointers here,
// so scenes and documents work without it. A plant link is the catalogue's record;
// the scene only hands it back for deletion.
//
// Objects clear themselves from the plant list when they are destroyed (see
// V_Object3D::Destroy), so neither pointer outlives its object.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/colour.h"
#include "framework/plane_geometry.h"
#include "plat/geometry.h"

class V_Offscreen;
class V_Port;
class V_Texture;
class V_TextureList;
class CPlantLink;
class V_FeatureOutline;
class V_GardenFeature;
class V_GardenSurface;
class V_PlanView;
struct PlanPoint;
struct PlanRect;
struct V_Point2;
class V_Layer;
class V_Object;
class V_Object3D;
class V_Scene;
class V_Stream;

struct V_PlantListServices {
    V_Object3D* (*getGroundObject)() = nullptr;
    void (*setGroundObject)(V_Object3D* object) = nullptr;
    V_Object3D* (*getSkyObject)() = nullptr;
    void (*setSkyObject)(V_Object3D* object) = nullptr;
    // 1 when a sky texture is on the sky object (the walk view then draws the backdrop).
    int32_t (*skyAppliedFlag)() = nullptr;
    void (*setSkyApplied)(int32_t flag) = nullptr;
    // Deletes a plant link an object owned (its second virtual called with 1).
    void (*deletePlantLink)(CPlantLink* link) = nullptr;
    // CPlantList::ApplyEnvironment: weather, season and years of growth for a new garden;
    // only the plants standing in `garden` grow.
    void (*applyEnvironment)(V_Scene* garden, int32_t weather, int32_t season, int32_t years) = nullptr;
    // CPlantList::ApplySky: the weather's sky texture on the sky object.
    void (*applySky)() = nullptr;
};

// Installs the catalogue's plant list; members left null keep the defaults. Installing
// a default-constructed record puts every default back.
void InstallPlantListServices(const V_PlantListServices& services);

// The calls the scene makes (never null inside).
[[nodiscard]] V_Object3D* PlantListGetGroundObject();
void PlantListSetGroundObject(V_Object3D* object);
[[nodiscard]] V_Object3D* PlantListGetSkyObject();
void PlantListSetSkyObject(V_Object3D* object);
[[nodiscard]] int32_t PlantListSkyAppliedFlag();
void PlantListSetSkyApplied(int32_t flag);
void PlantListDeleteLink(CPlantLink* link);
// The defaults of these two do nothing (no plants, no sky textures without the catalogue).
void PlantListApplyEnvironment(V_Scene* garden, int32_t weather, int32_t season, int32_t years);
void PlantListApplySky();

// 1 while the galleries build their icons (set and cleared by the gallery grid); the
// object and texture-table readers then skip their progress steps.
extern int32_t gBuildingIcons;

// ---- Plant links -------------------------------------------------------------------------
// A group's 'PLNT' chunk links it to its plant record. The catalogue installs these
// together (with deletePlantLink above) when it starts; until then there are no links and
// a 'PLNT' chunk is skipped (tests that need links install a fake).
struct V_PlantLinkServices {
    // A new link for `object` (null without memory).
    CPlantLink* (*newPlantLink)(V_Object3D* object) = nullptr;
    // The 'PLNT' body both ways (the stream's mode decides); 0 or a stream error.
    int32_t (*serializePlantLink)(CPlantLink* link, V_Stream& stream) = nullptr;
    // Brings a freshly read link up to date from the catalogue.
    void (*refreshPlantLink)(CPlantLink* link) = nullptr;
};
// Installs the catalogue's links; members left null keep the defaults.
void InstallPlantLinkServices(const V_PlantLinkServices& services);
// Whether links can be made (a link maker is installed).
[[nodiscard]] bool PlantLinksInstalled();
[[nodiscard]] CPlantLink* PlantLinkNew(V_Object3D* object);
[[nodiscard]] int32_t PlantLinkSerialize(CPlantLink* link, V_Stream& stream);
void PlantLinkRefresh(CPlantLink* link);

// ---- Documents and layers ------------------------------------------------------------------
// A layer is the documents' record (V_Layer, document/); scene objects keep an opaque,
// unowned pointer and read it through these. The scene document installs them when it
// starts (document/); tests install fakes. Defaults: no layers, flags 0, nothing told.
struct V_DocumentServices {
    // The layer's flags: 1 locked, 2 hidden, 4 features shown, 8 rendered, 0x10 drawn in
    // the layer's colour, 0x20 trace layer.
    uint16_t (*layerFlags)(const V_Layer* layer) = nullptr;
    RGB48 (*layerColour)(const V_Layer* layer) = nullptr;
    // The layer's index as written in the document's file order.
    int16_t (*layerIndex)(const V_Layer* layer) = nullptr;
    // Layer n of the document that owns `scene` (V_Scene::owner), or null.
    V_Layer* (*documentLayer)(V_Scene* scene, int32_t n) = nullptr;
    // The document's object-change operation (code 4: the object goes away).
    void (*objectChanged)(V_Scene* scene, V_Object3D* object, int32_t code) = nullptr;
};
void InstallDocumentServices(const V_DocumentServices& services);

// Layer flags. Frozen: stored in the layer table.
inline constexpr uint16_t kLayerLocked = 0x01;
inline constexpr uint16_t kLayerHidden = 0x02;
inline constexpr uint16_t kLayerFeatures = 0x04;
inline constexpr uint16_t kLayerRendered = 0x08;
inline constexpr uint16_t kLayerOwnColour = 0x10;
inline constexpr uint16_t kLayerTrace = 0x20;

// The calls the scene makes (never null inside). A null layer has flags 0 and index 0.
[[nodiscard]] uint16_t LayerFlags(const V_Layer* layer);
[[nodiscard]] RGB48 LayerColour(const V_Layer* layer);
[[nodiscard]] int16_t LayerIndex(const V_Layer* layer);
[[nodiscard]] V_Layer* DocumentLayer(V_Scene* scene, int32_t n);
void DocumentObjectChanged(V_Scene* scene, V_Object3D* object, int32_t code);

// ---- The design window -----------------------------------------------------------------------
// What the box factories tell the design window (a V_Controller of the editors) about a
// new object. Installed by the design window code (editors/) when it starts; defaults
// find no layer and tell nobody.
struct V_DesignWindowServices {
    // Layer `index` of the window's layer list (V_EditWindow::GetLayer), or null.
    V_Layer* (*getLayer)(V_Object* window, int32_t index) = nullptr;
    // V_DesignWindow::ObjectNotify (window, what, object, notification).
    void (*objectNotify)(V_Object* window, int32_t what, V_Object3D* object, int32_t notification) = nullptr;
    // V_Controller::Notify (window, null, type, code, 0).
    void (*notify)(V_Object* window, int32_t type, int32_t code) = nullptr;
    // The front document's controller operation `code` with `value` (the ground plane
    // maker resets the scene document's flag with operation 3 and 0).
    void (*documentOperation)(int32_t code, int32_t value) = nullptr;
};
void InstallDesignWindowServices(const V_DesignWindowServices& services);
[[nodiscard]] V_Layer* DesignWindowGetLayer(V_Object* window, int32_t index);
void DesignWindowObjectNotify(V_Object* window, int32_t what, V_Object3D* object, int32_t notification);
void DesignWindowNotify(V_Object* window, int32_t type, int32_t code);
void FrontDocumentOperation(int32_t code, int32_t value);

// ---- The catalogue's textures -----------------------------------------------------------
// Set by the catalogue's start-up (null and 0 until then, and in programs without it).
//
// gAllTextures: every catalogue texture; RemoveCatalogueTextures takes textures out of it.
// gDocumentTextures: textures documents brought into gAllTextures (own pixels or a located
// file) unless gLoadingCatalogues is set; a garden's close deletes those nothing shows.
// gLooseTextures: textures of the loose BMP and DIB files of the textures folder, searched
// for an image file a document could not find.
// gLoadingCatalogues: 1 while the catalogue start-up reads texture libraries and loose
// textures. (gBuildingIcons, above, also comes from the catalogue.)
extern V_TextureList* gAllTextures;
extern V_TextureList* gDocumentTextures;
extern V_TextureList* gLooseTextures;
extern int32_t gLoadingCatalogues;

// The shared strip of 32 x 32 texture thumbnails (gTextureIconStrip), installed by the
// catalogue once it made the strip. Without it holders keep their private thumbnails.
struct V_TextureIconStrip {
    // The strip's offscreen (holders use it as their icon port and never dispose it).
    V_Offscreen* (*getOffscreen)() = nullptr;
    // Copies `rect` of `source` into the next free cell with `rop` and writes the cell's
    // rectangle into `rect`. 0, or the strip's error.
    int32_t (*addFromOffscreen)(V_Port* source, plat::Rect& rect, uint32_t rop) = nullptr;
};
// Installs the strip; a default-constructed record removes it.
void InstallTextureIconStrip(const V_TextureIconStrip& strip);
// Whether a strip is installed, its offscreen, and the hand-over of one thumbnail
// (-513 without a strip, as a strip without offscreen answers).
[[nodiscard]] bool TextureIconStripExists();
[[nodiscard]] V_Offscreen* TextureIconStripOffscreen();
[[nodiscard]] int32_t TextureIconStripAdd(V_Port* source, plat::Rect& rect, uint32_t rop);

// A texture list tells its owner (a design document) when it gains a texture. Installed
// by the editors with the design document (InstallDesignDocumentHooks, start-up step
// "application"); without it nothing is told.
extern void (*gTextureAddedHook)(void* owner, V_Texture* texture);
void TextureAdded(void* owner, V_Texture* texture);

// ---- The 2-D polygon pipeline ------------------------------------------------------------
// Whether two faces lie on each other is decided by intersecting their projections as
// clip regions, which is the pipeline's business (raster/). The pipeline installs these
// at its start-up (InitPolygonPipeline); without them no two faces are found touching.
// Regions are the pipeline's V_ClipRegion, opaque here.
struct V_PolygonPipelineServices {
    // PreparePoints of `points` (keep-order flag as there) copied into `out`.
    void (*preparePoints)(std::span<const Point2> points, int32_t keepOrder, std::vector<Point2>& out) = nullptr;
    // A fresh unbounded region (V_ClipRegion::Init), or null without memory.
    void* (*newRegion)() = nullptr;
    // V_ClipRegion::IntersectPolygon: a new region, or null when nothing is shared.
    void* (*intersectPolygon)(void* region, std::span<const Point2> points) = nullptr;
    void (*deleteRegion)(void* region) = nullptr;
};
void InstallPolygonPipelineServices(const V_PolygonPipelineServices& services);
[[nodiscard]] const V_PolygonPipelineServices& PolygonPipelineServices();

// ---- The surface editor's outlines (scene/garden_surface.cpp) ----------------------------
// The editor outline (V_FeatureOutline) is the editors' record. Installed by editors/ at
// start-up with the design document's hooks (InstallFeatureOutlines); without it no
// editor outline is made and the outline operations do nothing. The drawing members
// take window pixels of the outline's view and draw inverting feedback, except
// drawTextured.
struct V_FeatureOutlineServices {
    // A new, initialised outline (null without memory); Delete frees it.
    V_FeatureOutline* (*create)() = nullptr;
    void (*destroy)(V_FeatureOutline* outline) = nullptr;
    void (*setSurface)(V_FeatureOutline* outline, V_GardenSurface* surface) = nullptr;
    void (*setFeature)(V_FeatureOutline* outline, V_GardenFeature* feature) = nullptr;
    void (*setPlanView)(V_FeatureOutline* outline, V_PlanView* view) = nullptr;
    void (*setDirty)(V_FeatureOutline* outline, int32_t mode) = nullptr;
    void (*setHitKind)(V_FeatureOutline* outline, int32_t kind) = nullptr;
    int32_t (*getHitKind)(const V_FeatureOutline* outline) = nullptr;
    void (*setSide)(V_FeatureOutline* outline, int32_t side) = nullptr;
    int32_t (*getHitIndex)(const V_FeatureOutline* outline) = nullptr;
    V_PlanView* (*getPlanView)(const V_FeatureOutline* outline) = nullptr;
    // Hit kind of `point` (16.16, editor view coordinates).
    int32_t (*hitTest)(V_FeatureOutline* outline, const V_Point2& point, int32_t hitFlags, int32_t editFlag) = nullptr;
    int32_t (*intersectsRect)(V_FeatureOutline* outline, const PlanRect& rect) = nullptr;
    // The filled or textured outline (selected: the caller's flag).
    void (*drawTextured)(V_FeatureOutline* outline, int32_t selected) = nullptr;
    void (*drawHandles)(V_FeatureOutline* outline) = nullptr;
    // The drag from press to pointer; 1 when the position may be committed.
    int32_t (*drawDrag)(V_FeatureOutline* outline, const PlanPoint& press, const PlanPoint& pointer, Fixed angle,
                        int32_t flags) = nullptr;
    void (*drawScaled)(V_FeatureOutline* outline, const PlanPoint& anchor, Fixed sx, Fixed sy) = nullptr;
    // About the centre by a 16.16 angle in degrees.
    void (*drawRotated)(V_FeatureOutline* outline, const PlanPoint& centre, Fixed angle) = nullptr;
    // The point tool's feedback; 1 when the point may be inserted or removed.
    int32_t (*drawPointEdges)(V_FeatureOutline* outline, const PlanPoint& pointer) = nullptr;
};
// Installs the editors' outline; a record with `create` null removes it.
void InstallFeatureOutlineServices(const V_FeatureOutlineServices& services);
[[nodiscard]] const V_FeatureOutlineServices& FeatureOutlineServices();

// ---- Start-up check ----------------------------------------------------------------------
// Calls report(name, installer) for every hook and service group above whose installer has
// not run, in the order above (report may be null); answers how many. A group with
// defaults counts as installed once its Install function was given a record with any
// member set; the pipeline, the icon strip and the outlines once their required members
// are set. Start-up runs it beside the framework's.
int32_t CheckSceneHooks(void (*report)(const char* name, const char* installer));
