// V_Scene: the holder of a document's world. It makes the world root and every object
// read or copied into the scene (through the virtual CreateRoot, which the design
// documents override to make garden objects) and keeps the 16-bit frame stamp that
// cached per-frame data is compared against.
//
// Life: NewObject<V_Scene>(), Attach(owner), ..., Destroy (which destroys the root and
// its whole tree).
#pragma once

#include <cstdint>

#include "framework/v_object.h"

class V_Object3D;

// Steps a 16-bit change stamp, skipping 0 (0 means "never stamped" to the caches).
constexpr void NextStamp(uint16_t& stamp)
{
    ++stamp;
    if (stamp == 0)
        ++stamp;
}

class V_Scene : public V_Object {
public:
    V_Scene() = default;

    // Stores the owner, stamp 1, and makes the world root through CreateRoot, initialised
    // with this scene and made the world root. The root is null when no memory could be
    // had.
    void Attach(V_Object* newOwner);
    // A zero-filled, uninitialised object for this scene; the caller runs its Init with
    // the scene. Null when no memory could be had.
    [[nodiscard]] virtual V_Object3D* CreateRoot();
    // Whether this is a design document's scene (V_DesignWorldFactory); only there does a
    // read object become the ground (not one read from a clip).
    [[nodiscard]] virtual bool IsDesignScene() const { return false; }
    // When the root carries the sky mark, destroys the plant list's sky object first;
    // then the root with its tree, then the holder.
    void Destroy() override;

    // Fields in the design's order.
    V_Object* owner = nullptr;  // the document (controller); not owned
    uint16_t frameStamp = 0;    // 1 after Attach, never 0
    V_Object3D* root = nullptr;
    // Set while a clip of objects (a paste, a gallery drop) is read into the scene: the
    // objects read keep the lock they were stored with, and the garden keeps its ground.
    bool readingClip = false;

protected:
    ~V_Scene() override = default;
};
