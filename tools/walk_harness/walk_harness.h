// A headless walk view for tests and benchmarks: the headless backend at a chosen screen
// depth (32 bits, or 8 for the palette path), the rasteriser and texture library the
// program starts with, one unplaced pane of a fixed size drawing into gPaneOffscreen, and
// a read-back of the offscreen's pixels. Frames are drawn exactly as the walk pane draws
// them: the pane focused, BeginDraw, V_Observer::DrawFrame, EndDraw.
//
// One harness at a time: it owns the process-wide graphics state (the platform, the
// screen list, the pipeline lists, gPaneOffscreen, gTextureLibrary, gFlashGraphics) from
// Start to Stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class V_Observer;
class V_Pane;
class V_Scene;
class V_Texture;
class V_TextureList;

namespace walk_harness {

// Pixels read back, top row first, three bytes (R, G, B) each.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    [[nodiscard]] uint32_t At(int32_t x, int32_t y) const
    {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
    bool operator==(const Picture&) const = default;
};

// Binary PPM (P6, maxval 255). Read answers false for anything else or a short file.
[[nodiscard]] bool WritePpm(const std::string& path, const Picture& picture);
[[nodiscard]] bool ReadPpm(const std::string& path, Picture& picture);

class Harness {
public:
    Harness() = default;
    ~Harness() { Stop(); }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Starts the platform with a screen of `depth` bits and a width x height pane. False
    // (with everything undone) when any step fails.
    [[nodiscard]] bool Start(int32_t width, int32_t height, int32_t depth);
    void Stop();

    // An observer of `scene` with the standard lens (35 on 36), sized to the pane, with
    // the options given. Destroy it before the scene.
    [[nodiscard]] V_Observer* MakeObserver(V_Scene* scene, uint32_t options) const;
    // One frame of the observer into the pane offscreen.
    void Draw(V_Observer& observer);
    // The offscreen's pixels as colours.
    [[nodiscard]] Picture Read() const;
    // The offscreen's bytes, row by row, only the pane's width of each row.
    [[nodiscard]] std::vector<uint8_t> RawRows() const;

    [[nodiscard]] int32_t Width() const { return width_; }
    [[nodiscard]] int32_t Height() const { return height_; }
    [[nodiscard]] int32_t Depth() const { return depth_; }
    [[nodiscard]] V_Pane* Pane() const { return pane_; }

private:
    bool started_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t depth_ = 0;
    V_Pane* pane_ = nullptr;
};

// Gives the texture an embedded w x h picture whose texel (x, y) is colour(x, y)
// (0xRRGGBB; white is cube index 0, the transparent texel). Needs a started harness.
[[nodiscard]] bool GivePicture(V_Texture* texture, int32_t w, int32_t h,
                               const std::function<uint32_t(int32_t, int32_t)>& colour);
// A texture of `list` with an embedded w x h picture whose texel (x, y) is colour(x, y)
// (0xRRGGBB). Needs a started harness (the texture library). Null on failure.
[[nodiscard]] V_Texture* MakePicturedTexture(V_TextureList* list, const char* name, int32_t w, int32_t h,
                                             uint32_t (*colour)(int32_t x, int32_t y));

}  // namespace walk_harness
