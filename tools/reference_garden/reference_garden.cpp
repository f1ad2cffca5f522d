// Builds the reference garden. Everything comes from one small integer generator with a
// fixed seed and integer arithmetic, so two builds give the same world byte for byte.
#include "tools/reference_garden/reference_garden.h"

#include <array>
#include <cstdio>
#include <vector>

#include "framework/pixmap.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/light.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tools/reference_garden/garden_pictures.h"

namespace reference_garden {

namespace {

// ---- Layers ----------------------------------------------------------------------------------

struct Layer {
    uint16_t flags;
    int16_t index;
    RGB48 colour;
};

Layer sLayers[kLayerCount] = {
    {kLayerRendered | kLayerFeatures, 0, {0x4000, 0x8000, 0x2000}},
    {kLayerRendered | kLayerFeatures, 1, {0x6000, 0x4000, 0x2000}},
    {kLayerRendered | kLayerFeatures, 2, {0x8000, 0x8000, 0x8000}},
    {kLayerRendered | kLayerFeatures, 3, {0xA000, 0x6000, 0x4000}},
    {kLayerRendered | kLayerFeatures, 4, {0xC000, 0xC000, 0xA000}},
    {kLayerRendered | kLayerFeatures, 5, {0x2000, 0xA000, 0x2000}},
};

const Layer* AsLayer(const V_Layer* layer) { return reinterpret_cast<const Layer*>(layer); }
V_Layer* LayerAt(int32_t n) { return reinterpret_cast<V_Layer*>(&sLayers[n]); }

// ---- The generator -----------------------------------------------------------------------------

// A 32-bit linear congruential generator; the high bits are the good ones.
class Generator {
public:
    uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // lo..hi inclusive.
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t state_ = 20261212u;
};

int32_t Pack(int32_t x, int32_t y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// The length unit of texture sizes (framework/unit_length.h).
constexpr int32_t kUnitMetres = 7;

uint32_t RedGreen(uint16_t r, uint16_t g) { return (uint32_t{r} << 16) | g; }

// A colour channel as a file keeps it (its high byte): the garden built here is shaded as
// the same garden read back from its file.
uint16_t Stored(int32_t channel) { return static_cast<uint16_t>(channel & 0xFF00); }


class Builder {
public:
    Builder(V_Scene* scene, Garden& out) : scene_(scene), out_(out) {}

    int32_t Build()
    {
        out_.textures = NewObject<V_TextureList>();
        if (out_.textures == nullptr || out_.textures->InitList() != 0)
            return kArrayOutOfMemory;
        V_Object3D* root = scene_->root;
        root->SetLights(Lights(3));
        const char* rootName = "Reference Garden";
        root->SetName(reinterpret_cast<const uint8_t*>(rootName), 16);

        // The ground, locked, on layer 0, its top face at kGroundTop. Its lawn, like the
        // paths' stones, goes on side 2, the side the walk view draws seen from above.
        if (V_GardenObject* ground =
                Box(22800, 16200, 2, 0, 0, kGroundTop - 1, RedGreen(0, 0xAF00), 0x2700, 0, "Ground", kLockLocked))
            ground->ApplyTexture(Texture("Lawn"), kSideOutside);
        out_.skyCard = CreateDefaultPrimitive(Record(0));

        // Plots of 600 units: beds with borders, paths and walls.
        for (int32_t py = 0; py < 20; ++py) {
            for (int32_t px = 0; px < 30; ++px) {
                const int32_t x = -8700 + px * 600;
                const int32_t y = -5700 + py * 600;
                switch (gen_.Range(0, 5)) {
                case 0:
                case 1: Bed(x, y); break;
                case 2: Path(x, y); break;
                case 3: Wall(x, y); break;
                default:
                    Bed(x, y);
                    Path(x + 250, y);
                    break;
                }
            }
        }
        // Four rows of houses on the ground, each between two rows of plants.
        for (int32_t i = 0; i < 40; ++i)
            House(-9000 + (i % 10) * 1800, -4950 + (i / 10) * 3000);
        for (int32_t i = 0; i < 12; ++i)
            Greenhouse(-8000 + i * 1400, 6800);
        for (int32_t i = 0; i < 300; ++i)
            Plant(-10000 + (i % 30) * 680 + gen_.Range(0, 40), -7200 + (i / 30) * 1500 + gen_.Range(0, 40));
        return failed_ ? kArrayOutOfMemory : 0;
    }

    // The ground at the world's middle, a bed for every ten plants in rows of forty on it,
    // the plants in two rows of five on each bed. Each bed stands on the ground and each
    // plant on its bed's top face, as a designer places them: settling leaves both where
    // they are, under the root beside what they stand on, and links the faces that meet.
    int32_t BuildBeds(int32_t plants)
    {
        constexpr int32_t kPerBed = 10;
        constexpr int32_t kBedsPerRow = 40;
        constexpr int32_t kPitch = 500;
        constexpr int32_t kBedHeight = 10;
        constexpr int32_t kPlantHeight = 60;
        const int32_t beds = (plants + kPerBed - 1) / kPerBed;
        const int32_t rows = (beds + kBedsPerRow - 1) / kBedsPerRow;
        if (Box(kBedsPerRow * kPitch + 400, rows * kPitch + 400, 2, 0, 0, kGroundTop - 1, RedGreen(0, 0xAF00), 0x2700,
                0, "Ground", kLockLocked) == nullptr)
            return kArrayOutOfMemory;
        int32_t left = plants;
        for (int32_t b = 0; b < beds && !failed_; ++b) {
            const int32_t bx = (b % kBedsPerRow - kBedsPerRow / 2) * kPitch + kPitch / 2;
            const int32_t by = (b / kBedsPerRow - rows / 2) * kPitch + kPitch / 2;
            V_GardenObject* bed = Box(400, 200, kBedHeight, bx, by, kGroundTop + kBedHeight / 2,
                                      RedGreen(0x6000, 0x3000), 0x1000, 1, "Bed");
            if (bed == nullptr || !Settle(bed))
                break;
            for (int32_t p = 0; p < kPerBed && left > 0; ++p, --left) {
                const uint16_t green = Stored(gen_.Range(0x6000, 0xC000));
                V_GardenObject* plant =
                    Box(40, 40, kPlantHeight, bx - 160 + (p % 5) * 80, by - 50 + (p / 5) * 100,
                        kGroundTop + kBedHeight + kPlantHeight / 2, RedGreen(0x2000, green), 0x2000, 5, "Plant");
                if (plant == nullptr || !Settle(plant))
                    break;
            }
        }
        return failed_ ? kArrayOutOfMemory : 0;
    }

private:
    // Links the faces where `o`, standing where it was made, touches its neighbours, as
    // settling does; what it stands on does not hold it, so it stays under the root.
    bool Settle(V_GardenObject* o)
    {
        if (o->parent != scene_->root) {
            failed_ = true;
            return false;
        }
        o->LinkTouchingFaces();
        return true;
    }

    // The texture of that name, made on first use (so the list follows first use).
    V_Texture* Texture(const char* name)
    {
        if (V_Texture* found = out_.textures->FindByName(name); found != nullptr)
            return found;
        auto* t = NewObject<V_Texture>();
        if (t == nullptr || t->Init(out_.textures) != 0) {
            if (t != nullptr)
                t->Delete();
            failed_ = true;
            return nullptr;
        }
        t->SetName(name);
        Picture(t, name);
        return t;
    }

    // The texture's picture, made before any object shows it (the texture coordinates
    // of a side are fitted to the picture when the texture is set).
    void Picture(V_Texture* t, const char* name)
    {
        V_Pixmap* picture = PaintPicture(name);
        if (picture == nullptr || t->MakeEmbeddedImage() != 0 || t->SetImageFromOffscreen(picture) != 0)
            failed_ = true;
        if (picture != nullptr)
            picture->Dispose();
        const PictureSettings settings = PictureFor(name);
        if (settings.metres > 0) {
            t->realSizeX = t->realSizeY = 1;
            t->sizeUnitX = t->sizeUnitY = kUnitMetres;
            t->pixelsPerUnitX = IntToFixed(settings.width / settings.metres);
            t->pixelsPerUnitY = IntToFixed(settings.height / settings.metres);
        }
        t->drawOverColor = settings.transparent ? 1 : 0;
    }

    V_BoxRecord Record(int32_t layer) const { return V_BoxRecord{scene_->root, nullptr, scene_, LayerAt(layer)}; }

    void Name(V_Object3D* o, const char* prefix)
    {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%s %d", prefix, ++serial_);
        o->SetName(reinterpret_cast<const uint8_t*>(text), n);
    }

    V_LightList* Lights(int32_t n)
    {
        auto* list = NewObject<V_LightList>();
        if (list == nullptr || list->Init() != 0) {
            failed_ = true;
            return nullptr;
        }
        for (int32_t i = 0; i < n; ++i) {
            auto* light = NewObject<V_Light>();
            if (light == nullptr)
                continue;
            light->Init();
            // Pointing up towards the light: faces seen from above are lit.
            light->SetDirection(static_cast<int16_t>(gen_.Range(-200, 200)), static_cast<int16_t>(gen_.Range(-200, 200)),
                                static_cast<int16_t>(gen_.Range(100, 250)));
            light->SetGrey(Stored(gen_.Range(0x4000, 0xFFFF)));
            light->SetOn(static_cast<int16_t>(i == 0 ? 1 : gen_.Range(0, 1)));
            if (list->Append(&light) < 0)
                light->Destroy();
        }
        return list;
    }

    V_GardenObject* Box(int32_t w, int32_t d, int32_t h, int32_t x, int32_t y, int32_t z, uint32_t rg, uint16_t b,
                        int32_t layer, const char* name, uint8_t lock = 0)
    {
        V_GardenObject* o = NewGardenBox(Record(layer), w, d, h, Pack(x, y), z, 0, rg, b, lock);
        if (o == nullptr) {
            failed_ = true;
            return nullptr;
        }
        o->SetLayer(LayerAt(layer), 1);
        Name(o, name);
        return o;
    }

    // A shape along z of n outline points on an ellipse of radii rx, ry, from height 0 to h
    // above its position: its base stands at z.
    V_GardenObject* Shape(uint8_t kind, int32_t n, int32_t rx, int32_t ry, int32_t h, int16_t segments, int32_t x,
                          int32_t y, int32_t z, int32_t layer, const char* name, RGB48 colour)
    {
        V_GardenObject* o = NewGardenObject();
        if (o == nullptr) {
            failed_ = true;
            return nullptr;
        }
        o->Init(scene_);
        // Integer points on the ellipse, clockwise with y up, from a 64-step sine table.
        static constexpr std::array<int16_t, 17> kQuarterSine = {0,     1606,  3196,  4756,  6270,  7723,
                                                                 9102,  10394, 11585, 12665, 13623, 14449,
                                                                 15137, 15679, 16069, 16305, 16384};
        const auto sine = [](int32_t step) {  // step of 64 per turn, result x 16384
            step &= 63;
            if (step < 16) return int32_t{kQuarterSine[static_cast<size_t>(step)]};
            if (step < 32) return int32_t{kQuarterSine[static_cast<size_t>(32 - step)]};
            if (step < 48) return -int32_t{kQuarterSine[static_cast<size_t>(step - 32)]};
            return -int32_t{kQuarterSine[static_cast<size_t>(64 - step)]};
        };
        std::vector<V_Point2> points;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t step = -(i * 64 / n);
            points.push_back(MakeWholePoint(rx * sine(step + 16) / 16384, ry * sine(step) / 16384));
        }
        o->MakeShape(3, kind, points.data(), n, IntToFixed(h), 0);
        if (segments > 1)
            o->SetShapeKind(kind, segments);
        o->SetColor(colour, kColorWordNone, kSideBoth);
        scene_->root->AddChild(o);
        o->SetPosition(IntToFixed(x), IntToFixed(y), IntToFixed(z));
        o->SetLayer(LayerAt(layer), 1);
        Name(o, name);
        return o;
    }

    void Bed(int32_t x, int32_t y)
    {
        const int32_t n = 6 + 2 * gen_.Range(0, 3);
        const uint16_t shade = Stored(gen_.Range(0x3000, 0x7000));
        (void)Shape(kShapePrism, n, gen_.Range(80, 160), gen_.Range(80, 160), gen_.Range(4, 12), 1, x, y, kGroundTop, 1,
                    "Bed", RGB48{shade, Stored(shade / 2), 0x1000});
        (void)Box(gen_.Range(200, 300), 12, 8, x, y - 180, kGroundTop + 4, RedGreen(0x9000, 0x9000), 0x8800, 1, "Border");
    }

    void Path(int32_t x, int32_t y)
    {
        const bool along = gen_.Range(0, 1) == 0;
        if (V_GardenObject* path = Box(along ? 560 : 60, along ? 60 : 560, 2, x, y + 150, kGroundTop + 1,
                                       RedGreen(0xB000, 0xA800), 0x9800, 2, "Path"))
            path->ApplyTexture(Texture(along ? "Gravel" : "Flagstones"), kSideOutside);
    }

    void Wall(int32_t x, int32_t y)
    {
        // Boxes are built about their centre: half the (even) height up from the ground.
        const int32_t height = 2 * gen_.Range(20, 45);
        V_GardenObject* wall =
            Box(520, 16, height, x, y - 250, kGroundTop + height / 2, RedGreen(0x9000, 0x5000), 0x3800, 3, "Wall");
        if (wall != nullptr)
            wall->ApplyTexture(Texture("Brick"), kSideBoth);
        if (wall != nullptr && gen_.Range(0, 2) == 0)
            Feature(wall, 2, 200, 0, 40, 30, 0x0000);  // a gate: an opening
    }

    // A rectangle feature of w x h at (fx, fy) on face `face`, laid through the face (side
    // 1): the walk view draws what lies behind it and the walker passes it.
    void Feature(V_GardenObject* o, int32_t face, int32_t fx, int32_t fy, int32_t w, int32_t h, uint16_t word)
    {
        V_Surface* surface = o->GetSurface(face);
        if (surface == nullptr)
            return;
        auto* f = static_cast<V_Feature*>(surface->NewFeature());
        if (f == nullptr)
            return;
        f->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        if (points == nullptr || points->InitItems(0, 4) != 0) {
            if (points != nullptr)
                points->Destroy();
            f->Destroy();
            return;
        }
        for (const V_Point2& p : {MakeWholePoint(0, 0), MakeWholePoint(0, h), MakeWholePoint(w, h), MakeWholePoint(w, 0)})
            (void)points->AppendItem(p);
        f->MakePolygon(*points, IntToFixed(fx), IntToFixed(fy));
        points->Destroy();
        f->SetColor(RGB48{0x4000, 0x3000, 0x2000}, word);
        surface->AddFeature(f, kSideBoth);
        if (f->owner != surface)
            f->Destroy();
    }

    void House(int32_t x, int32_t y)
    {
        const int32_t w = gen_.Range(300, 500);
        const int32_t d = gen_.Range(200, 350);
        V_GardenObject* house = Box(w, d, 240, x, y, kGroundTop + 120, RedGreen(0xD000, 0xC000), 0xA000, 4, "House");
        if (house == nullptr)
            return;
        // Doors (openings) and windows (glass) on the four walls.
        for (int32_t face = 1; face <= 4; ++face) {
            Feature(house, face, 40, 0, 60, 140, 0x0000);
            Feature(house, face, 140, 90, 60, 60, 0x0800);
        }
        // A gable roof: two slicing planes through the top; a slice keeps where
        // a x + b y + c z + d >= 0, the body below the roof.
        for (int32_t side = -1; side <= 1; side += 2) {
            auto* plane = static_cast<V_SlicePlane*>(house->NewPlane());
            if (plane == nullptr)
                continue;
            plane->Init(0, -side * 0x8000, -0xDDB4, IntToFixed(100));
            plane->SetOrientation(0, side * 0x8000, 0);
            plane->SetExtent(IntToFixed(-w / 2), IntToFixed(-d / 2), IntToFixed(w / 2), IntToFixed(d / 2));
            house->AddSlicePlane(plane);
        }
        house->SetLights(Lights(1));
        // Another part of the house, its faces linked with the house's.
        V_GardenObject* shed =
            Box(120, 120, 160, x + w / 2 + 60, y, kGroundTop + 80, RedGreen(0xC000, 0xB000), 0x9000, 4, "Shed");
        if (shed != nullptr)
            house->LinkFaces(2, shed, 4);
    }

    void Greenhouse(int32_t x, int32_t y)
    {
        V_GardenObject* glass =
            Box(600, 300, 220, x, y, kGroundTop + 110, RedGreen(0xE000, 0xF000), 0xE800, 4, "Greenhouse");
        if (glass == nullptr)
            return;
        for (int32_t face = 0; face <= 4; ++face) {
            if (V_Surface* s = glass->GetSurface(face); s != nullptr)
                s->SetSideColor(RGB48{0xC000, 0xE000, 0xD000}, static_cast<uint16_t>(0x1000 + face * 0x2000), kSideBoth);
        }
        // Benches inside, standing on the greenhouse floor, their tops linked to it.
        V_GardenObject* bench = Box(400, 60, 40, x, y, kGroundTop + 20, RedGreen(0x8000, 0x6000), 0x4000, 4, "Bench");
        if (bench != nullptr) {
            glass->parent->RemoveChild(bench);
            glass->AddChild(bench);
            bench->LinkFaces(5, glass, 5);
        }
    }

    void Plant(int32_t x, int32_t y)
    {
        const int32_t height = gen_.Range(120, 400);
        // The trunk rises from the ground to the crown, which sits on its top.
        V_GardenObject* trunk = Shape(kShapeCone, 6, 12, 12, height, 1, x, y, kGroundTop, 5, "Trunk",
                                      RGB48{0x6000, 0x4000, 0x2000});
        V_GardenObject* crown = Shape(kShapeDome, 10, height / 3, height / 3, height / 2, 3, x, y, kGroundTop + height, 5,
                                      "Crown", RGB48{0x2000, Stored(gen_.Range(0x6000, 0xC000)), 0x2000});
        V_GardenObject* plant = NewGardenObject();
        if (trunk == nullptr || crown == nullptr || plant == nullptr) {
            failed_ = true;
            return;
        }
        plant->Init(scene_);
        plant->MakeGroup();
        Name(plant, "Plant");
        for (V_GardenObject* part : {trunk, crown}) {
            part->parent->RemoveChild(part);
            plant->AddChild(part);
        }
        scene_->root->AddChild(plant);
        plant->SetLayer(LayerAt(5), 1);
        static const char* const kKinds[] = {"Oak", "Birch", "Maple", "Pine", "Rose"};
        plant->SetBillboardTexture(Texture(kKinds[gen_.Range(0, 4)]));
        plant->AddBillboard();
    }

    V_Scene* scene_;
    Garden& out_;
    Generator gen_;
    int32_t serial_ = 0;
    bool failed_ = false;
};

void CountUnder(V_Object3D* o, Counts& c)
{
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        V_Object3D* child = o->Child(i);
        ++c.objects;
        if (child->IsGroup()) {
            ++c.groups;
            if (child->billboardTexture != nullptr || child->classCode == 0)
                for (int32_t k = 0; k < child->ChildCount(); ++k)
                    if (child->Child(k)->classCode == kClassBillboardSlab) {
                        ++c.plants;
                        break;
                    }
        } else if (child->IsShape()) {
            if (child->outline != nullptr && child->outline->Count() == 4 && child->shapeKind == kShapePrism)
                ++c.boxes;
            else
                ++c.prisms;
        }
        // Slabs are made from their group when read, not stored: they do not count.
        if (child->FaceCount() > 0 && child->classCode != kClassBillboardSlab)
            c.faces += child->FaceCount();
        if (child->lights != nullptr)
            c.lights += child->lights->Count();
        c.slicePlanes += child->SlicePlaneCount() > 0 ? child->SlicePlaneCount() : 0;
        if (child->surfaces != nullptr) {
            for (int32_t f = 0; f < child->surfaces->Count(); ++f) {
                const V_Surface* s = child->surfaces->Item(f);
                if (s == nullptr)
                    continue;
                for (int32_t side = 0; side < 3; ++side)
                    c.features += s->FeatureCount(side);
                const uint16_t word = s->GetColorWord();
                if ((s->flags & kSurfaceAnyColor) != 0 && word >= 0x1000 && word < 0xF000)
                    ++c.glassFaces;
            }
        }
        CountUnder(child, c);
    }
}

}  // namespace

void InstallReferenceLayers()
{
    V_DocumentServices services;
    services.layerFlags = [](const V_Layer* l) { return AsLayer(l)->flags; };
    services.layerColour = [](const V_Layer* l) { return AsLayer(l)->colour; };
    services.layerIndex = [](const V_Layer* l) { return AsLayer(l)->index; };
    services.documentLayer = [](V_Scene*, int32_t n) -> V_Layer* {
        return n >= 0 && n < kLayerCount ? LayerAt(n) : nullptr;
    };
    InstallDocumentServices(services);
}

int32_t BuildGarden(V_Scene* scene, Garden& out)
{
    if (scene == nullptr || scene->root == nullptr)
        return kArrayOutOfMemory;
    Builder builder(scene, out);
    const int32_t r = builder.Build();
    out.counts = CountGarden(scene->root);
    out.counts.textures = out.textures != nullptr ? out.textures->Count() : 0;
    return r;
}

int32_t BuildBedsGarden(V_Scene* scene, int32_t plants)
{
    if (scene == nullptr || scene->root == nullptr)
        return kArrayOutOfMemory;
    Garden unused;
    Builder builder(scene, unused);
    return builder.BuildBeds(plants);
}

Counts CountGarden(V_Object3D* root)
{
    Counts c;
    if (root == nullptr)
        return c;
    if (root->lights != nullptr)
        c.lights += root->lights->Count();
    CountUnder(root, c);
    c.layers = kLayerCount;
    return c;
}

int64_t PlaneRecords(const V_Object3D* o)
{
    int64_t n = 0;
    for (int32_t k = 0; k < o->PieceCount(); ++k)
        n += o->PieceAt(k)->SeparatingPlaneCount();
    for (int32_t i = 0; i < o->ChildCount(); ++i)
        n += PlaneRecords(o->Child(i));
    return n;
}

void DestroyGarden(Garden& garden)
{
    if (garden.skyCard != nullptr)
        garden.skyCard->Destroy();
    garden.skyCard = nullptr;
    if (garden.textures != nullptr) {
        while (garden.textures->Count() > 0)
            garden.textures->Item(garden.textures->Count() - 1)->Delete();
        garden.textures->Destroy();
        garden.textures = nullptr;
    }
}

std::string Describe(const Counts& c)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "objects %d, groups %d, boxes %d, prisms %d, plants %d, features %d, glass faces %d, faces %d, "
                  "lights %d, layers %d, slicing planes %d, textures %d",
                  c.objects, c.groups, c.boxes, c.prisms, c.plants, c.features, c.glassFaces, c.faces, c.lights,
                  c.layers, c.slicePlanes, c.textures);
    return text;
}

}  // namespace reference_garden
