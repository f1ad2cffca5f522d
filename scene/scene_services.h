// What the scene model calls in higher subsystems, as hooks with harmless defaults.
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

class V_Object3D;
class CPlantLink;

struct V_PlantListServices {
    V_Object3D* (*getGroundObject)() = nullptr;
    void (*setGroundObject)(V_Object3D* object) = nullptr;
    V_Object3D* (*getSkyObject)() = nullptr;
    void (*setSkyObject)(V_Object3D* object) = nullptr;
    // Deletes a plant link an object owned (its second virtual called with 1).
    void (*deletePlantLink)(CPlantLink* link) = nullptr;
};

// Installs the catalogue's plant list; members left null keep the defaults. Installing
// a default-constructed record puts every default back.
void InstallPlantListServices(const V_PlantListServices& services);

// The calls the scene makes (never null inside).
[[nodiscard]] V_Object3D* PlantListGetGroundObject();
void PlantListSetGroundObject(V_Object3D* object);
[[nodiscard]] V_Object3D* PlantListGetSkyObject();
void PlantListSetSkyObject(V_Object3D* object);
void PlantListDeleteLink(CPlantLink* link);

// 1 while the galleries build their icons (set and cleared by the gallery grid); the
// object and texture-table readers then skip their progress steps.
extern int32_t gBuildingIcons;
