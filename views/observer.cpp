// The observer's pose, options, lens and tables, its cell search, one frame's set-up and
// the render scratch lists. The per-vertex pipeline is in view_pipeline.cpp.
#include "views/observer.h"

#include <algorithm>
#include <cmath>

#include "framework/colour.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene.h"

// Keeps a camera's eye, turn, lens and view size, and derives from them the sines, divide tables,
// frustum constants and enclosing cell. Setters for position and steps store the eye, let
// FindCurrentCell walk the scene's pieces from the last cell, then advance the scene's frame
// stamp. Lens and view size meet in one projection factor k, which BuildDivideTables computes and
// ComputeFrustumShifts reads, so they run in that order. Init has to come first, because it makes
// the lists and tables that the rest fills. The four scratch lists at file scope have their own
// make and free pair, independent of any observer.
V_Array* gTexCoordScratchA0 = nullptr;
V_Array* gTexCoordScratchA1 = nullptr;
V_Array* gTexCoordScratchB0 = nullptr;
V_Array* gTexCoordScratchB1 = nullptr;

namespace {

int16_t Clamp16(int32_t v, int32_t lo, int32_t hi)
{
    return static_cast<int16_t>(std::clamp(v, lo, hi));
}

// Null is the one sign of failure, whether the object or its storage could not be had; a half-made
// list is destroyed here, so the caller has nothing to release.
template <class T>
T* MakeList(int32_t count, int32_t growStep)
{
    auto* list = NewObject<T>();
    if (list == nullptr)
        return nullptr;
    if (list->InitItems(count, growStep) != 0) {
        list->Destroy();
        return nullptr;
    }
    return list;
}

// Takes the pointer by reference and clears it, so a list that was not made, or is already gone,
// is passed over. Destroy relies on this after an Init that ran out of memory.
template <class T>
void DestroyList(T*& list)
{
    if (list != nullptr)
        list->Destroy();
    list = nullptr;
}

// The piece that stands for an object in the cell search (its first).
V_Piece* PieceOf(const V_Object3D* object)
{
    return object != nullptr ? object->PieceAt(0) : nullptr;
}

// Whether the search passes over `piece`: hidden objects and billboard slabs. A plant's own
// shapes are shown exactly while billboards are off, as a frame decides when it reaches
// them; their hidden flag is that frame's note, and a plant no frame has reached yet (just
// pasted or read) still carries the one it was made with. Trusting it put the eye inside a
// freshly pasted plant's canopy, whose inside is black, where the next frame shows its card.
bool SkippedInSearch(const V_Piece* piece, bool billboards)
{
    const V_Object3D* object = piece->object;
    if (object == nullptr || object->classCode == kClassBillboardSlab)
        return true;
    if (object->classCode == kClassBillboardChild)
        return billboards;
    return object->notRendered != 0;
}

// Smallest r with r * r >= v. The floating-point root is just a first guess, and the two loops
// correct it in whole numbers, first down, then up: 131072 gives 362, whose square is 131044, so
// the result is 363.
uint32_t CeilSqrt(uint64_t v)
{
    auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while (r * r < v)
        ++r;
    return static_cast<uint32_t>(r);
}

// Rounds 16.16 to whole units, halves upwards.
int32_t RoundHalfUp(Fixed v)
{
    // Bit 15 is the half, and the arithmetic shift rounds down, so negative halves also go up: 2.5
    // gives 3 and -1.5 gives -2 + 1 = -1.
    return (v >> 16) + ((v >> 15) & 1);
}

}  // namespace

int32_t V_Observer::Init(V_Scene* newScene)
{
    scene = newScene;
    std::fill(std::begin(options), std::end(options), uint8_t{0});
    renderFlags = 0;
    x = y = z = 0;
    roll = pitch = yaw = 0;
    // Needed even for a zero pose: the cosine fields start at 0, and a later SetAngles(0, 0, 0)
    // returns early as unchanged without filling them.
    UpdateTrig();
    boundaryPieces = MakeList<V_TypedArray<V_Piece*>>(0, 4);
    tableA = MakeList<V_TypedArray<uint32_t>>(kDivideTableA, 1);
    tableB = MakeList<V_TypedArray<uint16_t>>(kDivideTableB, 1);
    tableC = MakeList<V_TypedArray<uint16_t>>(kDivideTableC, 1);
    tableD = MakeList<V_TypedArray<uint16_t>>(kDivideTableD, 1);
    viewRect = MakeList<V_TypedArray<Point2>>(4, 4);
    clipIndexScratch = MakeList<V_TypedArray<uint16_t>>(0, 4);
    featureClipScratch = MakeList<V_TypedArray<V_ViewVertex>>(0, 4);
    skyFaces = MakeList<V_TypedArray<V_PiecePolygon*>>(0, 1);
    // Tested once after all nine requests. The lists that were made stay in their fields for
    // Destroy to release.
    if (boundaryPieces == nullptr || tableA == nullptr || tableB == nullptr || tableC == nullptr ||
        tableD == nullptr || viewRect == nullptr || clipIndexScratch == nullptr || featureClipScratch == nullptr ||
        skyFaces == nullptr)
        return kArrayOutOfMemory;
    cell = (scene != nullptr) ? PieceOf(scene->root) : nullptr;
    if (cell != nullptr)
        AttachWorld();
    return 0;
}

void V_Observer::Destroy()
{
    // The lists go before the base class's Destroy, while the fields that point to them still
    // belong to a live object.
    DestroyList(boundaryPieces);
    DestroyList(tableA);
    DestroyList(tableB);
    DestroyList(tableC);
    DestroyList(tableD);
    DestroyList(viewRect);
    DestroyList(clipIndexScratch);
    DestroyList(featureClipScratch);
    DestroyList(skyFaces);
    V_Object::Destroy();
}

void V_Observer::BumpStamp()
{
    if (scene != nullptr)
        NextStamp(scene->frameStamp);
}

void V_Observer::SetPosition(int16_t newX, int16_t newY, int16_t newZ)
{
    // An unmoved eye is not searched for again, so a changed world at the same position needs
    // AttachWorld.
    if (newX == x && newY == y && newZ == z)
        return;
    x = newX;
    y = newY;
    z = newZ;
    FindCurrentCell();
    BumpStamp();
}

void V_Observer::SetPositionFixed(Fixed fx, Fixed fy, Fixed fz)
{
    SetPosition(static_cast<int16_t>(RoundHalfUp(fx)), static_cast<int16_t>(RoundHalfUp(fy)),
                static_cast<int16_t>(RoundHalfUp(fz)));
}

void V_Observer::SetAngles(int32_t newRoll, int32_t newPitch, int32_t newYaw)
{
    // Reduced before the comparison, so that equal directions compare equal: -1 becomes 255, and
    // 256 counts as unchanged from 0.
    newRoll &= 255;
    newPitch &= 255;
    newYaw &= 255;
    if (newRoll == roll && newPitch == pitch && newYaw == yaw)
        return;
    roll = static_cast<int16_t>(newRoll);
    pitch = static_cast<int16_t>(newPitch);
    yaw = static_cast<int16_t>(newYaw);
    UpdateTrig();
    BumpStamp();
}

void V_Observer::Level()
{
    if (pitch == 0 && roll == 0)
        return;
    pitch = 0;
    roll = 0;
    UpdateTrig();
    BumpStamp();
}

void V_Observer::StepAxes(int32_t forward, int32_t sideways, int64_t& dx, int64_t& dy) const
{
    // The byte table holds -128 but not +128: at yaw 64 forward 128 moves x by -128 while
    // at yaw 0 it moves y by only 127. The shifts round down.
    const int64_t a = gByteSineTable[(yaw - 128) & 255];
    // The sine table read a quarter turn ahead gives the cosine. Adding 64 before the shift by 7
    // rounds to the nearest unit: at yaw 0, forward 10 gives (10 * 127 + 64) >> 7 = 10, where the
    // bare shift would give 9.
    const int64_t c = gByteSineTable[(yaw + 64) & 255];
    dx = 0;
    dy = 0;
    if (forward != 0) {
        dx += (forward * a + 64) >> 7;
        dy += (forward * c + 64) >> 7;
    }
    // Sideways uses the same two factors turned by a quarter: at yaw 0 a positive step moves the
    // eye along +x, to the right of a line of sight along +y.
    if (sideways != 0) {
        dx += (sideways * c + 64) >> 7;
        dy -= (sideways * a + 64) >> 7;
    }
}

void V_Observer::Move(int32_t forward, int32_t sideways, int32_t up, int32_t turnYaw, int32_t turnPitch,
                      int32_t turnRoll)
{
    int64_t dx = 0;
    int64_t dy = 0;
    StepAxes(forward, sideways, dx, dy);
    ApplyStep(dx, dy, up, turnYaw, turnPitch, turnRoll);
}

void V_Observer::Shift(int32_t dx, int32_t dy, int32_t dz, int32_t turnYaw, int32_t turnPitch, int32_t turnRoll,
                       bool collide)
{
    if (collide)
        ApplyStepWithCollision(dx, dy, dz, turnYaw, turnPitch, turnRoll);
    else
        ApplyStep(dx, dy, dz, turnYaw, turnPitch, turnRoll);
}

void V_Observer::ApplyStep(int64_t dx, int64_t dy, int32_t up, int32_t turnYaw, int32_t turnPitch, int32_t turnRoll)
{
    if (dx == 0 && dy == 0 && up == 0 && turnYaw == 0 && turnPitch == 0 && turnRoll == 0)
        return;
    // The sums are made in 64 bits and clamped before narrowing, so a long step stops at the
    // world's edge instead of wrapping to the far side.
    x = static_cast<int16_t>(std::clamp<int64_t>(x + dx, -32768, 32767));
    y = static_cast<int16_t>(std::clamp<int64_t>(y + dy, -32768, 32767));
    z = static_cast<int16_t>(std::clamp<int64_t>(static_cast<int64_t>(z) + up, 1, 32767));
    yaw = static_cast<int16_t>((yaw + turnYaw) & 255);
    pitch = static_cast<int16_t>((pitch + turnPitch) & 255);
    roll = static_cast<int16_t>((roll + turnRoll) & 255);
    // The cell search reads the new x, y and z, so it follows the clamping. The stamp is advanced
    // even if clamping left the eye where it was.
    UpdateTrig();
    FindCurrentCell();
    BumpStamp();
}

void V_Observer::Orbit(int32_t, int32_t) {}

void V_Observer::SetOptions(uint32_t word)
{
    // Bits from 13 up are dropped. The render flags below are derived from these bytes, so writing
    // a byte directly would leave renderFlags out of step.
    for (int32_t n = 0; n < kOptionCount; ++n)
        options[n] = static_cast<uint8_t>((word >> n) & 1);
    int32_t flags = 0;
    if (options[3] != 0)
        flags |= kRenderOutline;
    if (options[4] != 0)
        flags |= kRenderFill;
    if (options[10] != 0)
        flags |= kRenderDither;
    if (options[11] != 0)
        flags |= kRenderMeasure;
    renderFlags = static_cast<int16_t>(flags);
}

uint32_t V_Observer::GetOptions(uint32_t mask) const
{
    uint32_t word = 0;
    for (int32_t n = 0; n < kOptionCount; ++n)
        if (options[n] != 0)
            word |= 1u << n;
    return word & mask;
}

void V_Observer::UpdateTrig()
{
    // Both lambdas work on the negated angle in 256ths of a turn; the mask keeps the index within
    // the table. For the cosine, 64 - angle is a quarter turn less the angle.
    auto sine = [](int32_t angle) { return gSineTable[static_cast<size_t>((-angle) & 255)]; };
    auto cosine = [](int32_t angle) { return gSineTable[static_cast<size_t>((64 - angle) & 255)]; };
    sinRoll = sine(roll);
    sinPitch = sine(pitch);
    sinYaw = sine(yaw);
    cosRoll = cosine(roll);
    cosPitch = cosine(pitch);
    cosYaw = cosine(yaw);
}

void V_Observer::SetAnglesFixed(Fixed fRoll, Fixed fPitch, Fixed fYaw)
{
    // The stored angle is rounded but its sine and cosine are not: 10.5 is kept as 11 with the
    // sine of 10.5. A later UpdateTrig replaces these by the whole angle's values, while SetAngles
    // with the same whole angles returns early and keeps them.
    auto store = [](Fixed value, int16_t& angle, int16_t& sinField, int16_t& cosField) {
        angle = static_cast<int16_t>(RoundHalfUp(value) & 255);
        const double r = (static_cast<double>(value) / 65536.0) / 128.0 * M_PI;
        auto field = [](double f) {
            const double scaled = std::floor(f * 32768.0 + 0.5);
            // The product can reach 32768 for a positive value: held at 32767.
            auto stored = static_cast<int16_t>(static_cast<int32_t>(scaled));
            // A sine of 1 scales to 32768, which narrows to -32768 and would flip the direction.
            // The sign test tells it from a true -1, for which -32768 is right.
            if (f > 0 && stored == -32768)
                stored = 32767;
            return stored;
        };
        sinField = field(std::sin(-r));
        cosField = field(std::cos(-r));
    };
    store(fRoll, roll, sinRoll, cosRoll);
    store(fPitch, pitch, sinPitch, cosPitch);
    store(fYaw, yaw, sinYaw, cosYaw);
    BumpStamp();
}

void V_Observer::AttachWorld()
{
    // Starts over from the root because the search would otherwise climb from the old cell, which
    // need not belong to the present world.
    if (scene != nullptr)
        cell = PieceOf(scene->root);
    FindCurrentCell();
    BumpStamp();
}

void V_Observer::FindCurrentCell()
{
    if (cell == nullptr)
        return;
    const V_Point16 eye{x, y, z};
    const bool billboards = Option(kOptTextures);
    // Climb until the cell holds the eye strictly and is a visible non-billboard.
    while (cell->ClassifyPoint(eye) != kPointInside || SkippedInSearch(cell, billboards)) {
        // Without an owner's piece to climb to, the loop stops where it is, so an eye outside the
        // whole world ends with the topmost piece reached as its cell.
        V_Object3D* owner = cell->object != nullptr ? cell->object->FindOwner() : nullptr;
        V_Piece* up = PieceOf(owner);
        if (up == nullptr || up == cell)
            break;
        cell = up;
    }
    // Descend into the contained piece that holds the eye.
    for (;;) {
        // Emptied on every level, so the list ends up with what the last search gathered around
        // the final cell, not pieces from the levels passed on the way down.
        if (boundaryPieces != nullptr)
            (void)boundaryPieces->SetCount(0);
        V_Piece* inner = cell->object != nullptr ? cell->object->FindPieceContaining(eye, boundaryPieces) : nullptr;
        if (inner == nullptr || SkippedInSearch(inner, billboards))
            break;
        cell = inner;
    }
    if (boundaryPieces != nullptr) {
        // Runs backwards because removing an item moves the later ones down; a forward loop would
        // miss the one that follows.
        for (int32_t i = boundaryPieces->Count() - 1; i >= 0; --i)
            if (SkippedInSearch(boundaryPieces->Item(i), billboards))
                (void)boundaryPieces->Remove(i);
    }
}

void V_Observer::SetViewHalfSize(int32_t w, int32_t h)
{
    // Compared before the fields are overwritten. The stamp waits until the tables and constants
    // match the new size.
    const bool changed = w != halfWidth || h != halfHeight;
    halfWidth = w;
    halfHeight = h;
    if (viewRect != nullptr && viewRect->SetCount(4) == 0) {
        (void)viewRect->SetItem(0, Point2{-w, -h});
        (void)viewRect->SetItem(1, Point2{w, -h});
        (void)viewRect->SetItem(2, Point2{w, h});
        (void)viewRect->SetItem(3, Point2{-w, h});
    }
    BuildDivideTables();
    // Must run even when the factor, and so the tables, stay the same: a new height changes the
    // vertical constants alone.
    ComputeFrustumShifts();
    if (changed)
        BumpStamp();
}

void V_Observer::SetLens(int32_t focal, int32_t film)
{
    // A lens of no length or no width would divide by zero: the previous lens stays.
    if (focal <= 0 || film <= 0 || focal > 32767 || film > 32767)
        return;
    const bool changed = focal != focalLength || film != filmWidth;
    focalLength = static_cast<int16_t>(focal);
    filmWidth = static_cast<int16_t>(film);
    BuildDivideTables();
    ComputeFrustumShifts();
    if (changed)
        BumpStamp();
}

void V_Observer::BuildDivideTables()
{
    if (focalLength <= 0 || filmWidth <= 0 || halfWidth < 1 || halfHeight < 1 || tableA == nullptr ||
        tableB == nullptr || tableC == nullptr || tableD == nullptr)
        return;
    // Focal length over film width, scaled to the full view width in pixels: focal 35, film 35 and
    // half width 320 give 640. Widened first so the product cannot overflow.
    uint64_t newK = static_cast<uint64_t>(focalLength) * static_cast<uint64_t>(halfWidth) * 2 /
                    static_cast<uint64_t>(filmWidth);
    if (newK > kMaxProjectionFactor)
        newK = kMaxProjectionFactor;
    // A factor of 0 would leave nothing to project with: the tables stay as they were.
    if (newK == 0 || static_cast<int16_t>(newK) == k)
        return;
    k = static_cast<int16_t>(newK);
    const uint32_t n = static_cast<uint32_t>(newK) << 16;
    auto* a = static_cast<uint32_t*>(tableA->Data());
    auto* b = static_cast<uint16_t*>(tableB->Data());
    auto* c = static_cast<uint16_t*>(tableC->Data());
    auto* d = static_cast<uint16_t*>(tableD->Data());
    // Entry 0 has no quotient, so it holds the undivided numerator. Entry i is k * 65536 / i.
    a[0] = n;
    for (uint32_t i = 1; i < kDivideTableA; ++i)
        a[i] = n / i;
    // Tables B, C and D carry on where A ends, for divisors from 8192, 16384 and 32768 in steps of
    // 4, 16 and 256. With k at most 8191 the largest quotient, b[0], is 65528 and still fits 16
    // bits; a factor of 8192 would overflow it. For k = 640, b[0] is 41943040 / 8192 = 5120.
    for (uint32_t j = 0; j < kDivideTableB; ++j)
        b[j] = static_cast<uint16_t>(n / (8192 + 4 * j));
    for (uint32_t j = 0; j < kDivideTableC; ++j)
        c[j] = static_cast<uint16_t>(n / (16384 + 16 * j));
    for (uint32_t j = 0; j < kDivideTableD; ++j)
        d[j] = static_cast<uint16_t>(n / (32768 + 256 * j));
}

void V_Observer::ComputeFrustumShifts()
{
    if (focalLength <= 0 || halfWidth < 1 || halfHeight < 1 || k <= 0)
        return;
    const uint32_t kk = static_cast<uint32_t>(k);
    // Picks powers of two so that the slope 2^(s1 - s2) is at least half / k; the planes may lie
    // outside the view's edge but not inside it. For k = 640 and half = 320, kk / half is 2,
    // giving s1 = 8 and s2 = 9, a slope of exactly one half.
    auto shifts = [kk](uint32_t half, int16_t& s1, int16_t& s2) {
        if (kk <= half) {
            s1 = static_cast<int16_t>(BitLength((kk + half - 1) / kk - 1) + 8);
            s2 = 8;
        } else {
            s1 = 8;
            s2 = static_cast<int16_t>(BitLength(kk / half) + 7);
        }
    };
    shifts(static_cast<uint32_t>(halfWidth), sx1, sx2);
    shifts(static_cast<uint32_t>(halfHeight), sy1, sy2);
    // Length of the plane normal whose components are the two powers of two, rounded up: shifts 8
    // and 9 give 573.
    auto norm = [](int32_t a, int32_t b) {
        return static_cast<int16_t>(std::min<uint32_t>(CeilSqrt((uint64_t{1} << (2 * a)) + (uint64_t{1} << (2 * b))), 32767));
    };
    normX = norm(sx1, sx2);
    normY = norm(sy1, sy2);
    // Chosen so that k * 2^(gz - 8) reaches 32000 where the cap allows: k = 1000 gives 13. The cap
    // of 14 keeps normG at 16386; a shift of 15 would need 32769, too large for the field.
    gz = static_cast<int16_t>(std::min(BitLength((kk + 31999) / kk - 1) + 8, 14));
    gl = 8;
    normG = norm(gz, 8);
    // Where the plane's slope meets the screen, in pixels from the centre. For k = 640 with shifts
    // 8 and 9 this is 320, the half width itself; for k = 1000 it is 500, well beyond it.
    edgeX = static_cast<int16_t>((static_cast<int64_t>(kk) << sx1) / (int64_t{1} << sx2));
    edgeY = static_cast<int16_t>((static_cast<int64_t>(kk) << sy1) / (int64_t{1} << sy2));
}

void V_Observer::FitDistance(int32_t width, int32_t height)
{
    for (int32_t a = 0; a < 3; ++a)
        if (boundsMax[a] < boundsMin[a])
            return;  // nothing was measured
    if (width == 0 || focalLength <= 0)
        return;
    const double aspect = static_cast<double>(height) / static_cast<double>(width);
    int32_t size[3];
    int32_t centre[3];
    for (int32_t a = 0; a < 3; ++a) {
        size[a] = boundsMax[a] - boundsMin[a];
        centre[a] = (boundsMin[a] + boundsMax[a]) >> 1;
    }
    // Only the extents across the view count here, x and z; the box's y extent is allowed for when
    // the eye is placed.
    const double s = std::max(size[2], size[0]);
    const double t = std::atan(static_cast<double>(filmWidth >> 1) / focalLength) + 0.2617993877991494;
    const double angle = std::min(t, t * aspect);
    const double d = s / std::tan(angle);
    // A height of 0 makes the angle 0 and the division infinite or undefined, so the pose is left
    // alone.
    if (!std::isfinite(d))
        return;
    // Backs off along -y from the box's near side, which suits an eye at yaw 0; the angles are not
    // changed. With focal 18, film 36, a square view and a box 200 wide, y from 0 to 100, d is 115
    // after truncation and newY is 50 - 115 - 50 = -115.
    const int64_t newY = centre[1] - static_cast<int64_t>(std::trunc(d)) - (size[1] >> 1);
    SetPosition(static_cast<int16_t>(centre[0]), Clamp16(static_cast<int32_t>(std::clamp<int64_t>(newY, -32768, 32767)), -32768, 32767),
                static_cast<int16_t>(centre[2]));
}

void InitRenderScratch()
{
    // A list that exists is kept, so a repeated call fills just the gaps. One that cannot be made
    // stays null while the others are still tried, so users must allow for null.
    for (V_Array** list : {&gTexCoordScratchA0, &gTexCoordScratchA1, &gTexCoordScratchB0, &gTexCoordScratchB1}) {
        if (*list != nullptr)
            continue;
        auto* made = NewObject<V_Array>();
        if (made == nullptr)
            continue;
        if (made->Init(0, 8, 4) != 0) {
            made->Destroy();
            continue;
        }
        (void)made->Lock();
        *list = made;
    }
}

void FreeRenderScratch()
{
    // Undoes the lock taken when the list was made before destroying it, then clears the global so
    // that InitRenderScratch can make it anew.
    for (V_Array** list : {&gTexCoordScratchA0, &gTexCoordScratchA1, &gTexCoordScratchB0, &gTexCoordScratchB1}) {
        if (*list == nullptr)
            continue;
        (*list)->Unlock();
        (*list)->Destroy();
        *list = nullptr;
    }
}
