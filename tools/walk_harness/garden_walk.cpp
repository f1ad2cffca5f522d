// The reference garden with pictures on its textures, and the camera path through it.
#include "tools/walk_harness/garden_walk.h"

#include <cstring>
#include <string>

#include "framework/fixed.h"
#include "scene/convex.h"
#include "scene/garden_object.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tools/walk_harness/walk_harness.h"

namespace walk_harness {

namespace {

V_Object3D* sSkyCard = nullptr;

uint32_t Hash(const char* text)
{
    uint32_t h = 2166136261u;
    for (; *text != 0; ++text)
        h = (h ^ static_cast<uint8_t>(*text)) * 16777619u;
    return h;
}

// Colours kept away from white, which is the transparent texel of cut-out images.
uint32_t Darken(uint32_t c) { return c & 0xDFDFDF; }

// The picture a texture of that name gets: cut-out trees for the billboards, patterns for
// the rest, every colour derived from the name alone.
std::function<uint32_t(int32_t, int32_t)> PictureFor(const char* name, bool billboard)
{
    const uint32_t h = Hash(name);
    const uint32_t a = Darken(h & 0xFFFFFF);
    const uint32_t b = Darken((h >> 5) ^ 0x406080);
    if (billboard) {
        const int32_t radius = 9 + static_cast<int32_t>(h % 5);
        return [a, b, radius](int32_t x, int32_t y) -> uint32_t {
            const int32_t dx = x - 16, dy = y - radius - 1;
            if (dx * dx + dy * dy < radius * radius)
                return ((x + y) & 3) == 0 ? b : a;
            if (x >= 14 && x < 18 && y > radius)
                return 0x553311;
            return 0xFFFFFF;
        };
    }
    const int32_t cell = 2 + static_cast<int32_t>(h % 4);
    return [a, b, cell](int32_t x, int32_t y) -> uint32_t {
        // Bricks: every other row of cells shifted by half a cell.
        const int32_t row = y / cell;
        const int32_t col = (x + (row & 1) * cell) / (2 * cell);
        return ((row + col) & 1) != 0 ? a : b;
    };
}

}  // namespace

bool GardenWorld::Build()
{
    Destroy();
    reference_garden::InstallReferenceLayers();
    scene_ = NewObject<V_DesignWorldFactory>();
    if (scene_ == nullptr)
        return false;
    scene_->Attach(nullptr);
    if (scene_->root == nullptr || reference_garden::BuildGarden(scene_, garden_) != 0 || garden_.textures == nullptr)
        return false;
    static const char* const kBillboards[] = {"Oak", "Birch", "Maple", "Pine", "Rose"};
    for (int32_t i = 0; i < garden_.textures->Count(); ++i) {
        V_Texture* t = garden_.textures->Item(i);
        bool billboard = false;
        for (const char* b : kBillboards)
            billboard = billboard || std::strcmp(t->name, b) == 0;
        if (!GivePicture(t, 32, 32, PictureFor(t->name, billboard)))
            return false;
    }
    // The sky: a gradient with bands of cloud on the sky card's face 4, drawn over the
    // whole view behind everything.
    skyTexture_ = MakePicturedTexture(garden_.textures, "Sky", 32, 32, [](int32_t x, int32_t y) -> uint32_t {
        if ((y / 3) % 4 == 0 && ((x + y) / 6) % 2 == 0)
            return 0xEEEEDD;
        return 0x3366CC + static_cast<uint32_t>(y / 4) * 0x000808;
    });
    if (skyTexture_ == nullptr || garden_.skyCard == nullptr)
        return false;
    skyTexture_->shaded = 0;
    if (V_Surface* face = garden_.skyCard->GetSurface(4); face != nullptr)
        face->SetSideTexture(skyTexture_, kSideOutside);
    sSkyCard = garden_.skyCard;
    V_PlantListServices services;
    services.getSkyObject = [] { return sSkyCard; };
    services.skyAppliedFlag = [] { return sSkyCard != nullptr ? int32_t{1} : int32_t{0}; };
    InstallPlantListServices(services);
    if (V_Piece* piece = scene_->root->PieceAt(0); piece != nullptr)
        piece->documentFlag = 1;
    return true;
}

bool GardenWorld::BuildBeds(int32_t plants)
{
    Destroy();
    reference_garden::InstallReferenceLayers();
    scene_ = NewObject<V_DesignWorldFactory>();
    if (scene_ == nullptr)
        return false;
    scene_->Attach(nullptr);
    if (scene_->root == nullptr || reference_garden::BuildBedsGarden(scene_, plants) != 0)
        return false;
    if (V_Piece* piece = scene_->root->PieceAt(0); piece != nullptr)
        piece->documentFlag = 1;
    return true;
}

void GardenWorld::Destroy()
{
    // The sky card is the garden's: the scene, which destroys the plant list's sky object,
    // must not find it there.
    InstallPlantListServices(V_PlantListServices{});
    sSkyCard = nullptr;
    if (scene_ != nullptr)
        scene_->Destroy();
    scene_ = nullptr;
    reference_garden::DestroyGarden(garden_);
    garden_ = reference_garden::Garden{};
    skyTexture_ = nullptr;
    InstallDocumentServices(V_DocumentServices{});
}

PathPose GardenPathPose(int32_t frame, int32_t frameCount)
{
    // Angles in 1/4096 of a turn, so a path of up to 4096 frames is smooth; sine and
    // cosine interpolated between the 256 steps of the 16-bit table.
    const int32_t n = frameCount > 0 ? frameCount : 1;
    const int32_t step = static_cast<int32_t>((static_cast<int64_t>(((frame % n) + n) % n) * 4096) / n);
    auto sine = [](int32_t a4096) {
        const int32_t i = (a4096 >> 4) & 255;
        const int32_t f = a4096 & 15;
        const int32_t s0 = gSineTable[static_cast<size_t>(i)];
        const int32_t s1 = gSineTable[static_cast<size_t>((i + 1) & 255)];
        return s0 + ((s1 - s0) * f) / 16;  // x 32768
    };
    PathPose p;
    // An ellipse of 6,000 by 4,000 units round (-500, 300), at eye height 160; the walker
    // turns counter-clockwise and looks ahead, 1/16 turn inwards.
    p.x = static_cast<int16_t>(-500 + (6000 * sine(step + 1024)) / 32768);
    p.y = static_cast<int16_t>(300 + (4000 * sine(step)) / 32768);
    p.z = 160;
    // Heading along the tangent (-sin, cos): yaw 0 looks along +y and grows towards -x, so
    // the heading's yaw is the path angle itself; then 16/256 inwards (to the left).
    p.yaw = ((step >> 4) + 16) & 255;
    return p;
}

}  // namespace walk_harness
