// Making the gallery libraries. Objects are built in inches (the unit a clip without a
// units record is read in), standing on z = 0 and centred on x = y = 0; every entry says so
// in its 'UNIT' chunk as well. Only integer geometry and fixed tables are used, so the same
// code always writes the same bytes.
#include "tools/content/gallery_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "catalogue/library_document.h"
#include "catalogue/library_file.h"
#include "catalogue/library_items.h"
#include "document/app_documents.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "editors/clip_stream.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "scene/box_factory.h"
#include "scene/feature.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/texture.h"

namespace {

// Turns recipes, small functions that place shapes or features in a Parts, into gallery library
// files. MakeGalleryLibraries runs each recipe on a fresh Parts, and EntryBody serializes the
// result into bytes held in memory. WriteGalleryLibrary then puts those bytes into a file, and
// BuildGalleryIcons opens that file in a gallery window and checks that its entries have icons, so
// the three run in that order for a path. The entries share one scene while they are made, and the
// global texture library must exist before the first one.
constexpr uint32_t kChunkUnits = FourCC("UNIT");
constexpr uint32_t kChunkTextures = FourCC("TXTB");
// Used both ways round: MakePlant divides metres by it to get inches, and EntryBody writes it as
// the entry's unit scale. The two must agree, or plants would come out at the wrong size.
constexpr double kInchMetres = 0.0254;

// Centimetres to whole inches, at least 1.
int32_t Cm(int32_t cm) { return std::max(1, (cm * 100 + 127) / 254); }

// Channels run from 0 to 255. 150 becomes 38400 (0x9600), whose low byte is zero, so nothing is
// lost when only the high byte is stored.
RGB48 Colour(int32_t r, int32_t g, int32_t b)
{
    // Files keep only a channel's high byte: give exactly that.
    return RGB48{static_cast<uint16_t>(r << 8), static_cast<uint16_t>(g << 8), static_cast<uint16_t>(b << 8)};
}

// Icons are drawn with textures off (see BuildGalleryIcons), so these colours are what a textured
// entry shows in its icon. Pick a colour that resembles the material without its texture.
const RGB48 kWood = Colour(150, 100, 56);
const RGB48 kDarkWood = Colour(96, 64, 32);
const RGB48 kStone = Colour(170, 164, 150);
const RGB48 kSoil = Colour(110, 72, 36);
const RGB48 kBrick = Colour(164, 64, 40);
const RGB48 kWhite = Colour(236, 236, 230);
const RGB48 kMetal = Colour(60, 60, 64);
const RGB48 kGlass = Colour(200, 228, 232);
const RGB48 kTerracotta = Colour(196, 100, 56);
// The preferences' render mode bit that turns textures off.
constexpr int32_t kRenderModeNoTextures = 0x8;
// How much of what lies behind glass shows through (a colour word below 0xF000).
constexpr uint16_t kGlassWord = 0x5000;

// Sine of a 64-step turn, times 16384.
int32_t Sine64(int32_t step)
{
    // One quarter of the wave, with both ends included: entry 16 is the peak, 16384. The other
    // three quarters are read from it by mirroring and negating. A cosine is had by asking for
    // step + 16.
    static constexpr std::array<int16_t, 17> kQuarter = {0,     1606,  3196,  4756,  6270,  7723,  9102,  10394, 11585,
                                                         12665, 13623, 14449, 15137, 15679, 16069, 16305, 16384};
    // Wraps steps outside one turn, negative ones too, which Ellipse relies on: -10 becomes 54,
    // and the last return gives -kQuarter[10] = -13623.
    step &= 63;
    if (step < 16)
        return kQuarter[static_cast<size_t>(step)];
    // The second quarter reads the table backwards: step 20 gives kQuarter[12] = 15137. Step 32
    // falls to the next test and gives 0.
    if (step < 32)
        return kQuarter[static_cast<size_t>(32 - step)];
    if (step < 48)
        return -kQuarter[static_cast<size_t>(step - 32)];
    return -kQuarter[static_cast<size_t>(64 - step)];
}

// A point in whole inches. Outlines in this code are lists of these without a repeated first
// point.
struct Pt {
    int32_t x, y;
};

// n points on an ellipse, clockwise with y up, starting at angle `start` (64ths of a turn).
std::vector<Pt> Ellipse(int32_t n, int32_t rx, int32_t ry, int32_t start = 0)
{
    std::vector<Pt> points;
    for (int32_t i = 0; i < n; ++i) {
        // The step falls as i grows, which makes the outline clockwise. When n does not divide 64
        // the division leaves slightly uneven corners: for n = 6 the steps are 0, -10, -21, -32,
        // -42 and -53.
        const int32_t step = start - i * 64 / n;
        // Division truncates toward zero, so small radii lose shape: a radius of 2 at step -10
        // gives (1, -1), while a radius of 1 gives (0, 0). The products fit 32 bits for radii up
        // to 131071.
        points.push_back({rx * Sine64(step + 16) / 16384, ry * Sine64(step) / 16384});
    }
    return points;
}

std::vector<Pt> Rectangle(int32_t w, int32_t d)
{
    // The halves are taken unevenly so that odd sizes keep their full width: w = 47 runs from -23
    // to 24. The corners go clockwise with y up, the same direction as Ellipse.
    return {{-w / 2, -d / 2}, {-w / 2, d - d / 2}, {w - w / 2, d - d / 2}, {w - w / 2, -d / 2}};
}

// The objects and features of one entry, freed when it is written.
class Parts {
public:
    // Only the pointer and the reference are kept, so the scene and the texture list must outlive
    // this object.
    Parts(V_Scene* s, V_TextureList& t) : scene(s), textures(t) {}
    // An object sits in `objects` or in `pending`, not in both, and members taken into a group are
    // in neither. That keeps this loop from destroying one twice. Shapes left pending by a failed
    // Group are freed here as well.
    ~Parts()
    {
        for (V_Object3D* o : objects)
            o->Destroy();
        for (V_Feature* f : features)
            f->Destroy();
        for (V_Object3D* o : pending)
            o->Destroy();
    }
    // A copy would hold the same pointers and destroy them a second time.
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    // Answers null for a null name. The callers take a null texture as "keep the plain colour", so
    // a missing texture does not fail an entry.
    V_Texture* Texture(const char* name) const { return name != nullptr ? textures.FindByName(name) : nullptr; }

    // A shape along z over `outline`, `h` high, its base at (x, y, z).
    V_Object3D* Shape(uint8_t kind, const std::vector<Pt>& outline, int32_t h, int32_t x, int32_t y, int32_t z,
                      RGB48 colour, const char* texture = nullptr, int32_t segments = 1)
    {
        // Null is passed on to the recipe. Most recipes ignore the result, but one that goes on to
        // change the shape has to test it first.
        V_Object3D* o = scene->CreateRoot();
        if (o == nullptr)
            return nullptr;
        o->Init(scene);
        std::vector<V_Point2> points;
        for (const Pt& p : outline)
            points.push_back(MakeWholePoint(p.x, p.y));
        // The shape is made as a prism whatever the kind, with a height of at least 1, and
        // SetShapeKind then turns it into a cone, dome or other solid. `segments` therefore has no
        // effect on a prism.
        o->MakeShape(3, kShapePrism, points.data(), static_cast<int32_t>(points.size()), IntToFixed(std::max(h, 1)), 0);
        if (kind != kShapePrism)
            o->SetShapeKind(kind, segments);
        o->SetColor(colour, kColorWordNone, kSideBoth);
        if (V_Texture* t = Texture(texture); t != nullptr)
            o->ApplyTexture(t, kSideBoth);
        // The outline is laid about the origin and the finished shape is moved, so recipes can
        // reuse Rectangle and Ellipse for any position.
        o->Translate(IntToFixed(x), IntToFixed(y), IntToFixed(z));
        // From here the Parts owns the shape: Group or Finish takes it over, or the destructor
        // frees it.
        pending.push_back(o);
        return o;
    }
    V_Object3D* Box(int32_t w, int32_t d, int32_t h, int32_t x, int32_t y, int32_t z, RGB48 colour,
                    const char* texture = nullptr)
    {
        // x and y are the middle of the box and z is its underside, so stacking one box on another
        // means passing the lower one's top as z.
        return Shape(kShapePrism, Rectangle(w, d), h, x, y, z, colour, texture);
    }
    V_Object3D* Round(uint8_t kind, int32_t n, int32_t rx, int32_t ry, int32_t h, int32_t x, int32_t y, int32_t z,
                      RGB48 colour, const char* texture = nullptr, int32_t segments = 1)
    {
        // The radii are raised to at least 1 so that a tiny size does not give an outline with all
        // its points in one place.
        return Shape(kind, Ellipse(n, std::max(rx, 1), std::max(ry, 1)), h, x, y, z, colour, texture, segments);
    }
    // Every shape made since the last group (or the start) joins one new group, which becomes
    // the entry's object.
    V_Object3D* Group()
    {
        // When no group can be made the shapes stay pending, and the destructor still frees them.
        V_Object3D* g = scene->CreateRoot();
        if (g == nullptr)
            return nullptr;
        g->Init(scene);
        g->MakeGroup();
        for (V_Object3D* o : pending)
            g->AddChild(o);
        // The members now hang from the group. If they stayed in this list they would be destroyed
        // separately from it and also end up in the next group.
        pending.clear();
        objects.push_back(g);
        return g;
    }
    // The shapes made so far as the entry's objects: one shape stands alone, several go
    // as one group so that the entry is placed as one thing.
    void Finish()
    {
        // A recipe that called Group itself, as MakePlant does, has nothing pending and is left as
        // it is. A recipe made of features also passes through with both object lists empty.
        if (pending.size() > 1) {
            (void)Group();
            return;
        }
        for (V_Object3D* o : pending)
            objects.push_back(o);
        pending.clear();
    }
    V_Feature* Feature(const std::vector<Pt>& outline, int32_t x, int32_t y, RGB48 colour, const char* texture)
    {
        // A scratch array: it is destroyed once MakePolygon has used the points, and on both
        // failure paths.
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        if (points == nullptr || points->InitItems(0, 4) != 0) {
            if (points != nullptr)
                points->Destroy();
            return nullptr;
        }
        for (const Pt& p : outline)
            (void)points->AppendItem(MakeWholePoint(p.x, p.y));
        auto* f = NewObject<V_Feature>();
        if (f == nullptr) {
            points->Destroy();
            return nullptr;
        }
        f->Init();
        f->MakePolygon(*points, IntToFixed(x), IntToFixed(y));
        points->Destroy();
        f->SetColor(colour, kColorWordNone);
        if (V_Texture* t = Texture(texture); t != nullptr)
            f->SetTexture(t);
        // Kept in the order of the calls, which is the order EntryBody writes them. The doors and
        // windows depend on it, because their first feature carries the entry's foot.
        features.push_back(f);
        return f;
    }

    std::vector<V_Object3D*> objects;
    std::vector<V_Feature*> features;

private:
    V_Scene* scene;
    V_TextureList& textures;
    // Shapes not yet given to the entry. Group and Finish empty this list into `objects`, and
    // EntryBody writes only from `objects`, so Finish has to run before it.
    std::vector<V_Object3D*> pending;
};

int32_t Chunk(V_Stream& w, uint32_t tag, const std::function<int32_t()>& body)
{
    // If the chunk cannot be begun, the body is not run and there is nothing to end. Once begun it
    // is ended even when the body fails, so chunks stay paired.
    if (const int32_t r = w.BeginChunk(tag); r != 0)
        return r;
    const int32_t r = body();
    const int32_t end = w.EndChunk();
    // The body's own error wins over one from ending the chunk, as it is the earlier cause.
    return r != 0 ? r : end;
}

std::vector<uint8_t> StreamBytes(V_Stream& s)
{
    int32_t n = 0;
    (void)s.GetLength(&n);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(n, 0)));
    (void)s.SetMode(kStreamReading);
    // A length of zero or less, or a failed read, gives an empty vector, which
    // MakeGalleryLibraries reports as an entry that could not be written.
    if (n > 0 && s.ReadWriteAt(bytes.data(), n, 0) != 0)
        bytes.clear();
    return bytes;
}

// The entry body of `parts`: kind word, 'VERS', 'NAME', 'UNIT', the objects or features,
// 'TXTB'. Empty when a write failed.
std::vector<uint8_t> EntryBody(uint32_t kind, const std::string& name, Parts& parts, V_TextureList& textures)
{
    V_Stream w(kStreamWriting);
    // r holds the first failure. Each later step tests it, so after an error no more chunks are
    // written and the function falls through to the cleanup.
    int32_t r = BeginClip(w, kind);
    if (r == 0)
        r = Chunk(w, kLibraryChunkVersion, [&] { return SerializeVersion(w); });
    if (r == 0)
        r = Chunk(w, kLibraryChunkName, [&] {
            // snprintf cuts a longer name to 255 bytes and keeps the closing zero.
            char text[256] = {};
            std::snprintf(text, sizeof text, "%s", name.c_str());
            return SerializeTypedField(w, text, kFieldCString);
        });
    if (r == 0)
        r = Chunk(w, kChunkUnits, [&] {
            V_UnitScale* scale = NewObject<V_UnitScale>();
            if (scale == nullptr)
                return -1;
            scale->Set(kInchMetres);
            const int32_t s = scale->Serialize(w);
            scale->Destroy();
            return s;
        });
    // The texture ids of this entry's objects and the table after them meet in this pass.
    gTextureLibrary->BeginDocument(nullptr, &textures);
    // The chunk tag and the serializer must match: a group is tagged and written as a group, and a
    // lone shape goes out under the prism tag even when its kind is a cone.
    for (V_Object3D* o : parts.objects)
        if (r == 0)
            r = Chunk(w, o->IsGroup() ? kLibraryKindGroup : kLibraryKindPrism,
                      [&] { return o->IsGroup() ? o->SerializeGroup(w) : o->Serialize(w); });
    for (V_Feature* f : parts.features)
        if (r == 0)
            r = Chunk(w, kLibraryKindFeature, [&] { return f->Serialize(w); });
    if (r == 0)
        r = Chunk(w, kChunkTextures, [&] { return gTextureLibrary->SerializeTable(w); });
    // Called after a failed write too, since the texture library is shared and the next entry
    // begins its own pass on it.
    gTextureLibrary->EndDocument(nullptr);
    return r == 0 ? StreamBytes(w) : std::vector<uint8_t>{};
}

// ---- Plants ----------------------------------------------------------------------------------

RGB48 LeafColour(const std::string& word)
{
    struct Named {
        const char* word;
        RGB48 colour;
    };
    static const Named kColours[] = {
        {"green", Colour(56, 128, 40)},      {"dark-green", Colour(24, 84, 28)}, {"grey-green", Colour(112, 136, 100)},
        {"blue-green", Colour(60, 116, 112)}, {"silver", Colour(176, 184, 172)},  {"gold", Colour(196, 176, 48)},
        {"purple", Colour(100, 36, 64)},      {"variegated", Colour(136, 176, 88)}};
    // The match is exact, including case and the hyphen.
    for (const Named& n : kColours)
        if (word == n.word)
            return n.colour;
    // An empty or unknown word gets the first row, green, so that row has to stay first.
    return kColours[0].colour;
}

// Shrubs and climbers do not count. The answer selects a tapering bark trunk instead of a straight
// leaf-coloured stem, and the crown for habits not named in MakePlant.
bool IsWoody(PlantKind kind) { return kind == PlantKind::kTree || kind == PlantKind::kConifer; }

// A plant: a trunk (or stem) and a crown shaped by its habit, at its mature size.
void MakePlant(Parts& parts, const PlantFacts& plant)
{
    // Sizes come in metres and are rounded to inches, at least 4. A tree 6 m tall and 4 m wide
    // becomes 236 by 157.
    const int32_t height = std::max(4, static_cast<int32_t>(std::lround(plant.height / kInchMetres)));
    const int32_t spread = std::max(4, static_cast<int32_t>(std::lround(plant.spread / kInchMetres)));
    int32_t trunkTop = height / 5;  // where the crown starts, as a share of the height
    // Two inches at least: a thinner six-sided trunk would lose its depth to the whole-inch
    // outline points.
    int32_t trunkRadius = std::max(2, spread / 40);
    // Trees and conifers replace both trunk values; shrubs and climbers change only the crown's
    // start. Kinds not listed keep the values set above.
    switch (plant.kind) {
    case PlantKind::kTree: trunkTop = height * 35 / 100; trunkRadius = std::max(3, spread / 24); break;
    case PlantKind::kConifer: trunkTop = height / 8; trunkRadius = std::max(3, spread / 16); break;
    case PlantKind::kShrub: trunkTop = height / 10; break;
    case PlantKind::kClimber: trunkTop = height / 10; break;
    default: break;
    }
    // Small plants divide down to nothing: a height of 4 gives 4 / 5 = 0, raised here to 1.
    trunkTop = std::max(trunkTop, 1);
    const RGB48 bark = Colour(96, 64, 36);
    const RGB48 leaf = LeafColour(plant.leafColour);
    // The trunk rises into the crown so the two never float apart.
    (void)parts.Round(IsWoody(plant.kind) ? kShapeCone : kShapePrism, 6, trunkRadius, trunkRadius,
                      trunkTop + (height - trunkTop) / 3, 0, 0, 0, IsWoody(plant.kind) ? bark : leaf);
    // The crown starts below the trunk's share to overlap it. For the 236-inch tree, trunkTop is
    // 82, the trunk reaches 82 + 154 / 3 = 133, and the crown runs from 61 for 175 inches, ending
    // at 236, the full height.
    const int32_t crownBase = trunkTop * 3 / 4;
    const int32_t crownHeight = std::max(height - crownBase, 2);
    const int32_t r = spread / 2;
    const std::string& habit = plant.habit;
    // A named habit decides before the kind does, so a conical tree gets a cone. Only a habit not
    // listed here falls to the kind: woody plants get an ellipsoid and the rest a dome. A climbing
    // plant is made a third as deep as it is wide, to stand against a wall.
    if (habit == "conical" || habit == "pyramidal")
        (void)parts.Round(kShapeCone, 12, r, r, crownHeight, 0, 0, crownBase, leaf);
    else if (habit == "columnar" || habit == "upright" || habit == "oval")
        (void)parts.Round(kShapeEllipsoid, 12, r, r, crownHeight, 0, 0, crownBase, leaf, nullptr, 3);
    else if (habit == "climbing")
        (void)parts.Round(kShapePrism, 8, r, std::max(r / 3, 1), crownHeight, 0, 0, crownBase, leaf);
    else if (habit == "clumping" || habit == "arching" || habit == "vase")
        (void)parts.Round(kShapeDoubleCone, 10, r, r, crownHeight, 0, 0, crownBase, leaf);
    else if (IsWoody(plant.kind) || habit == "rounded")
        (void)parts.Round(kShapeEllipsoid, 12, r, r, crownHeight, 0, 0, crownBase, leaf, nullptr, 3);
    else
        (void)parts.Round(kShapeDome, 12, r, r, crownHeight, 0, 0, crownBase, leaf, nullptr, 3);
    (void)parts.Group();
}

// ---- The other 3-D galleries -------------------------------------------------------------------

using Maker = std::function<void(Parts&)>;
// `make` is not run when the table is built but later, by MakeGalleryLibraries, with a Parts that
// belongs to this entry alone. `name` is only a pointer, so it has to be a literal or outlive the
// table.
struct Item {
    const char* name;
    Maker make;
};

// Sizes are written in centimetres and each passes through Cm on its own. A recipe with one shape
// becomes a prism entry; one with several is turned into a group by Finish.
std::vector<Item> Beds()
{
    return {
        {"Rectangular bed", [](Parts& p) { p.Box(Cm(240), Cm(120), Cm(15), 0, 0, 0, kSoil, "Soil"); }},
        {"Round bed", [](Parts& p) { p.Round(kShapePrism, 20, Cm(90), Cm(90), Cm(15), 0, 0, 0, kSoil, "Soil"); }},
        {"Oval bed", [](Parts& p) { p.Round(kShapePrism, 20, Cm(150), Cm(80), Cm(15), 0, 0, 0, kSoil, "Soil"); }},
        {"Mulched border", [](Parts& p) { p.Box(Cm(400), Cm(90), Cm(10), 0, 0, 0, kDarkWood, "Bark mulch"); }},
        {"Gravel bed", [](Parts& p) { p.Round(kShapePrism, 16, Cm(120), Cm(90), Cm(8), 0, 0, 0, kStone, "Gravel"); }},
        {"Timber raised bed",
         [](Parts& p) {
             // In inches these are 94, 47, 16 and 2, since Cm rounds each size to the nearest or
             // next lower inch. The end boards are shortened by two thicknesses, to 43, to run
             // between the long ones. The soil is 14 high, which leaves a 2-inch rim.
             const int32_t w = Cm(240), d = Cm(120), h = Cm(40), t = Cm(5);
             p.Box(w, t, h, 0, -d / 2 + t / 2, 0, kWood, "Decking");
             p.Box(w, t, h, 0, d / 2 - t / 2, 0, kWood, "Decking");
             p.Box(t, d - 2 * t, h, -w / 2 + t / 2, 0, 0, kWood, "Decking");
             p.Box(t, d - 2 * t, h, w / 2 - t / 2, 0, 0, kWood, "Decking");
             p.Box(w - 2 * t, d - 2 * t, h - Cm(5), 0, 0, 0, kSoil, "Soil");
         }},
        {"Brick raised bed",
         [](Parts& p) {
             // The same layout as the timber bed with thicker walls: t is 9 inches and h is 24,
             // and the soil stops 3 inches below the rim.
             const int32_t w = Cm(180), d = Cm(180), h = Cm(60), t = Cm(22);
             p.Box(w, t, h, 0, -d / 2 + t / 2, 0, kBrick, "Red brick");
             p.Box(w, t, h, 0, d / 2 - t / 2, 0, kBrick, "Red brick");
             p.Box(t, d - 2 * t, h, -w / 2 + t / 2, 0, 0, kBrick, "Red brick");
             p.Box(t, d - 2 * t, h, w / 2 - t / 2, 0, 0, kBrick, "Red brick");
             p.Box(w - 2 * t, d - 2 * t, h - Cm(8), 0, 0, 0, kSoil, "Soil");
         }},
        {"Herb spiral",
         [](Parts& p) {
             // All four drums stand on the ground. The radii shrink from 100 to 34 cm while the
             // heights grow from 25 to 100 cm, so each inner drum shows above the wider one around
             // it and forms a step.
             for (int32_t k = 0; k < 4; ++k)
                 p.Round(kShapePrism, 16, Cm(100 - 22 * k), Cm(100 - 22 * k), Cm(25 * (k + 1)), Cm(8 * k), 0, 0,
                         kStone, k % 2 == 0 ? "Stone wall" : "Soil");
         }},
        {"Vegetable plot",
         [](Parts& p) {
             // The factor (k - 1) is applied outside Cm because Cm answers 1 for zero and negative
             // sizes. Cm(120) is 47, so the beds lie at -47, 0 and 47.
             for (int32_t k = 0; k < 3; ++k)
                 p.Box(Cm(300), Cm(90), Cm(15), 0, Cm(120) * (k - 1), 0, kSoil, "Soil");
             // The gravel fills the gaps between beds. The middle bed ends at 18 and the next
             // begins at 30; this strip is 12 wide about 24, so it covers 18 to 30. A change to
             // the bed width or spacing has to be made here too.
             p.Box(Cm(300), Cm(30), Cm(4), 0, Cm(60), 0, kStone, "Gravel");
             p.Box(Cm(300), Cm(30), Cm(4), 0, -Cm(60), 0, kStone, "Gravel");
         }},
    };
}

std::vector<Item> Paths()
{
    auto strip = [](const char* texture, RGB48 colour, int32_t thick) {
        // Captures by value, because the recipe runs long after this call has returned and its
        // parameters are gone. The texture name is copied as a pointer only, which is fine for the
        // literals passed below.
        return [=](Parts& p) { p.Box(Cm(400), Cm(90), Cm(thick), 0, 0, 0, colour, texture); };
    };
    return {
        {"Gravel path", strip("Gravel", kStone, 5)},
        {"Paved path", strip("Paving", kStone, 5)},
        {"Flagstone path", strip("Flagstones", kStone, 5)},
        {"Cobbled path", strip("Cobbles", kStone, 6)},
        {"Bark path", strip("Bark mulch", kDarkWood, 5)},
        {"Sand path", strip("Sand", Colour(220, 196, 140), 4)},
        {"Concrete path", strip("Concrete", kStone, 8)},
        {"Decking walkway",
         [](Parts& p) {
             // The deck's underside and the posts' height are both Cm(20), 8 inches, so the posts
             // just reach it.
             p.Box(Cm(400), Cm(120), Cm(6), 0, 0, Cm(20), kWood, "Decking");
             for (int32_t k = -1; k <= 1; ++k) {
                 p.Box(Cm(10), Cm(10), Cm(20), Cm(180) * k, -Cm(50), 0, kDarkWood, "Decking");
                 p.Box(Cm(10), Cm(10), Cm(20), Cm(180) * k, Cm(50), 0, kDarkWood, "Decking");
             }
         }},
        {"Stepping stones",
         [](Parts& p) {
             // The stones are 28 inches apart, from -56 to 56, and the odd ones are moved 8 inches
             // sideways to give a staggered line.
             for (int32_t k = 0; k < 5; ++k)
                 p.Round(kShapePrism, 12, Cm(25), Cm(22), Cm(5), Cm(70) * (k - 2), (k % 2) * Cm(20), 0, kStone,
                         "Flagstones");
         }},
    };
}

std::vector<Item> Walls()
{
    // The sizes are in centimetres, in the order length, thickness, height. The pier below is
    // simply a wall as long as it is thick.
    auto wall = [](const char* texture, RGB48 colour, int32_t length, int32_t thick, int32_t high) {
        return [=](Parts& p) { p.Box(Cm(length), Cm(thick), Cm(high), 0, 0, 0, colour, texture); };
    };
    return {
        {"Brick wall", wall("Red brick", kBrick, 300, 22, 180)},
        {"Low brick wall", wall("Red brick", kBrick, 300, 22, 60)},
        {"Stone wall", wall("Stone wall", kStone, 300, 40, 150)},
        {"Dry stone wall", wall("Stone wall", kStone, 300, 50, 90)},
        {"Rendered wall", wall("Render", kWhite, 300, 22, 180)},
        {"Concrete wall", wall("Concrete", kStone, 300, 20, 120)},
        {"Retaining wall", wall("Stone wall", kStone, 400, 60, 60)},
        {"Brick pier", wall("Red brick", kBrick, 45, 45, 150)},
        {"Wall with coping",
         [](Parts& p) {
             p.Box(Cm(300), Cm(22), Cm(120), 0, 0, 0, kBrick, "Red brick");
             // The coping starts at the brickwork's top, Cm(120), and is 12 inches deep over a
             // wall of 9, so it juts out on both long sides.
             p.Box(Cm(300), Cm(30), Cm(6), 0, 0, Cm(120), kStone, "Concrete");
         }},
    };
}

// Posts every `bay` along x, `high` tall, for a fence `length` long.
void Posts(Parts& p, int32_t length, int32_t bay, int32_t high, const char* texture)
{
    for (int32_t x = -length / 2; x <= length / 2; x += bay)
        p.Box(Cm(10), Cm(10), Cm(high), Cm(x), 0, 0, kDarkWood, texture);
}

std::vector<Item> Fences()
{
    return {
        {"Close board fence",
         [](Parts& p) {
             // The boards begin 2 inches off the ground and end at 2 + 71 = 73, below the post
             // height of 75.
             p.Box(Cm(360), Cm(4), Cm(180), 0, 0, Cm(5), kWood, "Fence boards");
             Posts(p, 360, 180, 190, "Fence boards");
         }},
        {"Low board fence",
         [](Parts& p) {
             p.Box(Cm(360), Cm(4), Cm(90), 0, 0, Cm(5), kWood, "Fence boards");
             Posts(p, 360, 180, 100, "Fence boards");
         }},
        {"Picket fence",
         [](Parts& p) {
             for (int32_t x = -170; x <= 170; x += 14)
                 p.Box(Cm(8), Cm(2), Cm(100), Cm(x), Cm(3), 0, kWhite);
             p.Box(Cm(360), Cm(3), Cm(8), 0, 0, Cm(20), kWhite);
             p.Box(Cm(360), Cm(3), Cm(8), 0, 0, Cm(75), kWhite);
         }},
        {"Post and rail fence",
         [](Parts& p) {
             Posts(p, 360, 120, 120, "Fence boards");
             // The rails lie against the posts' face and not through them: a post reaches y = 2,
             // and a rail 2 thick about y = 3 covers 2 to 4.
             for (const int32_t z : {35, 70, 105})
                 p.Box(Cm(360), Cm(4), Cm(10), 0, Cm(7), Cm(z), kWood, "Fence boards");
         }},
        {"Tall hedge", [](Parts& p) { p.Box(Cm(360), Cm(80), Cm(200), 0, 0, 0, Colour(40, 100, 30), "Hedge"); }},
        {"Low hedge", [](Parts& p) { p.Box(Cm(360), Cm(50), Cm(70), 0, 0, 0, Colour(40, 100, 30), "Hedge"); }},
        {"Trellis screen",
         [](Parts& p) {
             for (int32_t x = -90; x <= 90; x += 15)
                 p.Box(Cm(3), Cm(2), Cm(180), Cm(x), 0, Cm(5), kWood, "Fence boards");
             for (int32_t z = 5; z <= 180; z += 15)
                 p.Box(Cm(184), Cm(2), Cm(3), 0, Cm(2), Cm(z), kWood, "Fence boards");
         }},
        {"Garden gate",
         [](Parts& p) {
             p.Box(Cm(100), Cm(4), Cm(110), 0, 0, Cm(5), kWood, "Fence boards");
             // The minus sign stands outside Cm, which would turn a negative size into 1. The leaf
             // spans -19 to 20, and the 5-inch posts about -22 and 22 meet it at exactly those
             // edges.
             p.Box(Cm(12), Cm(12), Cm(130), -Cm(56), 0, 0, kDarkWood, "Fence boards");
             p.Box(Cm(12), Cm(12), Cm(130), Cm(56), 0, 0, kDarkWood, "Fence boards");
         }},
        {"Brick wall with railings",
         [](Parts& p) {
             p.Box(Cm(300), Cm(22), Cm(50), 0, 0, 0, kBrick, "Red brick");
             for (int32_t x = -140; x <= 140; x += 12)
                 p.Box(Cm(2), Cm(2), Cm(80), Cm(x), 0, Cm(50), kMetal);
             // The rail covers heights 50 to 52 and so takes in the tops of the bars, which end at
             // 20 + 31 = 51.
             p.Box(Cm(300), Cm(3), Cm(4), 0, 0, Cm(126), kMetal);
         }},
    };
}

// A hipped roof: a four-sided cone over the w x d plan, `high` tall from z.
void Roof(Parts& p, int32_t w, int32_t d, int32_t high, int32_t z, RGB48 colour, const char* texture)
{
    // Callers pass the walls' height as z and a plan larger than the walls to make eaves: the
    // shed's 260 x 200 cm roof on 240 x 180 cm walls juts out 10 cm on each side.
    p.Shape(kShapeCone, Rectangle(w, d), high, 0, 0, z, colour, texture);
}

std::vector<Item> Buildings()
{
    return {
        {"Glass greenhouse",
         [](Parts& p) {
             // Brick, glass and roof are stacked by hand: the base ends at 20 inches, the glass
             // runs from 20 to 75, and the roof starts at Cm(190) = 75.
             const int32_t w = Cm(300), d = Cm(200);
             p.Box(w, d, Cm(50), 0, 0, 0, kBrick, "Red brick");
             V_Object3D* glass = p.Box(w, d, Cm(140), 0, 0, Cm(50), kGlass);
             // Shape gives its objects an opaque colour word, so the glass word is set afterwards,
             // on both sides of the faces.
             if (glass != nullptr)
                 glass->SetColor(kGlass, kGlassWord, kSideBoth);
             // Made with Shape and not with Roof, because Roof does not hand back the object and
             // the glass word has to be set on it.
             V_Object3D* roof = p.Shape(kShapeCone, Rectangle(w, d), Cm(90), 0, 0, Cm(190), kGlass);
             if (roof != nullptr)
                 roof->SetColor(kGlass, kGlassWord, kSideBoth);
             // Its top, at 31 inches, rises above the 20-inch brick base, so part of it can be
             // seen through the glass.
             p.Box(Cm(240), Cm(50), Cm(80), 0, Cm(60), 0, kWood, "Decking");  // the staging inside
         }},
        {"Garden shed",
         [](Parts& p) {
             p.Box(Cm(240), Cm(180), Cm(200), 0, 0, 0, kWood, "Fence boards");
             Roof(p, Cm(260), Cm(200), Cm(70), Cm(200), kDarkWood, "Slate");
         }},
        {"Summer house",
         [](Parts& p) {
             // Walls and roof both have eight sides, so the edges of the wider roof run parallel
             // to the walls.
             p.Round(kShapePrism, 8, Cm(160), Cm(160), Cm(220), 0, 0, 0, kWhite, "Fence boards");
             p.Round(kShapeCone, 8, Cm(190), Cm(190), Cm(120), 0, 0, Cm(220), kTerracotta, "Roof tiles");
         }},
        {"Cottage",
         [](Parts& p) {
             p.Box(Cm(800), Cm(600), Cm(500), 0, 0, 0, kBrick, "Red brick");
             Roof(p, Cm(860), Cm(660), Cm(300), Cm(500), kTerracotta, "Roof tiles");
         }},
        {"Garage",
         [](Parts& p) {
             p.Box(Cm(320), Cm(600), Cm(260), 0, 0, 0, kWhite, "Render");
             p.Box(Cm(340), Cm(620), Cm(15), 0, 0, Cm(260), kMetal, "Slate");
         }},
        {"Gazebo",
         [](Parts& p) {
             // Ellipse answers inches, so c.x and c.y go in as they are; a second pass through Cm
             // would shrink them. Floor and roof use six corners too, so the posts line up with
             // their corners.
             for (const Pt& c : Ellipse(6, Cm(150), Cm(150)))
                 p.Box(Cm(12), Cm(12), Cm(230), c.x, c.y, 0, kWood, "Decking");
             p.Round(kShapePrism, 6, Cm(160), Cm(160), Cm(15), 0, 0, 0, kWood, "Decking");
             p.Round(kShapeCone, 6, Cm(190), Cm(190), Cm(110), 0, 0, Cm(230), kDarkWood, "Slate");
         }},
        {"Pergola",
         [](Parts& p) {
             for (const int32_t x : {-150, 150})
                 for (const int32_t y : {-120, 120})
                     p.Box(Cm(15), Cm(15), Cm(240), Cm(x), Cm(y), 0, kWood, "Decking");
             for (const int32_t y : {-120, 120})
                 p.Box(Cm(360), Cm(8), Cm(20), 0, Cm(y), Cm(240), kWood, "Decking");
             for (int32_t x = -160; x <= 160; x += 40)
                 p.Box(Cm(6), Cm(300), Cm(15), Cm(x), 0, Cm(260), kWood, "Decking");
         }},
        {"Log store",
         [](Parts& p) {
             p.Box(Cm(180), Cm(80), Cm(150), 0, 0, 0, kWood, "Fence boards");
             p.Box(Cm(200), Cm(100), Cm(8), 0, 0, Cm(150), kDarkWood, "Slate");
         }},
        {"Play house",
         [](Parts& p) {
             p.Box(Cm(150), Cm(120), Cm(130), 0, 0, 0, Colour(200, 180, 120), "Fence boards");
             Roof(p, Cm(170), Cm(140), Cm(60), Cm(130), kTerracotta, "Roof tiles");
         }},
    };
}

std::vector<Item> Furniture()
{
    return {
        {"Garden bench",
         [](Parts& p) {
             p.Box(Cm(150), Cm(45), Cm(5), 0, 0, Cm(42), kWood, "Decking");
             // The back stands on the seat: the seat's underside is at 17 inches and it is 2
             // thick, and Cm(47) is 19.
             p.Box(Cm(150), Cm(5), Cm(45), 0, Cm(20), Cm(47), kWood, "Decking");
             for (const int32_t x : {-65, 65})
                 p.Box(Cm(6), Cm(45), Cm(42), Cm(x), 0, 0, kDarkWood, "Decking");
         }},
        {"Picnic table",
         [](Parts& p) {
             p.Box(Cm(180), Cm(75), Cm(5), 0, 0, Cm(72), kWood, "Decking");
             for (const int32_t y : {-65, 65})
                 p.Box(Cm(180), Cm(28), Cm(5), 0, Cm(y), Cm(42), kWood, "Decking");
             for (const int32_t x : {-70, 70})
                 p.Box(Cm(8), Cm(160), Cm(42), Cm(x), 0, 0, kDarkWood, "Decking");
             for (const int32_t x : {-70, 70})
                 p.Box(Cm(8), Cm(8), Cm(72), Cm(x), 0, 0, kDarkWood, "Decking");
         }},
        {"Round table",
         [](Parts& p) {
             // The top's underside and the leg's height are both Cm(70); change them together, or
             // the top floats or sinks onto the leg.
             p.Round(kShapePrism, 16, Cm(50), Cm(50), Cm(4), 0, 0, Cm(70), kWhite, "Render");
             p.Round(kShapePrism, 8, Cm(4), Cm(4), Cm(70), 0, 0, 0, kMetal);
             p.Round(kShapePrism, 12, Cm(25), Cm(25), Cm(3), 0, 0, 0, kMetal);
         }},
        {"Garden chair",
         [](Parts& p) {
             p.Box(Cm(48), Cm(48), Cm(4), 0, 0, Cm(42), kWood, "Decking");
             p.Box(Cm(48), Cm(4), Cm(50), 0, Cm(22), Cm(46), kWood, "Decking");
             for (const int32_t x : {-20, 20})
                 for (const int32_t y : {-20, 20})
                     p.Box(Cm(4), Cm(4), Cm(42), Cm(x), Cm(y), 0, kDarkWood, "Decking");
         }},
        {"Parasol",
         [](Parts& p) {
             p.Round(kShapePrism, 8, Cm(3), Cm(3), Cm(230), 0, 0, 0, kWhite);
             p.Round(kShapeCone, 12, Cm(150), Cm(150), Cm(50), 0, 0, Cm(200), Colour(40, 110, 70), "Canvas");
             p.Round(kShapePrism, 12, Cm(25), Cm(25), Cm(8), 0, 0, 0, kMetal);
         }},
        {"Sun lounger",
         [](Parts& p) {
             p.Box(Cm(190), Cm(65), Cm(6), 0, 0, Cm(30), kWood, "Decking");
             p.Box(Cm(10), Cm(65), Cm(60), Cm(85), 0, Cm(36), kWood, "Decking");
             for (const int32_t x : {-85, 75})
                 p.Box(Cm(6), Cm(60), Cm(30), Cm(x), 0, 0, kDarkWood, "Decking");
         }},
        {"Bird bath",
         [](Parts& p) {
             p.Round(kShapePrism, 12, Cm(20), Cm(20), Cm(6), 0, 0, 0, kStone, "Concrete");
             p.Round(kShapePrism, 8, Cm(8), Cm(8), Cm(70), 0, 0, 0, kStone, "Concrete");
             p.Round(kShapeCone, 16, Cm(35), Cm(35), Cm(12), 0, 0, Cm(70), kStone, "Concrete");
             p.Round(kShapePrism, 16, Cm(28), Cm(28), Cm(2), 0, 0, Cm(80), Colour(50, 110, 170), "Water");
         }},
        {"Terracotta planter",
         [](Parts& p) {
             p.Round(kShapePrism, 16, Cm(30), Cm(30), Cm(45), 0, 0, 0, kTerracotta);
             p.Round(kShapePrism, 16, Cm(26), Cm(26), Cm(2), 0, 0, Cm(42), kSoil, "Soil");
         }},
        {"Raised pond",
         [](Parts& p) {
             p.Round(kShapePrism, 20, Cm(120), Cm(120), Cm(45), 0, 0, 0, kStone, "Stone wall");
             p.Round(kShapePrism, 20, Cm(100), Cm(100), Cm(2), 0, 0, Cm(44), Colour(50, 110, 170), "Water");
         }},
        {"Brick barbecue",
         [](Parts& p) {
             p.Box(Cm(120), Cm(60), Cm(80), 0, 0, 0, kBrick, "Red brick");
             p.Box(Cm(60), Cm(45), Cm(4), 0, 0, Cm(80), kMetal);
             // This back wall covers y from 9 to 12, flush with the rear of the body at 12, and
             // the grill ends at 9, where the wall begins.
             p.Box(Cm(120), Cm(8), Cm(40), 0, Cm(26), Cm(80), kBrick, "Red brick");
         }},
    };
}

// ---- 2-D galleries --------------------------------------------------------------------------

std::vector<Pt> Kidney(int32_t rx, int32_t ry)
{
    // An ellipse pinched in on one long side.
    std::vector<Pt> points = Ellipse(24, rx, ry);
    // Only points on the positive y side within half the radius of the middle move. The factor is
    // a third at x = 0 and reaches 1 at rx / 2, so the dent joins the rest without a jump. With rx
    // = 177 and ry = 98 the middle point drops from 98 to 98 * 44 / 132 = 32.
    for (Pt& p : points)
        if (p.y > 0 && std::abs(p.x) < rx / 2)
            p.y = p.y * (std::abs(p.x) + rx / 4) / (rx * 3 / 4);
    return points;
}

// The 2-D counterpart of Item. Its recipes add features and no shapes, so the entry keeps the
// feature kind it is given.
struct Flat {
    const char* name;
    std::function<void(Parts&)> make;
};

std::vector<Flat> Lawns()
{
    const RGB48 grass = Colour(60, 130, 40);
    // The outline is copied into the recipe, so the temporary from Rectangle or Ellipse need not
    // live on.
    auto lawn = [grass](std::vector<Pt> outline, const char* texture) {
        return [=](Parts& p) { p.Feature(outline, 0, 0, grass, texture); };
    };
    return {
        {"Square lawn", lawn(Rectangle(Cm(500), Cm(500)), "Grass")},
        {"Rectangular lawn", lawn(Rectangle(Cm(800), Cm(500)), "Grass")},
        {"Round lawn", lawn(Ellipse(32, Cm(300), Cm(300)), "Grass")},
        {"Oval lawn", lawn(Ellipse(32, Cm(450), Cm(280)), "Grass")},
        {"Kidney lawn", lawn(Kidney(Cm(450), Cm(250)), "Grass")},
        {"Long lawn", lawn(Rectangle(Cm(1500), Cm(400)), "Grass")},
        {"Hexagonal lawn", lawn(Ellipse(6, Cm(350), Cm(350)), "Grass")},
        {"Wildflower meadow", lawn(Ellipse(20, Cm(600), Cm(400)), "Meadow")},
        {"Lawn with curved end",
         [grass](Parts& p) {
             // Two corners make the straight end, and half an ellipse closes the other. Starting
             // at step 16 puts the first point at the top, and going clockwise the points with x
             // >= 0 come first, ending at the bottom. Moved by 59, the outline runs (-157, -98),
             // (-157, 98), (59, 98), round the curve, to (59, -98).
             std::vector<Pt> outline = {{-Cm(400), -Cm(250)}, {-Cm(400), Cm(250)}};
             for (const Pt& e : Ellipse(16, Cm(250), Cm(250), 16))
                 if (e.x >= 0)
                     outline.push_back({Cm(150) + e.x, e.y});
             p.Feature(outline, 0, 0, grass, "Grass");
         }},
    };
}

std::vector<Flat> Paving()
{
    const RGB48 stone = Colour(180, 170, 150);
    auto area = [stone](std::vector<Pt> outline, const char* texture) {
        return [=](Parts& p) { p.Feature(outline, 0, 0, stone, texture); };
    };
    return {
        {"Herringbone patio", area(Rectangle(Cm(400), Cm(300)), "Herringbone brick")},
        {"Basketweave path", area(Rectangle(Cm(600), Cm(100)), "Basketweave brick")},
        {"Block paved drive", area(Rectangle(Cm(600), Cm(300)), "Block paving")},
        {"Granite sett circle", area(Ellipse(32, Cm(200), Cm(200)), "Granite setts")},
        {"Slab patio", area(Rectangle(Cm(450), Cm(360)), "Square slabs")},
        {"Crazy paving path", area(Rectangle(Cm(600), Cm(110)), "Crazy paving")},
        {"Hexagon terrace", area(Ellipse(6, Cm(250), Cm(250)), "Hexagon tiles")},
        {"Terracotta terrace", area(Rectangle(Cm(400), Cm(400)), "Terracotta tiles")},
        {"Gravel drive", area(Rectangle(Cm(700), Cm(320)), "Gravel")},
        {"Stepping stones",
         [stone](Parts& p) {
             // These stay five separate features within one entry, since Finish groups shapes
             // only.
             for (int32_t k = 0; k < 5; ++k)
                 p.Feature(Ellipse(12, Cm(25), Cm(22)), Cm(70) * (k - 2), (k % 2) * Cm(20), stone, "Flagstones");
         }},
    };
}

// ---- Doors, windows and wall patterns ------------------------------------------------------------
//
// Features for the faces of walls, fences and buildings, in inches with y up. Each entry's
// first feature has its position at the bottom middle of the whole entry, so a drop puts the
// entry's foot on the point (a door's sill on the wall's bottom edge); the other features
// stand where they belong relative to it.

// The rectangle from (x0, y0) to (x1, y1), clockwise with y up, as an outline about (0, 0).
std::vector<Pt> Box2(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

// An upright w wide, h tall with a round top (a half ellipse `rise` high), its foot's middle at
// (0, 0): up the left side, over the arch, down the right side.
std::vector<Pt> Arched(int32_t w, int32_t h, int32_t rise, int32_t steps = 12)
{
    // For w = 42, h = 72 and rise = 12 the outline goes from (-21, 0) to (-21, 60), over the top
    // at (0, 72), down to (21, 60) and (21, 0). The width is halved in whole inches, so use even
    // widths.
    std::vector<Pt> points = {{-w / 2, 0}};
    // Both ends of the arc are included, giving steps + 1 points. The end points are the tops of
    // the straight sides.
    for (int32_t i = 0; i <= steps; ++i) {
        const int32_t step = 32 - i * 32 / steps;  // from the left (half a turn) over the top to the right
        points.push_back({w / 2 * Sine64(step + 16) / 16384, h - rise + rise * Sine64(step) / 16384});
    }
    points.push_back({w / 2, 0});
    return points;
}

// A ring of the arch above an opening: the outer half ellipse left to right, then the inner
// one back (both standing on y = 0 at their ends).
std::vector<Pt> ArchRing(int32_t outerW, int32_t outerRise, int32_t innerW, int32_t innerRise)
{
    // One closed outline that goes out along one curve and back along the other, so the band needs
    // no hole. The closing edge joins the two left ends.
    std::vector<Pt> points;
    constexpr int32_t kSteps = 12;
    for (int32_t i = 0; i <= kSteps; ++i) {
        const int32_t step = 32 - i * 32 / kSteps;
        points.push_back({outerW / 2 * Sine64(step + 16) / 16384, outerRise * Sine64(step) / 16384});
    }
    // Walks the same steps in reverse, right to left. In the same direction as the outer curve,
    // the outline would cross itself.
    for (int32_t i = kSteps; i >= 0; --i) {
        const int32_t step = 32 - i * 32 / kSteps;
        points.push_back({innerW / 2 * Sine64(step + 16) / 16384, innerRise * Sine64(step) / 16384});
    }
    return points;
}

const RGB48 kDoorGreen = Colour(40, 86, 60);
const RGB48 kDoorBlue = Colour(36, 52, 96);
const RGB48 kDoorRed = Colour(128, 30, 30);
const RGB48 kFrame = Colour(240, 240, 236);
const RGB48 kPane = Colour(150, 190, 210);
// The dark seen through an opening or a gap. The recipes lay it down before the pieces that leave
// it showing, or add it as slots on top.
const RGB48 kShadow = Colour(40, 40, 44);
const RGB48 kBrass = Colour(200, 164, 60);

// A patch of an entry: the outline about its own position (x, y).
void Patch(Parts& p, const std::vector<Pt>& outline, int32_t x, int32_t y, RGB48 colour, const char* texture = nullptr)
{
    (void)p.Feature(outline, x, y, colour, texture);
}
// The leaf of a door or a gate, the entry's first feature, its position the middle of its
// sill: named by its kind (kFeatureNameDoor, kFeatureNameGate), so that a drop on a wall
// stands it on the wall's bottom edge.
void Leaf(Parts& p, const char* kind, const std::vector<Pt>& outline, RGB48 colour, const char* texture = nullptr)
{
    // The name is handed over as bytes and a length, and the closing zero is not counted. Without
    // a feature there is nothing to name and the entry goes on.
    if (V_Feature* f = p.Feature(outline, 0, 0, colour, texture); f != nullptr)
        f->SetName(reinterpret_cast<const uint8_t*>(kind), static_cast<int32_t>(std::strlen(kind)));
}
// `outline` moved by (dx, dy).
std::vector<Pt> Moved(std::vector<Pt> outline, int32_t dx, int32_t dy)
{
    // Works on its own copy. It moves the points and not the feature's position, which lets a
    // first feature keep its position at the entry's foot while its shape sits higher.
    for (Pt& q : outline)
        q = {q.x + dx, q.y + dy};
    return outline;
}
void Rect(Parts& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, RGB48 colour, const char* texture = nullptr)
{
    // The position is the lower left corner. An entry's first feature needs its position at the
    // bottom middle, so the recipes begin with Patch or Leaf and use this for the pieces after it.
    Patch(p, Box2(0, 0, x1 - x0, y1 - y0), x0, y0, colour, texture);
}

// `across` x `down` panes inside a window frame w x h standing on (0, 0).
void Panes(Parts& p, int32_t w, int32_t h, int32_t across, int32_t down)
{
    // Frame and glazing bars are both 2 inches and are not drawn: they are the parts of the frame
    // that the panes leave uncovered.
    const int32_t bar = 2;
    const int32_t innerW = w - 2 * bar, innerH = h - 2 * bar;
    // A 36 x 42 window with 2 x 1 panes gives panes of 15 x 38, at x from -16 to -1 and from 1 to
    // 16. What the division leaves over widens the right or top edge: three panes in a width of 72
    // are 21 each, with 1 inch over. Both counts must be at least 1.
    const int32_t paneW = (innerW - (across - 1) * bar) / across, paneH = (innerH - (down - 1) * bar) / down;
    for (int32_t i = 0; i < across; ++i)
        for (int32_t j = 0; j < down; ++j) {
            const int32_t x = -w / 2 + bar + i * (paneW + bar), y = bar + j * (paneH + bar);
            Rect(p, x, y, x + paneW, y + paneH, kPane);
        }
}

// A window: the frame (the entry's first feature, its position the sill's middle) and its
// panes. A window to the floor that is a door (`kind`) has its frame named as a door's leaf.
void Window(Parts& p, int32_t w, int32_t h, int32_t across, int32_t down, RGB48 frame = kFrame,
            const char* kind = nullptr)
{
    // Either branch adds the frame before the panes, so it is the entry's first feature and its
    // position is the middle of the sill.
    if (kind != nullptr)
        Leaf(p, kind, Box2(-w / 2, 0, w - w / 2, h), frame);
    else
        Patch(p, Box2(-w / 2, 0, w - w / 2, h), 0, 0, frame);
    Panes(p, w, h, across, down);
}

// A plate 2 wide and 6 high with (x, y) at its middle.
void Handle(Parts& p, int32_t x, int32_t y) { Rect(p, x - 1, y - 3, x + 1, y + 3, kBrass); }

// Each recipe adds its base piece first and the details after it, and they are written in that
// order. Sizes here are already inches and do not go through Cm.
std::vector<Flat> Doors()
{
    return {
        // Doors: about 3 ft by 6 ft 8 in, the size of an outside door.
        {"Plain door",
         [](Parts& p) {
             Leaf(p, kFeatureNameDoor, Box2(-18, 0, 18, 80), kDoorGreen);
             Handle(p, 14, 38);
         }},
        {"Panelled door",
         [](Parts& p) {
             Leaf(p, kFeatureNameDoor, Box2(-18, 0, 18, 80), kDoorBlue);
             const RGB48 panel = Colour(52, 72, 124);
             // Four panels, from -14 to -2 and from 2 to 14 across. The handle is set at 15,
             // covering 14 to 16, so that it clears the right-hand pair.
             for (const int32_t x : {-14, 2})
                 for (const auto& [y0, y1] : {std::pair{6, 34}, std::pair{42, 74}})
                     Rect(p, x, y0, x + 12, y1, panel);
             Handle(p, 15, 38);
         }},
        {"Glazed door",
         [](Parts& p) {
             Leaf(p, kFeatureNameDoor, Box2(-18, 0, 18, 80), kWood, "Decking");
             // One pane with two bars laid over it makes four lights. The level bar sits at the
             // pane's mid-height, (42 + 74) / 2 = 58.
             Rect(p, -12, 42, 12, 74, kPane);
             Rect(p, -1, 42, 1, 74, kWood);
             Rect(p, -12, 57, 12, 59, kWood);
             Handle(p, 14, 38);
         }},
        {"Double doors",
         [](Parts& p) {
             Leaf(p, kFeatureNameDoor, Box2(-30, 0, 30, 80), kShadow);
             // The red leaves are drawn smaller than the dark base: an inch of it shows at each
             // side and at the top, and 2 inches between the leaves.
             Rect(p, -29, 0, -1, 79, kDoorRed);
             Rect(p, 1, 0, 29, 79, kDoorRed);
             Handle(p, -4, 38);
             Handle(p, 4, 38);
         }},
        {"Garage door",
         [](Parts& p) {
             // Up and over, 8 ft by 7 ft, ribbed across.
             Leaf(p, kFeatureNameDoor, Box2(-48, 0, 48, 84), kWhite, "Render");
             for (int32_t y = 10; y < 84; y += 10)
                 Rect(p, -46, y, 46, y + 1, Colour(176, 176, 170));
             Rect(p, -6, 30, 6, 32, kMetal);
         }},
        {"Garden gate",
         [](Parts& p) {
             Leaf(p, kFeatureNameGate, Box2(-18, 0, 18, 48), kWood, "Fence boards");
             for (const int32_t y : {6, 38})
                 Rect(p, -17, y, 17, y + 4, kDarkWood);
             // The brace rises from the lower rail's top, at 10, to the upper rail's underside, at
             // 38, so it moves with the two rails above.
             Patch(p, {{-17, 10}, {-17, 15}, {17, 38}, {17, 33}}, 0, 0, kDarkWood);
             Rect(p, 13, 24, 17, 27, kMetal);
         }},
        {"Arched gate",
         [](Parts& p) {
             Leaf(p, kFeatureNameGate, Arched(42, 72, 12), kWood, "Fence boards");
             // The upper rail ends at 54, below the height of 60 where the arch starts to narrow,
             // so a 40-inch rail still fits in the 42-inch gate.
             for (const int32_t y : {8, 50})
                 Rect(p, -20, y, 20, y + 4, kDarkWood);
             Rect(p, 16, 30, 20, 33, kMetal);
         }},
        {"French window",
         [](Parts& p) {
             // Two glazed leaves to the floor, 5 ft by 7 ft.
             Window(p, 60, 84, 2, 3, kFrame, kFeatureNameDoor);
             Rect(p, -1, 0, 1, 84, kFrame);
             Handle(p, -4, 40);
             Handle(p, 4, 40);
         }},
        // Windows: each frame's position is the middle of its sill.
        {"Casement window", [](Parts& p) { Window(p, 36, 42, 2, 1); }},
        {"Sash window", [](Parts& p) { Window(p, 36, 60, 2, 2); }},
        {"Bay window face",
         [](Parts& p) {
             Window(p, 72, 54, 3, 1);
             // The stone sill is added last and is 80 wide under a frame of 72. It covers the
             // frame's lower bar and the first inch of the panes.
             Rect(p, -40, 0, 40, 3, kStone, "Concrete");
         }},
        {"Round window",
         [](Parts& p) {
             // The circles are raised within their outlines, so the position stays at (0, 0), the
             // lowest point of the frame. Radii of 13 and 11 about the same centre leave a 2-inch
             // rim.
             Patch(p, Moved(Ellipse(24, 13, 13), 0, 13), 0, 0, kFrame);
             Patch(p, Moved(Ellipse(24, 11, 11), 0, 13), 0, 0, kPane);
             Rect(p, -11, 12, 11, 14, kFrame);
             Rect(p, -1, 2, 1, 24, kFrame);
         }},
        {"Shuttered window",
         [](Parts& p) {
             Window(p, 30, 42, 2, 2);
             const RGB48 shutter = Colour(46, 96, 74);
             // Each shutter is 15 wide, half the window, and stands 1 inch clear of the frame's
             // edge at 15.
             Rect(p, -31, 0, -16, 42, shutter, "Fence boards");
             Rect(p, 16, 0, 31, 42, shutter, "Fence boards");
         }},
        {"Shed window", [](Parts& p) { Window(p, 24, 18, 1, 1, kDarkWood); }},
        {"Arched window",
         [](Parts& p) {
             Patch(p, Arched(32, 52, 16), 0, 0, kFrame);
             // Both arches spring from the same height, 52 - 16 and 50 - 14 being 36, so the frame
             // shows 2 inches at the sides and at the top.
             Patch(p, Arched(28, 50, 14), 0, 0, kPane);
             Rect(p, -1, 0, 1, 50, kFrame);
             Rect(p, -14, 30, 14, 32, kFrame);
         }},
        {"Dormer window face",
         [](Parts& p) {
             // The front of a dormer: cheeks under a small gable, the window in it.
             Patch(p, {{-24, 0}, {-24, 36}, {0, 52}, {24, 36}, {24, 0}}, 0, 0, kWhite, "Render");
             // A bent band: the outer edge goes up over the gable and the inner edge comes back
             // beneath it. At the middle it covers 50 to 54 and so hides the wall's peak at 52.
             Patch(p, {{-27, 34}, {0, 54}, {27, 34}, {27, 31}, {0, 50}, {-27, 31}}, 0, 0, kDarkWood, "Slate");
             Rect(p, -16, 4, 16, 32, kFrame);
             Rect(p, -14, 6, -1, 30, kPane);
             Rect(p, 1, 6, 14, 30, kPane);
         }},
        // Patterns for wall faces.
        {"Trellis panel",
         [](Parts& p) {
             Patch(p, Box2(-18, 0, -16, 72), 0, 0, kWood, "Fence boards");
             // The leftmost lath is added by itself above as a Patch, because the entry's first
             // feature needs its position at the foot. These five end at x = -10, -3, 4, 11 and
             // 18, the last flush with the right edge.
             for (int32_t x = -10; x <= 18; x += 7)
                 Rect(p, x - 2, 0, x, 72, kWood, "Fence boards");
             for (int32_t y = 0; y <= 70; y += 7)
                 Rect(p, -18, y, 18, y + 2, kWood, "Fence boards");
         }},
        {"Diamond lattice",
         [](Parts& p) {
             // Laths crossing at 45 degrees inside a frame.
             Patch(p, Box2(-18, 0, 18, 2), 0, 0, kWood, "Fence boards");
             Rect(p, -18, 70, 18, 72, kWood, "Fence boards");
             Rect(p, -18, 0, -16, 72, kWood, "Fence boards");
             Rect(p, 16, 0, 18, 72, kWood, "Fence boards");
             // The openings are drawn as diamonds and what is left between them reads as laths.
             // Seven rows on a 10-inch pitch fill the height from 2 to 70, exactly between the
             // lower and upper bars.
             for (int32_t y = 0; y < 70; y += 10)
                 for (int32_t x = -15; x < 15; x += 10)
                     Patch(p, {{0, 1}, {-4, 5}, {0, 9}, {4, 5}}, x + 5, y + 1, Colour(176, 132, 86));
         }},
        {"Climbing frame",
         [](Parts& p) {
             // Wires on eyes for a climber, three posts and five wires.
             Patch(p, Box2(-37, 0, -35, 72), 0, 0, kMetal);
             Rect(p, -1, 0, 1, 72, kMetal);
             Rect(p, 35, 0, 37, 72, kMetal);
             for (int32_t y = 12; y <= 72; y += 15)
                 Rect(p, -37, y, 37, y + 1, Colour(150, 150, 156));
         }},
        {"Brick arch",
         [](Parts& p) {
             // A round arch over a 3 ft opening, its springing 5 ft up, the opening shown dark.
             Patch(p, Box2(-24, 0, 24, 78), 0, 0, kBrick, "Red brick");
             Patch(p, Arched(36, 78, 18), 0, 0, kShadow);
             // Placed at 78 - 18 = 60, where the dark opening starts to curve. The ring's inner
             // size, 36 by 18, is that opening's arch, so the two edges meet; change both calls
             // together.
             Patch(p, ArchRing(48, 24, 36, 18), 0, 60, Colour(150, 56, 36), "Red brick");
         }},
        {"Air vent",
         [](Parts& p) {
             // A 9 in by 6 in terracotta brick vent with its slots.
             Patch(p, Box2(-5, 0, 5, 7), 0, 0, kTerracotta);
             for (int32_t x = -3; x <= 3; x += 2)
                 Rect(p, x, 1, x + 1, 6, kShadow);
         }},
        {"House number plate",
         [](Parts& p) {
             // An oval plate with the number 7.
             Patch(p, Moved(Ellipse(16, 5, 4), 0, 4), 0, 0, kWhite);
             // The figure is one outline: the top bar, then the slanted stem down to y = 1 and
             // back up, with the closing edge running along the bar's underside.
             Patch(p, {{-2, 6}, {-2, 7}, {2, 7}, {2, 6}, {0, 1}, {-1, 1}, {1, 6}}, 0, 0, kShadow);
         }},
    };
}

}  // namespace

std::string MakeGalleryLibraries(const std::vector<PlantFacts>& plants, V_TextureList& textures,
                                 std::vector<GalleryLibrary>& out)
{
    out.clear();
    // Tested here because EntryBody uses the texture library without testing it.
    if (gTextureLibrary == nullptr)
        return "no texture library";
    V_Scene* scene = NewObject<V_Scene>();
    if (scene == nullptr)
        return "out of memory";
    scene->Attach(nullptr);
    std::string error;
    // Runs the recipe at once, so the reference captures below are still valid. After the first
    // error the remaining calls do nothing, and that error is the one returned.
    auto add = [&](GalleryLibrary& library, uint32_t kind, const std::string& name, const std::function<void(Parts&)>& make) {
        if (!error.empty())
            return;
        std::vector<uint8_t> body;
        {
            // The inner block limits this object's life: the body is taken while the shapes still
            // exist, and they are freed before the next entry and before the scene goes.
            Parts parts(scene, textures);
            make(parts);
            parts.Finish();
            // The kind passed in is what a single shape would be. When Finish or the recipe has
            // made a group, the kind word has to say so, or it would disagree with the chunk that
            // follows.
            if (parts.objects.size() == 1 && parts.objects[0]->IsGroup())
                kind = kLibraryKindGroup;
            body = EntryBody(kind, name, parts, textures);
        }
        if (body.empty())
            error = library.file + ": the entry \"" + name + "\" could not be written";
        // Bodies and names are added in pairs, even after a failure, because WriteGalleryLibrary
        // looks up both with the same index.
        library.entries.push_back(std::move(body));
        library.names.push_back(name);
    };

    GalleryLibrary plantLibrary{"3GALLERY", "PLANTS.AMB", {}, {}};
    for (const PlantFacts& plant : plants)
        add(plantLibrary, kLibraryKindGroup, plant.commonName, [&](Parts& p) { MakePlant(p, plant); });
    out.push_back(std::move(plantLibrary));

    struct Set3D {
        const char* file;
        std::vector<Item> items;
    };
    const Set3D sets[] = {{"BEDS.AMB", Beds()},         {"PATHS.AMB", Paths()},         {"WALLS.AMB", Walls()},
                          {"FENCES.AMB", Fences()},     {"BUILDINGS.AMB", Buildings()}, {"FURNITURE.AMB", Furniture()}};
    for (const Set3D& set : sets) {
        GalleryLibrary library{"3GALLERY", set.file, {}, {}};
        for (const Item& item : set.items)
            add(library, kLibraryKindPrism, item.name, item.make);
        out.push_back(std::move(library));
    }
    struct Set2D {
        const char* file;
        std::vector<Flat> items;
    };
    const Set2D flats[] = {{"LAWNS.AMB", Lawns()}, {"PAVING.AMB", Paving()}, {"DOORS.AMB", Doors()}};
    for (const Set2D& set : flats) {
        GalleryLibrary library{"2GALLERY", set.file, {}, {}};
        for (const Flat& item : set.items)
            add(library, kLibraryKindFeature, item.name, item.make);
        out.push_back(std::move(library));
    }
    // By now each Parts is gone, and with it the objects made in this scene.
    scene->Destroy();
    // The caller gets all the libraries or none.
    if (!error.empty())
        out.clear();
    return error;
}

std::string WriteGalleryLibrary(const std::string& path, const GalleryLibrary& library)
{
    auto* file = NewObject<V_FileStream>();
    auto* list = NewObject<V_LibraryEntryList>();
    std::string error;
    if (file == nullptr || list == nullptr || list->InitList() != 0 || file->InitFromPath(path) != 0)
        error = path + ": no file stream";
    // The empty library first, then each entry pasted at the end, as the Paste command does.
    if (error.empty() && (file->SetMode(kStreamWriting) != 0 || file->Open() != 0 || list->Serialize(*file) != 0 ||
                          file->CloseFile() != 0))
        error = path + " could not be written";
    // Closed and opened again in reading mode before the inserts: the entries are added to a
    // library that already exists on disk.
    if (error.empty() && (file->SetMode(kStreamReading) != 0 || file->Open() != 0))
        error = path + " could not be opened again";
    for (size_t i = 0; error.empty() && i < library.entries.size(); ++i) {
        const std::vector<uint8_t>& body = library.entries[i];
        // The body goes into a memory stream, which is then switched to reading and put back to
        // position 0, so that InsertEntry reads from the first byte. The const_cast is there
        // because ReadWrite serves both directions; in writing mode the buffer is the source.
        V_Stream clip(kStreamWriting);
        if (clip.ReadWrite(const_cast<uint8_t*>(body.data()), static_cast<int32_t>(body.size())) != 0 ||
            clip.SetMode(kStreamReading) != 0 || clip.SetPosition(0) != 0) {
            error = path + ": \"" + library.names[i] + "\" could not be copied";
            break;
        }
        // Inserting at Count() appends, so the file keeps the order of the entries.
        if (const int32_t r = list->InsertEntry(*file, list->Count(), clip); r != 0)
            error = path + ": inserting \"" + library.names[i] + "\" failed (" + std::to_string(r) + ")";
    }
    if (file != nullptr) {
        // Reached on success and failure alike. A failed close is reported only when nothing went
        // wrong earlier.
        if (file->IsOpen() != 0 && file->CloseFile() != 0 && error.empty())
            error = path + " could not be closed";
        file->Destroy();
    }
    if (list != nullptr)
        list->Destroy();
    return error;
}

std::string BuildGalleryIcons(const std::string& path)
{
    auto* doc = NewObject<V_LibraryDocument>();
    if (doc == nullptr)
        return "out of memory";
    if (const int32_t r = doc->Init(nullptr); r != 0) {
        doc->Destroy();
        return path + ": no library document (" + std::to_string(r) + ")";
    }
    auto* stream = NewObject<V_FileStream>();
    if (stream == nullptr || stream->InitFromPath(path) != 0) {
        doc->Destroy();
        return path + ": no file stream";
    }
    doc->SetLibraryStream(stream);
    // The icons are drawn in the entries' own colours, textures off (render mode bit 3):
    // textured faces drawn into an icon's offscreen come out empty, which would leave every
    // textured entry a blank icon. The previews keep the user's own settings.
    if (V_Preferences* prefs = doc->GetPreferences(); prefs != nullptr && prefs->Render() != nullptr)
        prefs->Render()->mode |= kRenderModeNoTextures;
    const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
    doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
    std::string error;
    // The library is loaded only once the view has made its window; otherwise the missing window
    // is the error.
    if (doc->GetLibraryWindow() == nullptr)
        error = path + ": no gallery window";
    else if (const int32_t r = doc->LoadLibrary(); r != 0)
        error = path + ": the gallery could not read the library (" + std::to_string(r) + ")";
    // Looked up while the document still exists and destroyed after it.
    V_Window* window = doc->FindViewWindow(kKindGalleryWalk);
    doc->Destroy();
    if (window != nullptr)
        window->Destroy();
    if (!error.empty())
        return error;

    // Every entry must now carry its icons in the file.
    auto* file = NewObject<V_FileStream>();
    // A fresh stream and list read the file from disk, so the test sees what was saved and not
    // what the document held in memory.
    auto* items = NewObject<V_LibraryItemList>();
    if (file == nullptr || items == nullptr || items->InitList() != 0 || file->InitFromPath(path) != 0 ||
        file->Open() != 0 || items->Serialize(*file) != 0)
        error = path + " could not be read back";
    // Stops at the first entry without icons. The message counts from 1, so index 0 is reported as
    // entry 1.
    for (int32_t i = 0; error.empty() && i < items->Count(); ++i)
        if (!items->ItemAt(i)->HasIcons())
            error = path + ": entry " + std::to_string(i + 1) + " has no icons";
    if (file != nullptr) {
        if (file->IsOpen() != 0)
            (void)file->CloseFile();
        file->Destroy();
    }
    if (items != nullptr)
        items->Destroy();
    return error;
}
