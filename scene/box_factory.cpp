// Box factories, the default ground, the billboard slab of a group and the announcement
// of new objects.
#include "scene/box_factory.h"

#include <algorithm>

#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"

namespace {

// Half sizes of a box, 16.16.
struct HalfSizes {
    Fixed w, d, h;
};

// Whole-unit widths and depths halve toward zero; heights halve exactly.
HalfSizes WholeUnitHalves(int32_t width, int32_t depth, int32_t height)
{
    return {IntToFixed(width / 2), IntToFixed(depth / 2), gFixedDiv(IntToFixed(height), 2 * gFixedOne)};
}

// Steps 1 to 4 shared by both factories: the object is initialised, shaped as a prism
// along z and coloured on both sides.
void ShapeBox(V_Object3D& object, const V_BoxRecord& record, const HalfSizes& half, uint32_t redGreen, uint16_t blue)
{
    object.Init(record.scene);
    const V_Point2 points[4] = {{FixedNeg(half.w), half.d}, {half.w, half.d}, {half.w, FixedNeg(half.d)},
                                {FixedNeg(half.w), FixedNeg(half.d)}};
    object.MakeShape(3, kShapePrism, points, 4, half.h, FixedNeg(half.h));
    object.SetOutlineStyle(kOutlineFree);
    const RGB48 colour{static_cast<uint16_t>(redGreen >> 16), static_cast<uint16_t>(redGreen & 0xFFFF), blue};
    object.SetColor(colour, kColorWordNone, kSideBoth);
}

void Place(V_Object3D& object, const V_Vector3& p)
{
    object.Translate(p.x, p.y, p.z);
    object.SetAngles(0, 0, 0);
    object.PropagateColors();
}

// NewGardenBox at a 16.16 position with 16.16 half sizes.
V_GardenObject* MakeGardenBox(const V_BoxRecord& record, const HalfSizes& half, const V_Vector3& at,
                              uint32_t redGreen, uint16_t blue, uint8_t lockBits)
{
    V_GardenObject* box = NewGardenObject();
    if (box == nullptr)
        return nullptr;
    ShapeBox(*box, record, half, redGreen, blue);
    if (record.root != nullptr) {
        V_Object3D* parent = record.root->FindPlacementParent(box, 3, V_Vector3{at.x >> 16, at.y >> 16, at.z >> 16});
        if (parent != nullptr)
            parent->AddChild(box);
    }
    Place(*box, at);
    box->SetLockByte(lockBits);
    box->SetHitPart(kHitNothing);
    return box;
}

void WidenBounds(const V_Object3D& object, bool& any, V_Vector3& lo, V_Vector3& hi)
{
    if (const V_TypedArray<V_Vector3>* vertices = object.worldVertices; vertices != nullptr) {
        for (int32_t i = 0; i < vertices->Count(); ++i) {
            const V_Vector3 v = vertices->Item(i);
            if (!any) {
                lo = hi = v;
                any = true;
                continue;
            }
            lo = V_Vector3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = V_Vector3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
    }
    for (int32_t i = 0; i < object.ChildCount(); ++i)
        if (const V_Object3D* child = object.Child(i); child != nullptr)
            WidenBounds(*child, any, lo, hi);
}

// A position packed as the factories take it.
int32_t PackXY(int32_t x, int32_t y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

}  // namespace

V_Vector3 UnpackPosition(int32_t packedXY, int32_t z)
{
    const auto u = static_cast<uint32_t>(packedXY);
    return V_Vector3{IntToFixed(static_cast<int16_t>(u & 0xFFFF)), IntToFixed(static_cast<int16_t>(u >> 16)),
                     IntToFixed(static_cast<int16_t>(z & 0xFFFF))};
}

V_Point2 MakeWholePoint(int32_t a, int32_t b) { return V_Point2{IntToFixed(a), IntToFixed(b)}; }

bool ExactWorldBounds(const V_Object3D& object, V_Vector3& lo, V_Vector3& hi)
{
    bool any = false;
    V_Vector3 low{};
    V_Vector3 high{};
    WidenBounds(object, any, low, high);
    if (any) {
        lo = low;
        hi = high;
    }
    return any;
}

V_GardenObject* NewGardenBox(const V_BoxRecord& record, int32_t width, int32_t depth, int32_t height,
                             int32_t packedXY, int32_t z, int32_t, uint32_t redGreen, uint16_t blue, uint8_t lockBits)
{
    return MakeGardenBox(record, WholeUnitHalves(width, depth, height), UnpackPosition(packedXY, z), redGreen, blue,
                         lockBits);
}

V_Object3D* NewPlainBox(const V_BoxRecord& record, int32_t width, int32_t depth, int32_t height, int32_t packedXY,
                        int32_t z, int32_t, uint32_t redGreen, uint16_t blue, int32_t)
{
    auto* box = NewObject<V_Object3D>();
    if (box == nullptr)
        return nullptr;
    ShapeBox(*box, record, WholeUnitHalves(width, depth, height), redGreen, blue);
    Place(*box, UnpackPosition(packedXY, z));
    return box;
}

V_Object3D* CreateDefaultPrimitive(const V_BoxRecord& record)
{
    return NewPlainBox(record, 100, 5, 100, PackXY(0, 500), 0, 0, 0xFFFFFFFFu, 0xFFFF, 0);
}

void AnnounceNewObject(const V_BoxRecord& record, int32_t layerIndex, V_Object3D* object, int32_t useRecordLayer)
{
    if (object == nullptr)
        return;
    V_Layer* layer = useRecordLayer != 0 ? record.layer : DesignWindowGetLayer(record.window, layerIndex);
    if (auto* garden = dynamic_cast<V_GardenObject*>(object); garden != nullptr)
        garden->SetLayer(layer, 1);
    DesignWindowObjectNotify(record.window, 3, object, kNotifyObjectAdded);
    DesignWindowNotify(record.window, 6, kNotifyObjectsChanged);
    DesignWindowNotify(record.window, 6, kNotifySelectionChanged);
}

V_GardenObject* CreateGroundPlane(const V_BoxRecord& record)
{
    V_GardenObject* ground = NewGardenBox(record, 22800, 16200, 2, PackXY(0, 0), -2, 0, 0x0000AFC8u, 0x2710, kLockLocked);
    if (ground == nullptr)
        return nullptr;
    ground->classCode = 0;
    PlantListSetGroundObject(ground);
    AnnounceNewObject(record, 0, ground, 1);
    FrontDocumentOperation(3, 0);
    return ground;
}

void V_Object3D::AddBillboard()
{
    if (!IsGroup() || ChildCount() == 0)
        return;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        V_Object3D* child = Child(i);
        child->classCode = kClassBillboardChild;
        if (V_Piece* piece = child->PieceCount() > 0 ? child->PieceAt(0) : nullptr; piece != nullptr)
            piece->visible = 0;
    }
    ComputeGroupBounds();
    const V_Box16 box = worldBox;
    V_Object3D* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    V_Layer* lastLayer = nullptr;
    if (auto* last = dynamic_cast<V_GardenObject*>(Child(ChildCount() - 1)); last != nullptr)
        lastLayer = last->GetLayer();
    // The factory places the slab at world coordinates in its parent's frame, which is only
    // right under a world root. A group standing alone (being read, before a tree takes it)
    // may be scaled or turned: there the slab is placed on its own and this group adopts it,
    // keeping where it stands.
    V_Object3D* placement = top->kind == kObjectWorldRoot ? top : nullptr;
    const V_BoxRecord record{placement, nullptr, scene, nullptr};
    // The slab is what the plant is drawn on: it takes the children's own extent, not
    // the whole-unit box, which is up to a unit wider on each side and would make the
    // drawn plant that much off its size (more so for small plants). 3 units deep.
    V_Vector3 lo{IntToFixed(box.min[0]), IntToFixed(box.min[1]), IntToFixed(box.min[2])};
    V_Vector3 hi{IntToFixed(box.max[0]), IntToFixed(box.max[1]), IntToFixed(box.max[2])};
    (void)ExactWorldBounds(*this, lo, hi);
    const auto middle = [](Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<int64_t>(a) + b) / 2); };
    const auto halfOf = [](Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<int64_t>(b) - a) / 2); };
    const HalfSizes half{halfOf(lo.x, hi.x), WholeUnitHalves(0, 3, 0).d, halfOf(lo.z, hi.z)};
    const V_Vector3 centre{middle(lo.x, hi.x), middle(lo.y, hi.y), middle(lo.z, hi.z)};
    V_GardenObject* slab = MakeGardenBox(record, half, centre, 0xFFFFFFFFu, 0xFFFF, kLockHidden);
    if (slab == nullptr)
        return;
    slab->classCode = kClassBillboardSlab;
    slab->notRendered = 0;
    slab->SetLayer(lastLayer, 0);
    V_Surface* face = slab->GetSurface(4);
    if (billboardTexture != nullptr) {
        // Drawn over the slab's colour, unshaded: a picture of the plant, not a wall.
        billboardTexture->drawOverColor = 1;
        billboardTexture->shaded = 0;
        if (face != nullptr)
            face->SetSideTexture(billboardTexture, kSideOutside);
    }
    if (slab->parent != this) {
        if (slab->parent != nullptr)
            slab->parent->RemoveChild(slab);
        AddChild(slab);
    }
    slab->billboardGroup = this;
}
