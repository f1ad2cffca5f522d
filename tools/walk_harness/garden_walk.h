// The reference garden made ready to walk through: built in a design scene with its
// layers, every texture given a small generated picture (the garden's own textures are
// named records without pictures), the sky card textured and registered as the plant
// list's sky; and the fixed camera path the walk view's benchmarks follow through it.
#pragma once

#include <cstdint>

#include "scene/garden_object.h"
#include "tools/reference_garden/reference_garden.h"

class V_DesignWorldFactory;
class V_Object3D;
class V_Texture;

namespace walk_harness {

class GardenWorld {
public:
    GardenWorld() = default;
    ~GardenWorld() { Destroy(); }
    GardenWorld(const GardenWorld&) = delete;
    GardenWorld& operator=(const GardenWorld&) = delete;

    // Needs a started Harness (the texture library, the screen's format). False when the
    // garden or a picture could not be made (Destroy is still safe).
    [[nodiscard]] bool Build();
    // In place of the reference garden, a garden of `plants` plants on beds
    // (reference_garden::BuildBedsGarden): coloured boxes, no textures and no sky card.
    [[nodiscard]] bool BuildBeds(int32_t plants);
    // The scene, then the garden's textures; the plant-list and layer services go back to
    // their defaults.
    void Destroy();

    [[nodiscard]] V_DesignWorldFactory* Scene() const { return scene_; }
    [[nodiscard]] const reference_garden::Garden& Garden() const { return garden_; }

private:
    V_DesignWorldFactory* scene_ = nullptr;
    reference_garden::Garden garden_;
    V_Texture* skyTexture_ = nullptr;
};

// A pose of the camera path: a walk at eye height once round an ellipse through the
// garden's beds, houses and plants, looking along the way with a slight turn inwards.
struct PathPose {
    int16_t x = 0;
    int16_t y = 0;
    int16_t z = 0;
    int32_t yaw = 0;  // 256ths of a turn
};
// Frame `frame` of `frameCount` (frames wrap round); the same poses on every machine.
[[nodiscard]] PathPose GardenPathPose(int32_t frame, int32_t frameCount);

}  // namespace walk_harness
