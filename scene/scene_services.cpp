// The plant-list hooks and their defaults.
#include "scene/scene_services.h"

namespace {

// The defaults' own storage, used until the catalogue installs its plant list.
V_Object3D* sGroundObject = nullptr;
V_Object3D* sSkyObject = nullptr;

V_Object3D* DefaultGetGround() { return sGroundObject; }
void DefaultSetGround(V_Object3D* object) { sGroundObject = object; }
V_Object3D* DefaultGetSky() { return sSkyObject; }
void DefaultSetSky(V_Object3D* object) { sSkyObject = object; }
void DefaultDeleteLink(CPlantLink*) {}

V_PlantListServices sServices{DefaultGetGround, DefaultSetGround, DefaultGetSky, DefaultSetSky,
                              DefaultDeleteLink};

}  // namespace

void InstallPlantListServices(const V_PlantListServices& services)
{
    sServices.getGroundObject = services.getGroundObject ? services.getGroundObject : DefaultGetGround;
    sServices.setGroundObject = services.setGroundObject ? services.setGroundObject : DefaultSetGround;
    sServices.getSkyObject = services.getSkyObject ? services.getSkyObject : DefaultGetSky;
    sServices.setSkyObject = services.setSkyObject ? services.setSkyObject : DefaultSetSky;
    sServices.deletePlantLink = services.deletePlantLink ? services.deletePlantLink : DefaultDeleteLink;
}

V_Object3D* PlantListGetGroundObject() { return sServices.getGroundObject(); }
void PlantListSetGroundObject(V_Object3D* object) { sServices.setGroundObject(object); }
V_Object3D* PlantListGetSkyObject() { return sServices.getSkyObject(); }
void PlantListSetSkyObject(V_Object3D* object) { sServices.setSkyObject(object); }
void PlantListDeleteLink(CPlantLink* link) { sServices.deletePlantLink(link); }

int32_t gBuildingIcons = 0;
