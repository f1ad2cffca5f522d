// A scope in which separating planes of a moved object are found through an index of its
// owner's leaves instead of a walk over every leaf (the walk view's billboards turn to the
// eye each frame, and each turn would otherwise test every object of the garden).
#pragma once

#include <cstdint>
#include <vector>

class V_Object3D;

// While a V_PartnerIndex is open, ComputeSeparatingPlanes (object3d.h) asks it first. Per
// owner it keeps, from the first such call on, the owner's leaves in the order
// CollectLeaves gives and the bounding spheres of their pieces sorted along x. A leaf
// passed to ComputeSeparatingPlanes is read live from then on; the others are taken to
// keep their spheres, so while the scope is open objects may change only through Update
// (as a turning billboard does). Adding, removing, rebuilding or destroying an object
// drops every index (Drop), and the next call builds a fresh one.
//
// The planes made are exactly those of the walk: the candidate leaves are those with a
// piece whose sphere meets one of the moved leaf's (ComputeSeparatingPlane makes no plane
// for the others), visited in the owner's leaf order, so records land in the same order.
//
// One scope at a time: a scope opened inside another does nothing. Opened by the walk
// view for the drawing of one frame (views/traversal.cpp).
// The leaves under `object` (the object itself when it is no group), children in order
// and groups flattened: the order ComputeSeparatingPlanes walks. The index keeps its
// leaves in this order too, which is why both take it from here.
void CollectLeaves(V_Object3D* object, std::vector<V_Object3D*>& out);

class V_PartnerIndex {
public:
    V_PartnerIndex();
    ~V_PartnerIndex();
    V_PartnerIndex(const V_PartnerIndex&) = delete;
    V_PartnerIndex& operator=(const V_PartnerIndex&) = delete;

    // False: scopes do nothing, every move walks all leaves. Tests compare both.
    static bool enabled;
    // The tree or an object's pieces changed: every index goes.
    static void Drop();
    // Called by ComputeSeparatingPlanes for `object` under `owner`: true when the planes
    // were made here; false when the caller must walk (no scope open, a group moved, or
    // no memory for the index).
    [[nodiscard]] static bool ComputePlanes(V_Object3D* owner, V_Object3D* object);
    // How many indexes were built since the program started (tests see the index used).
    [[nodiscard]] static int64_t BuildCount();

private:
    bool open_ = false;
};
