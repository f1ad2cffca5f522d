// The scene holder.
#include "scene/scene.h"

#include "framework/global_memory.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/partner_index.h"
#include "scene/surface.h"
#include "scene/scene_services.h"

void V_Scene::Attach(V_Object* newOwner)
{
    owner = newOwner;
    frameStamp = 1;
    root = CreateRoot();
    if (root == nullptr)
        return;
    root->Init(this);
    root->MakeWorldRoot();
}

V_Object3D* V_Scene::CreateRoot()
{
    return NewObject<V_Object3D>();
}

void V_Scene::Destroy()
{
    if (root != nullptr) {
        // The design document hangs the sky backdrop from the root's piece; it goes with
        // the scene. Its Destroy clears it from the plant list.
        if (root->HasSkyMark()) {
            if (V_Object3D* sky = PlantListGetSkyObject(); sky != nullptr)
                sky->Destroy();
        }
        // Every face of the world goes with it: a face whose neighbours leave one by one
        // (a lawn under a thousand beds) would be tested for cover against those left
        // after each, which made freeing a garden quadratic in what stands on its faces.
        // The tests are held to the end, by when the faces noted for them are gone.
        // Every partner of the world's objects goes too: none is taken out of lists
        // that are about to be freed (DestroyWorld).
        // No index kept from the last edit may name the world's objects once they are
        // freed, however they go (those of other worlds stay).
        V_PartnerIndex::Forget(root);
        {
            V_CoverBatch cover;
            const GlobalBulkFree bulk;
            root->DestroyWorld();
        }
        root = nullptr;
    }
    V_Object::Destroy();
}
