// V_Feature: a flat polygon laid on one side of a face (a window, a door, paving, a
// panel). Its outline is in its own flat coordinates, placed on the face by a 2-D
// transform (`placement`); the face frame of its surface maps it into the object, the
// object's world transform into the world. It has its own colour and colour word, an
// optional texture, a name and application data, and caches the renderer fills.
//
// Life: made by a surface's NewFeature (zero-filled), Init, then MakePolygon or a 'POLY'
// chunk makes it a polygon (kind 6); only polygons join a surface (V_Surface::AddFeature),
// which owns and destroys it from then on. Every shape or placement edit ends with the
// virtual Update, which recomputes everything derived.
//
// Stored form, the body of a 'FEAT' chunk after the surface's 16-bit side index:
//   'NAME' the name bytes; 'DATA' the data bytes (both only when present);
//   'COLR' one typed field 111: red, green, blue, colour word (high bytes only survive);
//   'SFTX' the texture (only when there is one; feature_texture.cpp);
//   'POLY' 16-bit subtype, 16-bit count, then each point as field 106 (x, y, 16.16);
//   'POSN' the 24-byte 2-D placement (V_Transform::SerializePosition2D).
// A read feature is not updated; its surface's reader adds it when it is a polygon.
//
// Coverage (surface_relations.cpp): per overlap list of the owner surface, `covered`
// holds the indexes of the list entries that cover part of the feature, sorted, and
// `uncovered` says whether part of it is still uncovered.
#pragma once

#include <cstdint>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "scene/vector3.h"

class V_Stream;
class V_Surface;
class V_Texture;
struct V_ShadeRecord;
class V_Transform;

// Kinds. Frozen: the only two values.
inline constexpr int32_t kFeatureShapeless = 10;
inline constexpr int32_t kFeaturePolygon = 6;

// Chunk tags of the 'FEAT' body. Frozen: on disk.
inline constexpr uint32_t kChunkFeatureName = FourCC("NAME");
inline constexpr uint32_t kChunkFeatureData = FourCC("DATA");
inline constexpr uint32_t kChunkFeatureColor = FourCC("COLR");
inline constexpr uint32_t kChunkFeatureTexture = FourCC("SFTX");
inline constexpr uint32_t kChunkFeaturePolygon = FourCC("POLY");
inline constexpr uint32_t kChunkFeaturePosition = FourCC("POSN");

// The names that make a feature a door or a gate (the shipped doors gallery gives them to a
// door's or gate's leaf): such a feature stands on its face's bottom edge when a gallery
// drop puts it on a face. Windows and wall patterns carry no such name.
inline constexpr const char* kFeatureNameDoor = "Door";
inline constexpr const char* kFeatureNameGate = "Gate";

// ExtendBounds: which points.
inline constexpr int32_t kFeatureFacePoints = 1;
inline constexpr int32_t kFeatureWorldPoints = 2;

class V_Feature : public V_Object {
public:
    V_Feature() = default;

    // ---- Virtual operations, in slot order ---------------------------------------------
    // The 'FEAT' body (see the top). Writing: 0 or the first stream error. Reading: 0,
    // kSceneBadBody for a 'POLY' whose count is negative or beyond the chunk or which ends
    // early, a stream error, or kLoadCancelled when the progress window was cancelled.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Kind 10, everything cleared, the lists and the placement (identity) made.
    virtual void Init();
    // Frees everything owned and the feature.
    void Destroy() override;
    virtual void SetSubtype(int16_t newSubtype) { subtype = newSubtype; }
    // Recomputes what follows from outline and placement: winding, texture placement,
    // face points, world points, the object's piece bounds, coverage.
    virtual void Update();

    // ---- Shape and placement (each ends with Update unless said otherwise) -------------
    // Kind 6, subtype 1, the points (8-byte 16.16) copied, placed at (x, y), colour black
    // with colour word 0xFFFF.
    void MakePolygon(const V_TypedArray<V_Point2>& points, Fixed x, Fixed y);
    // index 0 to count (count appends); others ignored.
    void InsertOutlinePoint(int32_t index, const V_Point2& point);
    // Only for a valid index while more than three points remain.
    void DeleteOutlinePoint(int32_t index);
    void MovePoint(int32_t index, Fixed dx, Fixed dy);
    // Moves the point and the next one (the last point's next is the first).
    void MoveEdge(int32_t index, Fixed dx, Fixed dy);
    void Translate2D(Fixed dx, Fixed dy);
    void Rotate2DAbout(Fixed angle, Fixed x, Fixed y);
    void SetAngle(Fixed angle);
    void Scale2DAbout(Fixed sx, Fixed sy, Fixed x, Fixed y);
    void SetScale2D(Fixed sx, Fixed sy);
    // Multiplies the outline points and the placement's x and y by a 16.16 factor; no
    // Update (the object's rebuild follows).
    void ScaleBy(Fixed factor);

    // ---- Queries ------------------------------------------------------------------------
    [[nodiscard]] int16_t GetSubtype() const { return subtype; }
    [[nodiscard]] bool IsPolygon() const;
    [[nodiscard]] bool IsRoundPolygon() const { return kind == kFeaturePolygon && subtype == 3; }
    [[nodiscard]] bool IsScaled() const;
    [[nodiscard]] bool IsRotated() const;
    [[nodiscard]] int32_t PointCount() const { return outline != nullptr ? outline->Count() : 0; }
    // Widens a box of whole units by the face points (kFeatureFacePoints) or the world
    // points (any other value): minimums take the floor, maximums the ceiling.
    void ExtendBounds(V_Box16& box, int32_t which) const;

    // ---- Colour and lighting --------------------------------------------------------------
    // Stores both; a real colour word recomputes the coverage; then the shading.
    void SetColor(const RGB48& newColor, uint16_t newColorWord);
    [[nodiscard]] const RGB48& GetColor() const { return color; }
    [[nodiscard]] uint16_t GetColorWord() const { return colorWord; }
    // The two lit colours and shade entries from the lights of the object and of its
    // parent, on the face polygon's world normal (negated for the outside).
    void RecomputeShading();

    // ---- Texture (feature_texture.cpp) -----------------------------------------------------
    [[nodiscard]] V_Texture* GetTexture() const { return texture; }
    [[nodiscard]] V_Array* GetTexCoords() const { return texCoords; }
    [[nodiscard]] V_Array* GetFrameTexCoords() const { return frameTexCoords; }
    // The feature leaves the old texture's users and joins the new one's, then places it;
    // nothing when it is the feature's texture already.
    void StoreTexture(V_Texture* newTexture);
    // StoreTexture when the texture differs, and the placement once more.
    void SetTexture(V_Texture* newTexture);
    // Texture coordinates of the outline for the feature's texture; nothing without a
    // texture, an outline, an owner or the owner's object.
    void PlaceTexture();
    // The 'SFTX' body, both ways; 0 or a stream error.
    [[nodiscard]] int32_t SerializeTexture(V_Stream& stream);

    // ---- Coverage (surface_relations.cpp) ----------------------------------------------------
    // Starts both lists' coverage over.
    void RecomputeCoverage();
    // Entries first..last of overlap list k were just inserted.
    void CoverRange(int32_t first, int32_t last, int32_t k);
    // Entries first..last of overlap list k are about to be removed.
    void UncoverRange(int32_t first, int32_t last, int32_t k);

    // ---- Name, data and mark ----------------------------------------------------------------
    void SetName(const uint8_t* bytes, int32_t length);
    void SetData(const uint8_t* bytes, int32_t length);
    [[nodiscard]] V_TypedArray<uint8_t>* GetName() const { return name; }
    [[nodiscard]] V_TypedArray<uint8_t>* GetData() const { return data; }
    // True when the name is exactly kFeatureNameDoor or kFeatureNameGate.
    [[nodiscard]] bool IsDoorOrGate() const;
    void SetMarked(uint16_t value) { mark = value; }

    // Fields in the design's order.
    V_Surface* owner = nullptr;  // the surface whose list holds the feature; not owned
    int32_t kind = 0;
    V_TypedArray<uint8_t>* name = nullptr;  // bytes, no terminator
    V_TypedArray<uint8_t>* data = nullptr;
    V_Array* texCoords = nullptr;       // 8-byte (u, v) pairs
    V_Array* frameTexCoords = nullptr;  // the renderer's per-frame pairs
    V_Texture* texture = nullptr;       // not owned; registered as a feature user
    const V_ShadeRecord* outsideShade = nullptr;  // records of gShadeTables
    const V_ShadeRecord* insideShade = nullptr;
    V_Array* screenCache = nullptr;  // 14-byte records, the renderer's
    uint16_t mark = 0;
    int16_t subtype = 0;  // outline style: 1 free, 2 axis-aligned, 3 circular
    V_TypedArray<V_Point2>* outline = nullptr;
    RGB48 color{};
    uint16_t colorWord = 0;
    RGB48 outsideLit{};
    RGB48 insideLit{};
    V_Transform* placement = nullptr;  // owned
    V_TypedArray<V_Vector3>* facePoints = nullptr;   // the outline in object coordinates
    V_TypedArray<V_Vector3>* worldPoints = nullptr;  // the outline in world coordinates
    uint16_t clipStamp = 0;
    uint8_t clipResult = 0;
    V_Array* faceCache = nullptr;  // 16-byte records, the renderer's
    V_TypedArray<int32_t>* covered[2] = {nullptr, nullptr};
    int32_t uncovered[2] = {0, 0};

protected:
    ~V_Feature() override = default;

private:
    // The 'POLY' body being read.
    [[nodiscard]] int32_t ReadOutline(V_Stream& stream);
    void ComputeFacePoints();
    void ComputeWorldPoints();
};
