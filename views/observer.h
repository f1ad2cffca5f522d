// V_Observer: the camera of the walk views. It holds the eye in whole world units and its
// turn in 256ths, the lens and view size, the divide tables and frustum constants the 3-D
// pipeline culls and projects with (views/view_pipeline.cpp), the cell that holds the eye
// and the thirteen option bytes that decide how a frame is drawn.
//
// World: x, y, z signed 16-bit, z up; yaw 0 looks along +y, a growing yaw turns towards -x.
// View space: lateral (right), depth (along the line of sight), height (up), in 1/64 world
// unit. Screen: pixels from the view centre, x right, y up.
//
// Every change of what a frame shows (position, angles, lens, view size, a move,
// AttachWorld) bumps the scene's frame stamp; setting what is already set does not.
// Until both SetLens and SetViewHalfSize have given usable values, K is 0 and the tables
// and frustum constants stay zero: the pipeline then culls everything.
//
// Life: NewObject<V_Observer>(), Init(scene), ..., Destroy. The scene must outlive it.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "framework/fixed.h"
#include "framework/plane_geometry.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "raster/projected_vertex.h"
#include "scene/vector3.h"

class V_Feature;
class V_Object3D;
class V_Piece;
class V_PiecePolygon;
struct V_PieceRenderRecord;
class V_Scene;

// Option bits of SetOptions / GetOptions; bit n is option byte n.
inline constexpr uint32_t kOptSeeInto = 0x0001;      // outer pass: see into translucent faces
inline constexpr uint32_t kOptSeeOut = 0x0002;       // inner pass: see the cell beyond
inline constexpr uint32_t kOptLinked = 0x0004;       // inner pass: linked objects drawn through
inline constexpr uint32_t kOptOutline = 0x0008;      // faces outlined
inline constexpr uint32_t kOptFill = 0x0010;         // faces and background filled
inline constexpr uint32_t kOptLighting = 0x0020;     // lit colours
inline constexpr uint32_t kOptReserved6 = 0x0040;    // stored and returned only
inline constexpr uint32_t kOptMonochrome = 0x0080;   // black on white, no textures
inline constexpr uint32_t kOptBlackEdges = 0x0100;   // black face edges
inline constexpr uint32_t kOptTint = 0x0200;         // translucency by tinting
inline constexpr uint32_t kOptDither = 0x0400;       // dithered fills
inline constexpr uint32_t kOptMeasure = 0x0800;      // measure mode: bounds collected
inline constexpr uint32_t kOptTextures = 0x1000;     // textures, billboards, sky
inline constexpr int32_t kOptionCount = 13;

// Render flags derived from the options. 4, 8 and 0x10 are the polygon entry points' flag
// bits (raster/clip_region.h); 0x20 is read by the traversal only.
inline constexpr int32_t kRenderOutline = 0x04;
inline constexpr int32_t kRenderFill = 0x08;
inline constexpr int32_t kRenderDither = 0x10;
inline constexpr int32_t kRenderMeasure = 0x20;

// Plane bits of the view pyramid: sphere test, clipper and projection.
inline constexpr int32_t kPlaneRight = 1;
inline constexpr int32_t kPlaneTop = 2;
inline constexpr int32_t kPlaneLeft = 4;
inline constexpr int32_t kPlaneBottom = 8;

// K never reaches 8192: the divide table A has 8192 entries.
inline constexpr uint32_t kMaxProjectionFactor = 8191;
inline constexpr int32_t kDivideTableA = 8192;
inline constexpr int32_t kDivideTableB = 2048;
inline constexpr int32_t kDivideTableC = 1024;
inline constexpr int32_t kDivideTableD = 128;

// A view vertex (16 bytes): the elements of an object's view-vertex list (the object's
// faceCache) and of a feature's vertex list. After projection the list's first 8 n bytes
// hold the n screen points (Point2, vertex order), written over the vertices as they are
// consumed; ScreenPoints() gives that view.
struct V_ViewVertex {
    int32_t lateral = 0;  // 1/64 world unit, right of the line of sight
    int32_t depth = 0;    // 1/64 world unit, along the line of sight
    int32_t height = 0;   // 1/64 world unit, up
    int32_t flags = 0;    // 0 after the transform; bits 0..3: made by clipping on that
                          // plane; negative (bits above 7 set): outside a clipped plane
};
static_assert(sizeof(V_ViewVertex) == 16);
inline constexpr int32_t kVertexOutside = static_cast<int32_t>(0xFFFFFF00u);

// The screen points stored over a view-vertex list (valid after ProjectVertices).
[[nodiscard]] inline Point2* ScreenPoints(V_Array& viewList)
{
    return static_cast<Point2*>(viewList.Data());
}

// What a piece's screen bounds (pixels from the view centre, x right, y up) must reach to
// meet an area of the screen: its right bound at least minRight, its left bound at most
// maxLeft, its lower bound at most maxBottom and its upper bound at least minTop.
struct V_ScreenReach {
    int64_t minRight = 0;
    int64_t maxLeft = 0;
    int64_t maxBottom = 0;
    int64_t minTop = 0;
};

class V_Observer : public V_Object {
public:
    V_Observer() = default;

    // ---- Virtual operations, in slot order ------------------------------------------------
    // Options, pose, lens and view size zero; divide tables zero-filled; the cell is the
    // root's piece, searched down. 0, or kArrayOutOfMemory (Destroy is then safe).
    [[nodiscard]] virtual int32_t Init(V_Scene* newScene);
    void Destroy() override;
    // Nothing when unchanged; else stores (z not clamped), searches the cell, bumps.
    virtual void SetPosition(int16_t newX, int16_t newY, int16_t newZ);
    // 16.16, rounded halves up, then SetPosition.
    virtual void SetPositionFixed(Fixed fx, Fixed fy, Fixed fz);
    // Each modulo 256; nothing when unchanged; the cell is not searched.
    virtual void SetAngles(int32_t newRoll, int32_t newPitch, int32_t newYaw);
    // Pitch and roll to 0.
    virtual void Level();
    // Forward, sideways, up; turns of yaw, pitch, roll. x, y clamped to 16 bits, z to
    // 1..32767, angles modulo 256.
    virtual void Move(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw, int32_t turnPitch,
                      int32_t turnRoll);
    // Move's step, with the walk path tested for solid faces (views/walk_collision.h) when
    // the eye changes cell or touches a piece; a blocked step is pulled back by halves
    // into the old cell (Beep kind 2). The turns always apply.
    virtual void MoveWithCollision(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw,
                                   int32_t turnPitch, int32_t turnRoll);
    // Empty here: the scene observer's orbit.
    virtual void Orbit(int32_t a, int32_t b);
    // A step along the world's axes (dx, dy, dz in whole units) with the turns, clamped as
    // Move clamps; with `collide`, through MoveWithCollision's test. The paced walk takes
    // its steps this way: its fractions are kept in world axes, so no rounding of a
    // heading's sine makes a step of one unit longer or shorter than asked.
    void Shift(int32_t dx, int32_t dy, int32_t dz, int32_t turnYaw, int32_t turnPitch, int32_t turnRoll,
               bool collide);

    // ---- Options ---------------------------------------------------------------------------
    void SetOptions(uint32_t word);
    [[nodiscard]] uint32_t GetOptions(uint32_t mask) const;
    // Whether any of `bits` is on. Reads only the asked options' bytes: every face drawn
    // asks several.
    [[nodiscard]] bool Option(uint32_t bits) const
    {
        for (uint32_t rest = bits; rest != 0; rest &= rest - 1) {
            const int n = std::countr_zero(rest);
            if (n < kOptionCount && options[n] != 0)
                return true;
        }
        return false;
    }

    // ---- Pose --------------------------------------------------------------------------------
    // 16.16 angles in 256ths: rounded and stored modulo 256, sines and cosines from the
    // exact unrounded value.
    void SetAnglesFixed(Fixed fRoll, Fixed fPitch, Fixed fYaw);
    void UpdateTrig();
    // Root piece as the cell, search, bump.
    void AttachWorld();
    // Climbs to a cell that holds the eye strictly, then descends into contained pieces;
    // the boundary list keeps the visible pieces the eye touches.
    void FindCurrentCell();

    // ---- Lens and view -----------------------------------------------------------------------
    void SetViewHalfSize(int32_t w, int32_t h);
    // A focal length or film width <= 0 keeps the previous lens.
    void SetLens(int32_t focal, int32_t film);
    void BuildDivideTables();
    void ComputeFrustumShifts();

    // ---- Frames ------------------------------------------------------------------------------
    // One frame into gCurrentPane (nothing without one).
    void DrawFrame(int32_t allowInterrupt);
    // Places the eye so that the measured box fills a view of this aspect; an empty box
    // (max < min on an axis) leaves the pose.
    void FitDistance(int32_t width, int32_t height);

    // ---- 3-D pipeline (views/view_pipeline.cpp) ----------------------------------------------
    // -1 outside the pyramid or behind the eye, else the guard-plane bits crossed; the
    // centre depth (world units) is written unless the sphere is behind the eye.
    [[nodiscard]] int32_t TestSphere(const V_Point16& centre, int16_t radius, int16_t& outDepth) const;
    // World vertices (12-byte 16.16 points) to view vertices; the view list is resized.
    void TransformVertices(const V_Array& world, V_Array& view) const;
    // The same from `n` points (a render record's copy of a list).
    void TransformVertices(const V_Vector3* world, int32_t n, V_Array& view) const;
    // Classifies and clips the polygons (list of V_PiecePolygon*) against the plane bits;
    // 1 when any survives. Given the piece whose list it is, also writes the piece's shown
    // masks, so that drawing need not look at the faces that are not drawn.
    [[nodiscard]] int32_t SetupFaces(V_Array& polygons, const V_Array& world, V_Array& view, int32_t planeBits,
                                     V_Piece* piece = nullptr);
    // SetupFaces for a piece none of whose faces is clipped, from its render record (current:
    // not stale): the same shown masks and features answer, written into the piece, which is
    // marked as set up from its record; the polygons are left unread and unwritten.
    [[nodiscard]] int32_t SetupFacesFromRecord(const V_PieceRenderRecord& record, std::span<const V_Vector3> world,
                                               V_Piece& piece) const;
    [[nodiscard]] int32_t SetupFeature(V_Feature& feature, int32_t planeBits);
    // Projects through the divide tables; projected list (14-byte records) and bounds are
    // optional. Bounds: (x, depth in 1/64 units, y).
    void ProjectVertices(V_Array& view, V_Array* projected, int32_t* outMin, int32_t* outMax) const;
    // The crossing of edge A-B with a plane, from the signed distances of its ends (of
    // opposite signs): t = dA / (dA - dB). The vertex's flags are 0; pairs are 16.16.
    [[nodiscard]] static V_ViewVertex InterpolateVertex(const V_ViewVertex& a, const V_ViewVertex& b, int64_t dA,
                                                        int64_t dB);
    static void InterpolateTexCoord(Fixed uA, Fixed vA, Fixed uB, Fixed vB, int64_t dA, int64_t dB, Fixed& outU,
                                    Fixed& outV);
    // Whether every point of a world box (whole units) projects, as ProjectVertices projects
    // an unclipped vertex, strictly beyond one of the screen bounds `reach` gives. False
    // when that is not certain: a corner near or behind the eye, far enough out that the
    // set-up would clip the piece, or within a margin of the bound that covers the
    // transform's truncation and the divide tables' steps.
    [[nodiscard]] bool BoxProjectsBeyond(const V_Box16& box, const V_ScreenReach& reach) const;
    // Signed distance of a view vertex to one side plane (>= 0 inside).
    [[nodiscard]] int64_t PlaneDistance(const V_ViewVertex& v, int32_t plane) const;

    [[nodiscard]] const uint32_t* TableA() const { return tableA != nullptr ? static_cast<const uint32_t*>(tableA->Data()) : nullptr; }
    [[nodiscard]] const uint16_t* TableB() const { return tableB != nullptr ? static_cast<const uint16_t*>(tableB->Data()) : nullptr; }
    [[nodiscard]] const uint16_t* TableC() const { return tableC != nullptr ? static_cast<const uint16_t*>(tableC->Data()) : nullptr; }
    [[nodiscard]] const uint16_t* TableD() const { return tableD != nullptr ? static_cast<const uint16_t*>(tableD->Data()) : nullptr; }
    [[nodiscard]] bool HasProjection() const { return k != 0 && halfWidth >= 1 && halfHeight >= 1; }

    // ---- Fields in the design's order ------------------------------------------------------
    V_Scene* scene = nullptr;
    uint8_t options[kOptionCount] = {};
    int16_t renderFlags = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    int16_t roll = 0;
    int16_t pitch = 0;
    int16_t yaw = 0;
    int16_t sinRoll = 0;
    int16_t sinPitch = 0;
    int16_t sinYaw = 0;
    int16_t cosRoll = 0;
    int16_t cosPitch = 0;
    int16_t cosYaw = 0;
    V_Piece* cell = nullptr;
    V_TypedArray<V_Piece*>* boundaryPieces = nullptr;
    int16_t focalLength = 0;
    int16_t filmWidth = 0;
    int16_t k = 0;
    int16_t progressCounter = 0;
    V_TypedArray<uint32_t>* tableA = nullptr;
    V_TypedArray<uint16_t>* tableB = nullptr;
    V_TypedArray<uint16_t>* tableC = nullptr;
    V_TypedArray<uint16_t>* tableD = nullptr;
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
    V_TypedArray<Point2>* viewRect = nullptr;
    int16_t sx1 = 0;
    int16_t sx2 = 0;
    int16_t sy1 = 0;
    int16_t sy2 = 0;
    int16_t normX = 0;
    int16_t normY = 0;
    int16_t edgeX = 0;
    int16_t edgeY = 0;
    int16_t gz = 0;
    int16_t gl = 0;
    int16_t normG = 0;
    uint32_t frameStart = 0;
    int16_t boundsMin[3] = {0, 0, 0};
    int16_t boundsMax[3] = {0, 0, 0};
    V_TypedArray<uint16_t>* clipIndexScratch = nullptr;
    // Kept beside the design's fields: the allow-interrupt flag of the last DrawFrame and
    // the feature clip scratch (16-byte view vertices).
    int32_t allowInterrupt = 0;
    V_TypedArray<V_ViewVertex>* featureClipScratch = nullptr;
    // Kept from frame to frame for their room, so that a steady walk takes no memory: the
    // face and feature clipping's working lists and the sky card's one-face list.
    std::vector<uint16_t> clipInput;
    std::vector<V_ViewVertex> featureClipInput;
    std::vector<V_ViewVertex> featureClipOutput;
    V_TypedArray<V_PiecePolygon*>* skyFaces = nullptr;
    // The world whose lists were last sized (PrepareWalkLists), and the count of objects
    // joined or rebuilt then (V_Object3D::WorldChanges).
    const V_Object3D* listsRoot = nullptr;
    uint64_t listsChanges = 0;

protected:
    // Move's world step for forward and sideways (the byte table's -128 and rounding-down
    // shifts).
    void StepAxes(int32_t forward, int32_t sideways, int64_t& dx, int64_t& dy) const;
    // The steps after the axes are known, plain and with the collision test.
    void ApplyStep(int64_t dx, int64_t dy, int32_t up, int32_t turnYaw, int32_t turnPitch, int32_t turnRoll);
    void ApplyStepWithCollision(int64_t dx, int64_t dy, int32_t up, int32_t turnYaw, int32_t turnPitch,
                                int32_t turnRoll);

    ~V_Observer() override = default;

private:
    void BumpStamp();
};

// The render scratch: four lists of 8-byte texture pairs, count 0, locked; the face
// set-up's ping-pong buffers (A pair for side 0, B pair for side 2). Made by
// InitAppSubsystems, freed by ShutdownAppSubsystems; null before and after.
extern V_Array* gTexCoordScratchA0;
extern V_Array* gTexCoordScratchA1;
extern V_Array* gTexCoordScratchB0;
extern V_Array* gTexCoordScratchB1;
void InitRenderScratch();
void FreeRenderScratch();

// The tint record handed down a frame: the colour and accumulated opacity of the
// translucent faces in front. Level < 0x1000 no tint, up to 0xEFFF blend, above replace.
struct V_Tint {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t level = 0;
};
