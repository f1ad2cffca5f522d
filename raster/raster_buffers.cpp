// The textured rasteriser's scratch arrays and the square-root table.
#include "raster/raster_buffers.h"

#include "framework/v_object.h"

// Owns the rasteriser's scratch memory and answers square roots from a small table.
// InitRasterBuffers must run first: it fills the table and makes the arrays empty but locked. The
// two grow functions then enlarge them for a polygon of n vertices, and the Next functions hand
// out each ring's element pointers in turn. Pointers taken before a grow must not be used after
// it, because a grown block may move. FreeRasterBuffers undoes it all and leaves the globals null.
V_Array* gSliceUVRing[kRingSize] = {};
V_Array* gSliceVertexRing[kRingSize] = {};
V_Array* gPieceUVRing[kRingSize] = {};
V_Array* gPieceVertexRing[kRingSize] = {};
V_Array* gFaceVertices = nullptr;
TexturePair* gSliceOutUV = nullptr;
Point3* gSliceOutVertices = nullptr;
TexturePair* gPieceOutUV = nullptr;
Point2* gPieceOutPoints = nullptr;
Fixed gSqrtTable[kSqrtTableSize] = {};

namespace {

// The arrays behind the four output pointers above. GrowPieceBuffers takes the pointers from them
// again after it has resized them.
V_Array* gSliceOutUVArray = nullptr;
V_Array* gSliceOutVertexArray = nullptr;
V_Array* gPieceOutUVArray = nullptr;
V_Array* gPieceOutPointArray = nullptr;

// Turn indices of the four rings, -1 at start.
int32_t gSliceUVTurn = -1;
int32_t gSliceVertexTurn = -1;
int32_t gPieceUVTurn = -1;
int32_t gPieceVertexTurn = -1;

// Capacities in polygon vertices, recorded only once every array covered has grown.
int32_t gRingCapacity = 0;
int32_t gPieceCapacity = 0;

// Returns the array already locked, the state GrowArray, NextOf and FreeArray expect, or null when
// it could not be made.
V_Array* MakeArray(int32_t elementSize)
{
    auto* a = NewObject<V_Array>();
    if (a == nullptr)
        return nullptr;
    if (a->Init(0, elementSize, 8) != 0) {
        a->Destroy();
        return nullptr;
    }
    (void)a->Lock();
    return a;
}

// Takes the pointer by reference to null it, so a second call does nothing.
void FreeArray(V_Array*& a)
{
    if (a == nullptr)
        return;
    a->Unlock();
    a->Destroy();
    a = nullptr;
}

// Unlock, set the count, lock again; an array already large enough is left alone.
bool GrowArray(V_Array* a, int64_t count)
{
    // The limit keeps the cast to 32 bits below exact, and even 12-byte elements stay under 2^31
    // bytes (134217727 * 12 = 1610612724).
    if (a == nullptr || count > 0x7FFFFFF)
        return false;
    if (a->Count() >= count && a->Data() != nullptr)
        return true;
    a->Unlock();
    // Locked again even when this fails, so the lock FreeArray releases is held either way.
    const int32_t r = a->SetCount(static_cast<int32_t>(count));
    (void)a->Lock();
    return r == 0 && a->Data() != nullptr;
}

template <class T>
T* NextOf(V_Array* const (&ring)[kRingSize], int32_t& turn)
{
    // From -1 to 0, from 3 to 4, from 4 back to 0. The turn advances even when the array there is
    // null.
    turn = turn >= kRingSize - 1 ? 0 : turn + 1;
    V_Array* a = ring[turn];
    return a != nullptr ? static_cast<T*>(a->Data()) : nullptr;
}

void BuildSqrtTable()
{
    // k * 256 read as 16.16 is k / 256: k = 64 gives 0x4000, which is 0.25, and the entry becomes
    // 0x8000, which is 0.5.
    for (int32_t k = 64; k < 256; ++k)
        gSqrtTable[k - 64] = DoubleToFixed(SafeSqrt(FixedToDouble(k * 256)));
}

// The data pointers and capacities describe arrays that are about to be made or freed:
// they are taken again on the next growth.
void ForgetBufferViews()
{
    gSliceOutUV = nullptr;
    gSliceOutVertices = nullptr;
    gPieceOutUV = nullptr;
    gPieceOutPoints = nullptr;
    gRingCapacity = 0;
    gPieceCapacity = 0;
}

}  // namespace

// The null tests keep arrays from an earlier call and try again only those that are still null.
void InitRasterBuffers()
{
    BuildSqrtTable();
    for (int32_t i = 0; i < kRingSize; ++i) {
        if (gSliceUVRing[i] == nullptr)
            gSliceUVRing[i] = MakeArray(sizeof(TexturePair));
        if (gSliceVertexRing[i] == nullptr)
            gSliceVertexRing[i] = MakeArray(sizeof(Point3));
        if (gPieceUVRing[i] == nullptr)
            gPieceUVRing[i] = MakeArray(sizeof(TexturePair));
        if (gPieceVertexRing[i] == nullptr)
            gPieceVertexRing[i] = MakeArray(sizeof(Point3));
    }
    if (gFaceVertices == nullptr)
        gFaceVertices = MakeArray(sizeof(Point3));
    gSliceUVTurn = gSliceVertexTurn = gPieceUVTurn = gPieceVertexTurn = -1;
    if (gSliceOutUVArray == nullptr)
        gSliceOutUVArray = MakeArray(sizeof(TexturePair));
    if (gSliceOutVertexArray == nullptr)
        gSliceOutVertexArray = MakeArray(sizeof(Point3));
    if (gPieceOutUVArray == nullptr)
        gPieceOutUVArray = MakeArray(sizeof(TexturePair));
    if (gPieceOutPointArray == nullptr)
        gPieceOutPointArray = MakeArray(sizeof(Point2));
    ForgetBufferViews();
}

void FreeRasterBuffers()
{
    for (int32_t i = 0; i < kRingSize; ++i) {
        FreeArray(gSliceUVRing[i]);
        FreeArray(gSliceVertexRing[i]);
        FreeArray(gPieceUVRing[i]);
        FreeArray(gPieceVertexRing[i]);
    }
    FreeArray(gFaceVertices);
    FreeArray(gSliceOutUVArray);
    FreeArray(gSliceOutVertexArray);
    FreeArray(gPieceOutUVArray);
    FreeArray(gPieceOutPointArray);
    ForgetBufferViews();
}

bool GrowRasterRings(int32_t n)
{
    if (n <= gRingCapacity)
        return true;
    // Widened before multiplying, so a huge n reaches GrowArray's limit instead of overflowing.
    const int64_t count = 4 * int64_t{n};
    bool all = true;
    // Every array is tried even after a failure, so the ones that can grow are ready.
    for (int32_t i = 0; i < kRingSize; ++i) {
        // The call stands left of && so that an earlier failure cannot skip it.
        all = GrowArray(gSliceUVRing[i], count) && all;
        all = GrowArray(gSliceVertexRing[i], count) && all;
        all = GrowArray(gPieceUVRing[i], count) && all;
        all = GrowArray(gPieceVertexRing[i], count) && all;
    }
    if (all)
        gRingCapacity = n;
    return all;
}

bool GrowPieceBuffers(int32_t n)
{
    if (n <= gPieceCapacity)
        return true;
    const int64_t count = 2 * int64_t{n};
    bool all = GrowArray(gSliceOutUVArray, count);
    all = GrowArray(gSliceOutVertexArray, count) && all;
    all = GrowArray(gPieceOutUVArray, count) && all;
    all = GrowArray(gPieceOutPointArray, count) && all;
    // The element pointers follow the blocks whatever happened; only a complete grow
    // records the capacity.
    gSliceOutUV = gSliceOutUVArray != nullptr ? static_cast<TexturePair*>(gSliceOutUVArray->Data()) : nullptr;
    gSliceOutVertices = gSliceOutVertexArray != nullptr ? static_cast<Point3*>(gSliceOutVertexArray->Data()) : nullptr;
    gPieceOutUV = gPieceOutUVArray != nullptr ? static_cast<TexturePair*>(gPieceOutUVArray->Data()) : nullptr;
    gPieceOutPoints = gPieceOutPointArray != nullptr ? static_cast<Point2*>(gPieceOutPointArray->Data()) : nullptr;
    if (all)
        gPieceCapacity = n;
    return all;
}

Point3* GetFaceVertexBuffer(int32_t n)
{
    // A negative n is refused here because GrowArray would take any existing block as large enough
    // for it.
    if (n < 0 || !GrowArray(gFaceVertices, n))
        return nullptr;
    return static_cast<Point3*>(gFaceVertices->Data());
}

TexturePair* NextSliceUVBuffer() { return NextOf<TexturePair>(gSliceUVRing, gSliceUVTurn); }
Point3* NextSliceVertexBuffer() { return NextOf<Point3>(gSliceVertexRing, gSliceVertexTurn); }
TexturePair* NextPieceUVBuffer() { return NextOf<TexturePair>(gPieceUVRing, gPieceUVTurn); }
Point3* NextPieceVertexBuffer() { return NextOf<Point3>(gPieceVertexRing, gPieceVertexTurn); }

int32_t RasterRingCapacity() { return gRingCapacity; }
int32_t PieceBufferCapacity() { return gPieceCapacity; }

Fixed FixedSqrt(Fixed a)
{
    // Zero or a negative value would never leave the second loop below.
    if (a <= 0)
        return 0;
    int32_t e = 0;
    // Each step divides by 4 and so halves the root, which e counts. Only one of the two loops
    // runs for a given value. 4.0 (0x40000) takes two steps to 0x4000, reads 0x8000 and shifts it
    // left by 2: 0x20000, which is 2.0.
    while (a >= 0x10000) {
        a >>= 2;
        ++e;
    }
    while (a < 0x4000) {
        a <<= 2;
        --e;
    }
    // The value now lies in 0x4000 .. 0xFFFF, so the index lies in 0 .. 191.
    const Fixed r = gSqrtTable[(a >> 8) - 64];
    return e >= 0 ? static_cast<Fixed>(static_cast<uint32_t>(r) << e) : r >> -e;
}
