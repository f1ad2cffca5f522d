// The users' side of the texture records: refreshing, detaching and moving the objects,
// surfaces and features that show a texture.
#include <algorithm>

#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/surface.h"
#include "scene/texture.h"

namespace {

// Works a user list from its last entry until it is empty. Each step is expected to take
// the user off this texture (and so out of the list); a step that leaves the entry in
// place (the user holds the texture nowhere) removes it here, so the walk always ends.
template <class T, class Step, class Remove>
void DrainUsers(V_TypedArray<T*>*& list, Step step, Remove remove)
{
    // The list pointer is held by reference and read again on each pass, so a step or removal that
    // shrinks the list, or sets the texture's pointer to null, is seen before the next entry is
    // fetched.
    while (list != nullptr && list->Count() > 0) {
        const int32_t before = list->Count();
        T* user = list->Item(before - 1);
        step(user);
        // The fallback runs only when both the count and the last entry are unchanged. With three
        // users the step gets entry 2; if two remain afterwards, the step did its work and the
        // next pass takes entry 1. If there are still three and entry 2 is the same user, it is
        // removed here.
        if (list != nullptr && list->Count() == before && list->Item(before - 1) == user)
            remove(user);
    }
}

}  // namespace

// A full refit records the mapping values and sets the fitted mark, then starts all three lists at
// index 0. RefreshUsersFrom itself writes neither field.
int32_t V_Texture::RefreshUsers()
{
    refitValues = MappingValues();
    usersFitted = 1;
    return RefreshUsersFrom(0, 0, 0);
}

// Each start index applies to its own list: a negative one counts as 0, and one at or past the end
// skips that list. With five objects and firstObject 3, objects 3 and 4 are refitted and add 2 to
// the result.
int32_t V_Texture::RefreshUsersFrom(int32_t firstObject, int32_t firstSurface, int32_t firstFeature)
{
    // Holds the frame stamp of the first scene reached through a refitted user. It is advanced
    // once, after all three loops, however many users were refitted, and stays null if none of
    // them leads to a scene.
    uint16_t* stamp = nullptr;
    int32_t refitted = 0;
    for (int32_t i = std::max(firstObject, 0); i < ObjectUserCount(); ++i, ++refitted) {
        V_Object3D* object = objectUsers->Item(i);
        object->RecomputeTextureMapping();
        if (stamp == nullptr && object->scene != nullptr)
            stamp = &object->scene->frameStamp;
    }
    for (int32_t i = std::max(firstSurface, 0); i < SurfaceUserCount(); ++i, ++refitted) {
        V_Surface* surface = surfaceUsers->Item(i);
        surface->RecomputeTexturePlacement();
        if (stamp == nullptr && surface->owner != nullptr && surface->owner->scene != nullptr)
            stamp = &surface->owner->scene->frameStamp;
    }
    for (int32_t i = std::max(firstFeature, 0); i < FeatureUserCount(); ++i, ++refitted) {
        V_Feature* feature = featureUsers->Item(i);
        feature->PlaceTexture();
        // A feature reaches its scene in two steps, through its surface and that surface's object,
        // and either link may be null.
        V_Object3D* object = feature->owner != nullptr ? feature->owner->owner : nullptr;
        if (stamp == nullptr && object != nullptr && object->scene != nullptr)
            stamp = &object->scene->frameStamp;
    }
    if (stamp != nullptr)
        NextStamp(*stamp);
    return refitted;
}

// Direct image uses have no entry in the user lists, so this can still be true after
// DetachAllUsers has emptied all three.
bool V_Texture::InUse() const
{
    return ObjectUserCount() > 0 || SurfaceUserCount() > 0 || FeatureUserCount() > 0 || directImageUses > 0;
}

void V_Texture::DetachAllUsers()
{
    DrainUsers(
        objectUsers,
        [this](V_Object3D* object) {
            if (object->outsideTexture == this)
                object->ApplyTexture(nullptr, kSideInside);
            else if (object->insideTexture == this)
                object->ApplyTexture(nullptr, kSideOutside);
            else if (object->billboardTexture == this)
                object->SetBillboardTexture(nullptr);
        },
        [this](V_Object3D* object) { RemoveObjectUser(object); });
    DrainUsers(
        surfaceUsers,
        [this](V_Surface* surface) {
            if (surface->outsideTexture == this)
                surface->SetSideTexture(nullptr, kSideInside);
            else if (surface->insideTexture == this)
                surface->SetSideTexture(nullptr, kSideOutside);
        },
        [this](V_Surface* surface) { RemoveSurfaceUser(surface); });
    DrainUsers(
        featureUsers,
        [this](V_Feature* feature) {
            // A listed feature that now holds a different texture keeps it and is only taken off
            // this list.
            if (feature->texture == this)
                feature->SetTexture(nullptr);
        },
        [this](V_Feature* feature) { RemoveFeatureUser(feature); });
}

// Makes the same walk as DetachAllUsers but hands each user the other texture; a null argument
// leads to the same calls as detaching.
void V_Texture::ReplaceWith(V_Texture* other)
{
    // Draining relies on users leaving this list. Given the same texture again, a user could be
    // re-entered without end, or be dropped by the fallback while still showing it.
    if (other == this)
        return;
    DrainUsers(
        objectUsers,
        [this, other](V_Object3D* object) {
            if (object->outsideTexture == this)
                object->ApplyTexture(other, kSideInside);
            else if (object->insideTexture == this)
                object->ApplyTexture(other, kSideOutside);
            else if (object->billboardTexture == this)
                object->SetBillboardTexture(other);
        },
        [this](V_Object3D* object) { RemoveObjectUser(object); });
    DrainUsers(
        surfaceUsers,
        [this, other](V_Surface* surface) {
            if (surface->outsideTexture == this)
                surface->SetSideTexture(other, kSideInside);
            else if (surface->insideTexture == this)
                surface->SetSideTexture(other, kSideOutside);
        },
        [this](V_Surface* surface) { RemoveSurfaceUser(surface); });
    DrainUsers(
        featureUsers,
        [this, other](V_Feature* feature) {
            if (feature->texture == this)
                feature->SetTexture(other);
        },
        [this](V_Feature* feature) { RemoveFeatureUser(feature); });
}
