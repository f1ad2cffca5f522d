// A scope in which the objects near a changed object are found through indexes instead of a
// walk over every object beside it: the separating planes of a moved or added object (the
// walk view's billboards turn to the eye each frame, and each turn would otherwise test
// every object of the garden) and, during an edit that adds many objects, the children a
// settling object may lie in or hold (a paste into a garden of thousands of plants would
// otherwise test every object of the garden for every object it adds).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class V_Object3D;
class V_Piece;
struct V_Box16;
struct V_Vector3;

// While a V_PartnerIndex is open, ComputeSeparatingPlanes (object3d.h) asks it first. Per
// owner it keeps, from the first such call on, the owner's leaves in the order
// CollectLeaves gives and the bounding spheres of their pieces in bands along y, each band
// sorted along x. A leaf passed to ComputeSeparatingPlanes is read live from then on; the
// others are taken to keep their spheres.
//
// The planes made are exactly those of the walk: the candidate leaves are those with a
// piece whose sphere meets one of the moved leaf's (ComputeSeparatingPlane makes no plane
// for the others), visited in the owner's leaf order, so records land in the same order.
//
// A frame scope (the walk view's, for the drawing of one frame) takes objects to change only
// through Update, as a turning billboard does: adding, removing, rebuilding or destroying an
// object drops every index (Drop), and the next call builds a fresh one.
//
// An edit scope (a Design paste, duplicate or drop: editors/design_clipboard.cpp) keeps its
// indexes through the edit. Objects report what changes (V_Object3D calls the ones below):
// a leaf linked at the end of its owner's leaf order joins the index, read live; a leaf
// unlinked or destroyed leaves it; a leaf whose world geometry changed is read live; any
// other change of order drops that owner's index. Every few dozen leaves read live go into
// a second sorted layer, and once the first layer holds too few of the leaves the index is
// built again from the tree, so an edit of any size costs in proportion to what it adds.
// The same scope indexes, per parent of many children, each child's reach (the world boxes
// of its solid leaves, groups searched through) for the settling of added objects
// (ChildrenNear), kept the same way. Owners and parents of a few dozen children or fewer
// are walked: an edit settles objects into small ones (a bed) as often as into the garden.
//
// An edit scope's indexes outlive it: the next edit scope takes them up as they are, so a
// paste after a paste does not index the whole garden again. Between the two, every change
// an object reports (joining or leaving a parent, linking, moving, being rebuilt or
// destroyed, a twin parting from its lead) is looked at, and one in the tree of a kept
// index drops them all, but for a move, which the kept index follows as an edit's does; a
// frame scope keeps its own indexes and leaves those.
//
// One scope at a time: a scope opened inside another does nothing.
//
// The leaves under `object` (the object itself when it is no group), children in order
// and groups flattened: the order ComputeSeparatingPlanes walks. The index keeps its
// leaves in this order too, which is why both take it from here.
void CollectLeaves(V_Object3D* object, std::vector<V_Object3D*>& out);

class V_PartnerIndex {
public:
    enum class Use { Frame, Edits };
    explicit V_PartnerIndex(Use use = Use::Frame);
    ~V_PartnerIndex();
    V_PartnerIndex(const V_PartnerIndex&) = delete;
    V_PartnerIndex& operator=(const V_PartnerIndex&) = delete;

    // False: scopes do nothing, every change walks all leaves and children. Tests compare
    // both.
    static bool enabled;
    // A world just read: its root's indexes are made now, while the read has its objects
    // at hand, and kept for the first edit (a paste into a garden just opened builds
    // none). Does nothing inside a scope.
    static void Prepare(V_Object3D* root);
    // Every index goes, those kept between edit scopes too.
    static void Drop();
    // An edit scope's searches will be made for `objects` (not yet in the tree, or where
    // they are) once moved by `shift` (world, 16.16): the indexes built from then on sort
    // only what reaches near them, and one is built whole when a search reaches beyond
    // (a paste into a large garden builds its indexes from the area it pastes into). Does
    // nothing outside an edit scope.
    static void Focus(const std::vector<V_Object3D*>& objects, const V_Vector3& shift);
    // Called by ComputeSeparatingPlanes for `object` under `owner`: true when the planes
    // were made here; false when the caller must walk (no scope open, an object the index
    // does not know, or no memory for the index).
    [[nodiscard]] static bool ComputePlanes(V_Object3D* owner, V_Object3D* object);
    // The children of `parent` whose reach meets `box` (a solid's world box), in child
    // order: every other child answers 'apart' when a solid of that box is classified
    // against it or it against the solid. False when the caller must test every child (no
    // edit scope, a parent of few children, no memory).
    [[nodiscard]] static bool ChildrenNear(V_Object3D* parent, const V_Box16& box, std::vector<V_Object3D*>& out);
    // The leaves of `owner` with a piece whose sphere meets `piece`'s (twins left out, as
    // ComputePlanes meets them), each with its place in the owner's leaf order, and in
    // `self` the place of the piece's own leaf: places only to be compared. False when the
    // caller must walk the owner's leaves (no scope, few children, a leaf not indexed).
    [[nodiscard]] static bool LeavesMeeting(V_Object3D* owner, const V_Piece& piece, int32_t& self,
                                            std::vector<std::pair<int32_t, V_Object3D*>>& out);

    // What V_Object3D reports while a scope is open (each does nothing otherwise): the
    // object's pieces were linked with / unlinked from its owner (LinkPiecesToOwner,
    // UnlinkPiecesFromOwner); its world geometry changed; an object is destroyed or its
    // pieces are (DestroyPieces). A child joining the end of its parent's list or leaving
    // it comes through V_Object3D::childWatch, which an edit scope sets (ChildJoined,
    // ChildLeft below).
    static void Linked(V_Object3D* owner, V_Object3D* object);
    static void Unlinked(V_Object3D* owner, V_Object3D* object);
    static void GeometryChanged(V_Object3D* object);
    static void Forget(const V_Object3D* object);
    // A piece of `leaf` was a twin and is one no more (V_Piece::LeaveTwins): the layers
    // hold no sphere of a twin, so the leaf is read live from now on. A frame scope drops
    // its indexes.
    static void LeftTwins(const V_Object3D* leaf);

    // How many indexes (of leaves or of children) were built since the program started
    // (tests see the index used, and not built again for every object added).
    [[nodiscard]] static int64_t BuildCount();
    // How many partner leaves the indexes handed the leaves whose planes they made, since
    // the program started (tests see a copy pasted onto a stack meet the stack's leads, not
    // every copy).
    [[nodiscard]] static int64_t PartnersMet();

private:
    static void ChildJoined(V_Object3D* parent, V_Object3D* child);
    static void ChildLeft(V_Object3D* parent, V_Object3D* child);
    bool open_ = false;
};
