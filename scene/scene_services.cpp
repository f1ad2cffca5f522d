// The scene's upward hooks with their defaults, the catalogue's texture globals, and the
// start-up check that names the installers that have not run.
#include "scene/scene_services.h"

#include "framework/framework_hooks.h"
#include "framework/global_memory.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"

namespace {

// The defaults' own storage, used until the catalogue installs its plant list.
V_Object3D* sGroundObject = nullptr;
// A borrowed pointer: the default setter only stores it and nothing here destroys what it names,
// so an object that goes away stays named until the setter is called again.
V_Object3D* sSkyObject = nullptr;
int32_t sSkyApplied = 0;

V_Object3D* DefaultGetGround() { return sGroundObject; }
void DefaultSetGround(V_Object3D* object) { sGroundObject = object; }
V_Object3D* DefaultGetSky() { return sSkyObject; }
void DefaultSetSky(V_Object3D* object) { sSkyObject = object; }
int32_t DefaultSkyApplied() { return sSkyApplied; }
void DefaultSetSkyApplied(int32_t flag) { sSkyApplied = flag; }
// Declared ahead because its body stands with the link defaults further down; both blocks are the
// same unnamed namespace of this source, so this is that very function. DefaultDeleteLink needs
// the name before the table below is filled.
void NoDeleteLink(CPlantLink* link);
void DefaultDeleteLink(CPlantLink* link) { NoDeleteLink(link); }
void DefaultApplyEnvironment(V_Scene*, int32_t, int32_t, int32_t) {}
void DefaultApplySky() {}

// Filled by position, so the order has to follow the record's fields. The ground and sky getters
// share one type, as do their setters, and swapping a pair would still compile. With every slot
// filled from the start, the forwarding functions can call without testing for null.
V_PlantListServices sServices{DefaultGetGround,  DefaultSetGround,     DefaultGetSky,     DefaultSetSky,
                              DefaultSkyApplied, DefaultSetSkyApplied, DefaultDeleteLink, DefaultApplyEnvironment,
                              DefaultApplySky};

// Whether each group's installer ran with a record that set anything; the defaults alone
// keep scenes working, but start-up still names an installer that never came.
bool sPlantListInstalled = false;
bool sPlantLinksInstalled = false;
bool sDocumentInstalled = false;
bool sWindowInstalled = false;

}  // namespace

// Replaces the whole table: a null member falls back to its default, not to what an earlier call
// installed. A getter and its setter therefore belong in the same record. With only getSkyObject
// given, PlantListSetSkyObject would still write sSkyObject here while PlantListGetSkyObject asked
// the installed function.
void InstallPlantListServices(const V_PlantListServices& services)
{
    const V_PlantListServices& g = services;
    // One member out of the nine is enough to count as installed. A record of nulls turns the mark
    // off again, in step with the table going back to its defaults.
    sPlantListInstalled = g.getGroundObject || g.setGroundObject || g.getSkyObject || g.setSkyObject ||
                          g.skyAppliedFlag || g.setSkyApplied || g.deletePlantLink || g.applyEnvironment ||
                          g.applySky;
    sServices.getGroundObject = services.getGroundObject ? services.getGroundObject : DefaultGetGround;
    sServices.setGroundObject = services.setGroundObject ? services.setGroundObject : DefaultSetGround;
    sServices.getSkyObject = services.getSkyObject ? services.getSkyObject : DefaultGetSky;
    sServices.setSkyObject = services.setSkyObject ? services.setSkyObject : DefaultSetSky;
    sServices.skyAppliedFlag = services.skyAppliedFlag ? services.skyAppliedFlag : DefaultSkyApplied;
    sServices.setSkyApplied = services.setSkyApplied ? services.setSkyApplied : DefaultSetSkyApplied;
    // Deleting a link is part of this group although making, storing and refreshing one are in
    // V_PlantLinkServices. Installing that other record leaves deletion as it was, so real links
    // need both.
    sServices.deletePlantLink = services.deletePlantLink ? services.deletePlantLink : DefaultDeleteLink;
    sServices.applyEnvironment = services.applyEnvironment ? services.applyEnvironment : DefaultApplyEnvironment;
    sServices.applySky = services.applySky ? services.applySky : DefaultApplySky;
}

// The forwarding functions from here to PlantListApplySky look the slot up at each call, so an
// installation takes effect at once, also for callers that ran earlier on the defaults.
V_Object3D* PlantListGetGroundObject() { return sServices.getGroundObject(); }
void PlantListSetGroundObject(V_Object3D* object) { sServices.setGroundObject(object); }
V_Object3D* PlantListGetSkyObject() { return sServices.getSkyObject(); }
void PlantListSetSkyObject(V_Object3D* object) { sServices.setSkyObject(object); }
int32_t PlantListSkyAppliedFlag() { return sServices.skyAppliedFlag(); }
void PlantListSetSkyApplied(int32_t flag) { sServices.setSkyApplied(flag); }
void PlantListDeleteLink(CPlantLink* link) { sServices.deletePlantLink(link); }
void PlantListApplyEnvironment(V_Scene* garden, int32_t weather, int32_t season, int32_t years)
{
    sServices.applyEnvironment(garden, weather, season, years);
}
void PlantListApplySky() { sServices.applySky(); }

int32_t gBuildingIcons = 0;

// ---- Plant links: defaults ---------------------------------------------------------------------

namespace {

// Without the catalogue there are no links: a 'PLNT' chunk is skipped on reading, and no
// object has a link to write or delete.
CPlantLink* NoNewLink(V_Object3D*) { return nullptr; }
// Answers 0, the code for success, without touching the stream, so a caller that checks the result
// carries on as if the link had been handled.
int32_t NoSerializeLink(CPlantLink*, V_Stream&) { return 0; }
void NoRefreshLink(CPlantLink*) {}
void NoDeleteLink(CPlantLink*) {}

V_PlantLinkServices sLinks{NoNewLink, NoSerializeLink, NoRefreshLink};

// ---- Documents and the design window: defaults ----------------------------------------------

uint16_t NoLayerFlags(const V_Layer*) { return 0; }
RGB48 NoLayerColour(const V_Layer*) { return RGB48{}; }
int16_t NoLayerIndex(const V_Layer*) { return 0; }
V_Layer* NoDocumentLayer(V_Scene*, int32_t) { return nullptr; }
void NoObjectChanged(V_Scene*, V_Object3D*, int32_t) {}

V_DocumentServices sDocument{NoLayerFlags, NoLayerColour, NoLayerIndex, NoDocumentLayer, NoObjectChanged};

V_Layer* NoWindowLayer(V_Object*, int32_t) { return nullptr; }
void NoObjectNotify(V_Object*, int32_t, V_Object3D*, int32_t) {}
void NoNotify(V_Object*, int32_t, int32_t) {}
void NoDocumentOperation(int32_t, int32_t) {}

V_DesignWindowServices sWindow{NoWindowLayer, NoObjectNotify, NoNotify, NoDocumentOperation};

// Shared by the three installers below. All three arguments must agree on one function pointer
// type; the default's name turns into such a pointer because it is passed by value. The slot's old
// value is never consulted, so it is non-null afterwards as long as the fallback is.
template <class F>
void Pick(F& slot, F given, F fallback)
{
    slot = given != nullptr ? given : fallback;
}

}  // namespace

void InstallPlantLinkServices(const V_PlantLinkServices& services)
{
    // Looser than PlantLinksInstalled: a record with only refreshPlantLink sets this mark and
    // satisfies the start-up check, yet PlantLinksInstalled still answers false because
    // newPlantLink stayed at its default.
    sPlantLinksInstalled = services.newPlantLink || services.serializePlantLink || services.refreshPlantLink;
    Pick(sLinks.newPlantLink, services.newPlantLink, NoNewLink);
    Pick(sLinks.serializePlantLink, services.serializePlantLink, NoSerializeLink);
    Pick(sLinks.refreshPlantLink, services.refreshPlantLink, NoRefreshLink);
}

// Compares against the default instead of null, since the slot is never null. It follows the
// table, so installing a record without newPlantLink makes it false again.
bool PlantLinksInstalled() { return sLinks.newPlantLink != NoNewLink; }

// Links pass through these calls untested, so a null one reaches the installed function as it is.
CPlantLink* PlantLinkNew(V_Object3D* object) { return sLinks.newPlantLink(object); }
int32_t PlantLinkSerialize(CPlantLink* link, V_Stream& stream) { return sLinks.serializePlantLink(link, stream); }
void PlantLinkRefresh(CPlantLink* link) { sLinks.refreshPlantLink(link); }

void InstallDocumentServices(const V_DocumentServices& services)
{
    sDocumentInstalled = services.layerFlags || services.layerColour || services.layerIndex ||
                         services.documentLayer || services.objectChanged;
    Pick(sDocument.layerFlags, services.layerFlags, NoLayerFlags);
    Pick(sDocument.layerColour, services.layerColour, NoLayerColour);
    Pick(sDocument.layerIndex, services.layerIndex, NoLayerIndex);
    Pick(sDocument.documentLayer, services.documentLayer, NoDocumentLayer);
    Pick(sDocument.objectChanged, services.objectChanged, NoObjectChanged);
}

// A null layer is answered here with the same values the defaults give, so the installed functions
// are not called with null through these three. An index of 0 may thus mean the first layer or
// none at all; a caller that must tell them apart tests the pointer.
uint16_t LayerFlags(const V_Layer* layer) { return layer != nullptr ? sDocument.layerFlags(layer) : 0; }
RGB48 LayerColour(const V_Layer* layer) { return layer != nullptr ? sDocument.layerColour(layer) : RGB48{}; }
int16_t LayerIndex(const V_Layer* layer) { return layer != nullptr ? sDocument.layerIndex(layer) : 0; }
// The default answers null, which callers have to expect; the three layer questions above accept
// such a result directly.
V_Layer* DocumentLayer(V_Scene* scene, int32_t n) { return sDocument.documentLayer(scene, n); }
void DocumentObjectChanged(V_Scene* scene, V_Object3D* object, int32_t code)
{
    sDocument.objectChanged(scene, object, code);
}

void InstallDesignWindowServices(const V_DesignWindowServices& services)
{
    sWindowInstalled =
        services.getLayer || services.objectNotify || services.notify || services.documentOperation;
    Pick(sWindow.getLayer, services.getLayer, NoWindowLayer);
    Pick(sWindow.objectNotify, services.objectNotify, NoObjectNotify);
    Pick(sWindow.notify, services.notify, NoNotify);
    Pick(sWindow.documentOperation, services.documentOperation, NoDocumentOperation);
}

// The window is handed on without a null test, unlike a layer in LayerFlags.
V_Layer* DesignWindowGetLayer(V_Object* window, int32_t index) { return sWindow.getLayer(window, index); }
void DesignWindowObjectNotify(V_Object* window, int32_t what, V_Object3D* object, int32_t notification)
{
    sWindow.objectNotify(window, what, object, notification);
}
void DesignWindowNotify(V_Object* window, int32_t type, int32_t code) { sWindow.notify(window, type, code); }
// The one call of this group that names no window; which document it concerns is left to the
// installed function.
void FrontDocumentOperation(int32_t code, int32_t value) { sWindow.documentOperation(code, value); }

V_TextureList* gAllTextures = nullptr;
V_TextureList* gDocumentTextures = nullptr;
V_TextureList* gLooseTextures = nullptr;
int32_t gLoadingCatalogues = 0;
// Has no default function behind it, so null means nobody listens and TextureAdded tests it before
// each call.
void (*gTextureAddedHook)(void*, V_Texture*) = nullptr;

namespace {

// Twin of the icon strip's own answer when it has no offscreen.
constexpr int32_t kIconStripMissing = -513;

V_TextureIconStrip sIconStrip;

}  // namespace

// Stored as given, with no defaults put in for null members, which is why each use goes through
// TextureIconStripExists first.
void InstallTextureIconStrip(const V_TextureIconStrip& strip) { sIconStrip = strip; }

// Both functions are required: a record with just one counts as no strip, so neither call below
// can run into a null pointer.
bool TextureIconStripExists() { return sIconStrip.getOffscreen != nullptr && sIconStrip.addFromOffscreen != nullptr; }

V_Offscreen* TextureIconStripOffscreen()
{
    return TextureIconStripExists() ? sIconStrip.getOffscreen() : nullptr;
}

int32_t TextureIconStripAdd(V_Port* source, plat::Rect& rect, uint32_t rop)
{
    // Without a complete strip the answer is the error code and the caller's rectangle stays
    // untouched.
    return TextureIconStripExists() ? sIconStrip.addFromOffscreen(source, rect, rop) : kIconStripMissing;
}

void TextureAdded(void* owner, V_Texture* texture)
{
    // A texture without an owner is not announced. The texture pointer itself is passed on
    // unchecked.
    if (gTextureAddedHook != nullptr && owner != nullptr)
        gTextureAddedHook(owner, texture);
}

// ---- The surface editor's outlines ---------------------------------------------------------

namespace {

V_FeatureOutlineServices sOutline{};

}  // namespace

void InstallFeatureOutlineServices(const V_FeatureOutlineServices& services) { sOutline = services; }

// Hands out the live record by reference: a reference kept by a caller shows later installations
// too. A member has to be tested before it is called, as the start-up check does with create.
const V_FeatureOutlineServices& FeatureOutlineServices() { return sOutline; }

// ---- Start-up check --------------------------------------------------------------------------

int32_t CheckSceneHooks(void (*report)(const char* name, const char* installer))
{
    // The states are sampled when the check runs, so it belongs after the installers. Groups with
    // defaults pass once any member was given, while the polygon pipeline needs all four functions
    // and the icon strip both: three pipeline functions out of four are still reported, but one
    // plant list function out of nine is not.
    const V_PolygonPipelineServices& pipeline = PolygonPipelineServices();
    // In the header's order; a group added there is added here.
    const V_HookEntry entries[] = {
        {"V_PlantListServices", sPlantListInstalled, "the catalogue's plant list"},
        {"V_PlantLinkServices", sPlantLinksInstalled, "the catalogue's plant list"},
        {"V_DocumentServices", sDocumentInstalled, "the scene document's layers"},
        {"V_DesignWindowServices", sWindowInstalled, "the design window"},
        {"V_TextureIconStrip", TextureIconStripExists(), "the catalogue's galleries"},
        {"gTextureAddedHook", gTextureAddedHook != nullptr, "the design document"},
        {"V_PolygonPipelineServices",
         pipeline.preparePoints != nullptr && pipeline.newRegion != nullptr && pipeline.intersectPolygon != nullptr &&
             pipeline.deleteRegion != nullptr,
         "the polygon pipeline"},
        {"V_FeatureOutlineServices", sOutline.create != nullptr, "the surface editor"},
    };
    return ReportMissingHooks(entries, report);
}
