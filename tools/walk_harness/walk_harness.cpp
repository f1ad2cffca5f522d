// The headless walk view: start-up in the program's order (screen, pane offscreen, texture
// library, rasteriser scratch, render scratch), one frame at a time, and the read-back.
#include "tools/walk_harness/walk_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "framework/app_palette.h"
#include "framework/display.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_pane.h"
#include "plat/window.h"
#include "raster/pipeline_lists.h"
#include "raster/polygon_pipeline.h"
#include "raster/raster_buffers.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "views/observer.h"

namespace walk_harness {

// The header is built from width and height alone while the body is whatever rgb holds, so the
// caller keeps rgb at width * height * 3 bytes. A 2 x 2 picture needs 12.
bool WritePpm(const std::string& path, const Picture& picture)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
    const bool ok = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
    // The close comes first in the expression so that it happens even after a short write. Its
    // result counts too, since buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool ReadPpm(const std::string& path, Picture& picture)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    int w = 0, h = 0, max = 0;
    // The fgetc takes exactly the one whitespace byte after the maxval. A space in the format
    // would swallow more, and a first pixel byte of 10 or 32 would be lost with it. The size
    // limits keep the allocation below at 4096 * 4096 * 3 bytes or less.
    bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 && h > 0 &&
              w <= 4096 && h <= 4096 && max == 255;
    if (ok) {
        picture.width = w;
        picture.height = h;
        picture.rgb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
        // A short file leaves the picture resized and partly filled, so its contents mean
        // something only when the answer is true.
        ok = std::fread(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
    }
    std::fclose(f);
    return ok;
}

bool Harness::Start(int32_t width, int32_t height, int32_t depth)
{
    Stop();
    if (plat::IsStarted())
        plat::Shutdown();
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    // The screen is at least 64 pixels each way, but the pane keeps the size asked for: Start(40,
    // 100, 32) gives a 64 x 100 screen and a 40 x 100 pane.
    options.screenSize = {std::max(width, 64), std::max(height, 64)};
    options.screenDepth = depth;
    if (!plat::Startup(options))
        return false;
    // Set as soon as the platform is up, because Stop returns at once without it and the failure
    // paths below rely on Stop. The teardown calls there therefore also run for parts that Start
    // had not reached.
    started_ = true;
    width_ = width;
    height_ = height;
    depth_ = depth;
    gGraphicsCaps.canBitBlt = true;
    gDirectDrawingAvailable = 0;
    if (depth <= 8)
        CreatePaletteWindow(nullptr);
    BuildScreenList();
    // The span routines of every format, before the offscreen chooses its pair.
    InitPolygonPipeline();
    // Software-mode regions: the walk view's textures are drawn only through them.
    gFlashGraphics = 1;
    InstallPlantListServices(V_PlantListServices{});

    pane_ = NewObject<V_Pane>();
    if (pane_ == nullptr) {
        Stop();
        return false;
    }
    pane_->Init(0);
    pane_->frameRect = pane_->frameRectCopy = plat::Rect{0, 0, width, height};
    pane_->ComputeLocalBounds();
    // The pane offscreen exists before the texture library, which builds the shading
    // tables from its format (the program's start-up order).
    auto* offscreen = NewObject<V_Offscreen>();
    // Until gPaneOffscreen points at it, Stop does not know this offscreen, so a failed Create has
    // to dispose of it here.
    if (offscreen == nullptr || offscreen->Create(plat::Rect{0, 0, width, height}, -1, nullptr) != 0) {
        if (offscreen != nullptr)
            offscreen->Dispose();
        Stop();
        return false;
    }
    // From here on Stop disposes of the offscreen, and the later failure paths need only call
    // Stop.
    gPaneOffscreen = offscreen;
    if (CreateTextureLibrary() != 0) {
        Stop();
        return false;
    }
    CreateScratchOffscreen();
    InitRasterScratch();
    InitRasterBuffers();
    InitRenderScratch();
    return true;
}

// Runs from the destructor, at the head of Start and on its failure paths. A second call finds
// started_ false and does nothing, so callers need not keep track.
void Harness::Stop()
{
    if (!started_)
        return;
    started_ = false;
    // The teardown goes roughly backwards through Start: scratch memory, texture library, pane,
    // offscreens, span routines, screen list, and the platform last.
    FreeRenderScratch();
    FreeRasterBuffers();
    DestroyScratchOffscreen();
    ExitRasterScratch();
    DestroyTextureLibrary();
    if (pane_ != nullptr) {
        pane_->Destroy();
        pane_ = nullptr;
    }
    if (gPaneOffscreen != nullptr)
        gPaneOffscreen->Dispose();
    if (gPortOffscreen != nullptr)
        gPortOffscreen->Dispose();
    ExitPolygonPipeline();
    gFlashGraphics = 0;
    InstallPlantListServices(V_PlantListServices{});
    DisposeScreenList();
    DeletePalette();
    plat::Shutdown();
}

// Reads the pane size stored by Start, so it belongs after a successful Start. A failed Init
// destroys the half-made observer and answers null.
V_Observer* Harness::MakeObserver(V_Scene* scene, uint32_t options) const
{
    auto* observer = NewObject<V_Observer>();
    if (observer == nullptr)
        return nullptr;
    if (observer->Init(scene) != 0) {
        observer->Destroy();
        return nullptr;
    }
    observer->SetOptions(options);
    observer->SetLens(35, 36);
    // Whole-number halves: a 321-pixel pane gives a half width of 160.
    observer->SetViewHalfSize(width_ / 2, height_ / 2);
    return observer;
}

void Harness::Draw(V_Observer& observer)
{
    // Before Start, or after Stop, there is no pane and the call draws nothing.
    if (pane_ == nullptr)
        return;
    pane_->Focus();
    (void)pane_->BeginDraw();
    observer.DrawFrame(0);
    pane_->EndDraw();
    pane_->Unfocus();
}

Picture Harness::Read() const
{
    Picture p;
    // Without an offscreen the answer is an empty picture of size 0 x 0.
    if (gPaneOffscreen == nullptr)
        return p;
    p.width = width_;
    p.height = height_;
    p.rgb.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            // Colours come back with 16 bits a channel and the high byte is kept: 0x8080 reads as
            // 0x80. This undoes the widening by 257 in GivePicture, as far as the offscreen's
            // format held the colour.
            const RGB48 c = gPaneOffscreen->GetPixel(x, y);
            p.rgb.push_back(static_cast<uint8_t>(c.red >> 8));
            p.rgb.push_back(static_cast<uint8_t>(c.green >> 8));
            p.rgb.push_back(static_cast<uint8_t>(c.blue >> 8));
        }
    return p;
}

std::vector<uint8_t> Harness::RawRows() const
{
    std::vector<uint8_t> out;
    if (gPaneOffscreen == nullptr)
        return out;
    uint8_t** rows = gPaneOffscreen->GetRowTable();
    if (rows == nullptr)
        return out;
    // Counted from the pane's width, so bytes past it in a row are left out: 100 pixels take 400
    // bytes at 32 bits and 100 at 8.
    const size_t rowBytes = static_cast<size_t>(width_) * static_cast<size_t>(gPaneOffscreen->BitsPerPixel()) / 8;
    for (int32_t y = 0; y < height_; ++y)
        out.insert(out.end(), rows[y], rows[y] + rowBytes);
    // Pairs with GetRowTable above, and comes after the copying because the row pointers are read
    // until then.
    gPaneOffscreen->ReleaseRowTable();
    return out;
}

bool GivePicture(V_Texture* texture, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour)
{
    // A texture without an image gets an embedded one first; one that already has an image keeps
    // that object and only receives new pixels.
    if (texture == nullptr || (texture->image == nullptr && texture->MakeEmbeddedImage() != 0))
        return false;
    auto* picture = NewObject<V_Offscreen>();
    if (picture == nullptr)
        return false;
    bool ok = picture->Create(plat::Rect{0, 0, w, h}, -1, nullptr) == 0;
    if (ok) {
        picture->Lock();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = colour(x, y);
                // Multiplying by 257 repeats the byte in both halves of the 16-bit channel, so
                // 0xFF becomes 0xFFFF and 0x80 becomes 0x8080. A shift by 8 would leave white
                // short of full.
                picture->SetPixel(x, y, RGB48{static_cast<uint16_t>(((c >> 16) & 0xFF) * 257),
                                              static_cast<uint16_t>(((c >> 8) & 0xFF) * 257),
                                              static_cast<uint16_t>((c & 0xFF) * 257)});
            }
        picture->Unlock();
        ok = texture->SetImageFromOffscreen(picture) == 0;
    }
    // Reached on success and failure alike, so the temporary offscreen goes either way.
    picture->Dispose();
    // Users placed while the texture had no picture have no texture coordinates yet.
    if (ok)
        texture->RefreshUsers();
    return ok;
}

V_Texture* MakePicturedTexture(V_TextureList* list, const char* name, int32_t w, int32_t h,
                               uint32_t (*colour)(int32_t x, int32_t y))
{
    auto* t = NewObject<V_Texture>();
    if (t == nullptr)
        return nullptr;
    if (t->Init(list) != 0) {
        t->Delete();
        return nullptr;
    }
    t->SetName(name);
    // The plain function pointer converts to the std::function that GivePicture takes. On failure
    // the texture is deleted here, so the caller has nothing to clean up.
    if (!GivePicture(t, w, h, colour)) {
        t->Delete();
        return nullptr;
    }
    return t;
}

}  // namespace walk_harness
