// V_Surface: what one face of an object carries beyond its geometry: per-side colour and
// texture overrides, the features laid on it, its flat frame and outline, texture
// coordinates, relations to faces of other objects and their overlap bookkeeping, and
// the piece polygons that show it.
//
// Side indexes: 0 the outside, 2 the inside, 1 both. Objects keep their surfaces in a
// face-indexed array and make one on demand (V_Object3D::GetSurface).
//
// This step holds the record and its life cycle; relations, colours, features and
// texture placement arrive later, behind these same calls, which for now do nothing.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/light.h"
#include "scene/vector3.h"

class V_Feature;
class V_Object3D;
class V_PiecePolygon;
class V_Stream;
class V_Texture;
class V_Transform;

// Flags word. Frozen: stored in 'SURF'.
inline constexpr uint16_t kSurfaceOutsideColor = 0x0001;
inline constexpr uint16_t kSurfaceInsideColor = 0x0004;
inline constexpr uint16_t kSurfaceFeatureList0 = 0x0008;  // << side index
inline constexpr uint16_t kSurfaceOutsideTexture = 0x0200;
inline constexpr uint16_t kSurfaceInsideTexture = 0x0800;
inline constexpr uint16_t kSurfaceAnyColor = 0x0007;
inline constexpr uint16_t kSurfaceAnyTexture = 0x0E00;
inline constexpr uint16_t kSurfaceAnythingStored = 0x0E3F;

// Relation list kinds: faces of sibling objects, of the parent, of children.
inline constexpr int32_t kRelationSiblings = 0;
inline constexpr int32_t kRelationParent = 1;
inline constexpr int32_t kRelationChildren = 2;

// One relation or overlap entry: the other object and its surface (8 bytes on the
// design's 32-bit layout; pointer-sized here).
struct V_SurfaceLink {
    V_Object3D* object = nullptr;
    class V_Surface* surface = nullptr;
};

class V_Surface : public V_Object {
public:
    V_Surface() = default;

    // ---- Virtual operations, in slot order ---------------------------------------------
    // The 'SURF' body; nothing is transferred yet (0).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Adds a feature on a side; not yet kept (the caller still owns it).
    virtual void AddFeature(V_Feature* feature, int32_t side);
    // A new, uninitialised feature of this surface's kind; none yet (null).
    [[nodiscard]] virtual V_Feature* NewFeature();

    // Binds to the owner: face frame made (identity), colours black, colour word 0,
    // lists empty, both uncovered flags 1, then SyncColors. Returns 0, or
    // kArrayOutOfMemory when the frame could not be made (Destroy is still safe).
    [[nodiscard]] int32_t Init(V_Object3D* owner);
    // Frees what the surface owns and the surface. Relations held by other surfaces are
    // not touched: callers remove relations first.
    void Destroy() override;

    // ---- Calls the object makes (filled by the surface and relation steps) ------------
    // Brings the per-side colour state in line with the owner's colour word.
    void SyncColors();
    // Scales every feature's outline and position by a 16.16 factor.
    void ScaleFeatures(Fixed factor);
    // Relates this face to another object's face, both ways.
    void AddRelation(V_Object3D* otherObject, V_Surface* otherSurface);
    // Whether a relation of `kind` (any kind when negative) to the object (and surface,
    // when given) exists.
    [[nodiscard]] bool HasRelation(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind) const;
    // Removes relations of `kind` (every kind when negative) to the object (any when
    // null) and surface (any when null), both ways.
    void RemoveRelations(V_Object3D* otherObject, V_Surface* otherSurface, int32_t kind);
    // Removes relations of `kind` whose object is not in `objects`.
    void RemoveRelationsNotIn(const V_TypedArray<V_Object3D*>* objects, int32_t kind);
    // Recomputes the anchor and host objects; and for every child relation, the
    // related surface's host and the related object's relations.
    void RefreshHost();
    void RefreshChildHosts();
    // Piece polygons showing this face (not owned): registered by the pieces as they are
    // built, all forgotten before a rebuild.
    void AddPolygon(V_PiecePolygon* shownBy);
    void ClearPolygons();
    // Places the surface's frame and outline on its face polygon (object space).
    void SetFaceGeometry(const V_Direction16& normal, const V_TypedArray<uint16_t>* indexes,
                         const V_TypedArray<V_Vector3>* vertices);
    // The colour of a side (0 outside, 2 inside) and the colour word the face shows:
    // the owner's unless the surface overrides them.
    void GetSideColor(int32_t side, RGB48& out) const;
    [[nodiscard]] uint16_t GetColorWord() const;
    // Brings the appearance of the features laid on the face up to date.
    void UpdateFeatures();

    // Fields in the design's order.
    V_Object3D* owner = nullptr;
    V_TypedArray<V_SurfaceLink>* relations[3] = {nullptr, nullptr, nullptr};
    V_Transform* faceFrame = nullptr;  // owned; face (x, y, 0) to owner coordinates
    uint16_t flags = 0;
    RGB48 outsideColor{};
    RGB48 insideColor{};
    uint16_t colorWord = 0;
    V_Array* mappingPoints = nullptr;  // owned; 8-byte 16.16 points
    V_Texture* outsideTexture = nullptr;  // not owned; registered as a user
    V_Texture* insideTexture = nullptr;
    V_Array* texCoords[2] = {nullptr, nullptr};       // owned; sides 0 and 2
    V_Array* frameTexCoords[2] = {nullptr, nullptr};  // owned; written by the renderer
    V_TypedArray<V_Feature*>* features[3] = {nullptr, nullptr, nullptr};  // owned with features
    V_TypedArray<V_PiecePolygon*>* polygons = nullptr;  // not owned
    V_PiecePolygon* polygon = nullptr;
    V_TypedArray<V_SurfaceLink>* overlaps[2] = {nullptr, nullptr};
    uint16_t overlapSplit = 0;
    V_Object3D* hostObject = nullptr;
    V_Object3D* anchorObject = nullptr;
    uint16_t contentCounts[6] = {0, 0, 0, 0, 0, 0};
    int32_t uncovered[2] = {0, 0};

protected:
    ~V_Surface() override = default;
};
