// Fuzz entry: an object library file opened in a library window, as File > Open and the
// galleries show one: its index read and its missing icons built, then each entry shown in
// the preview (objects moved to the origin, 2-D entries fitted onto their panel).
#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/library_document.h"
#include "document/controller.h"
#include "document/notifications.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "raster/polygon_pipeline.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

// Entries shown at most: each is read, laid out and drawn, and the icons of them all are
// built once already.
constexpr int32_t kEntriesShown = 8;

void StartOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        InitPolygonPipeline();
        InstallControllerHooks();
        Require(CreateTextureLibrary() == 0, "the texture library is made");
        return true;
    }();
    (void)started;
}

}  // namespace

void LibraryPreviewEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return;
    StartOnce();
    const std::string path = std::string(ScratchFolder()) + "PREVIEW.AMB";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    Require(out != nullptr, "the scratch library can be written");
    if (size > 0)
        Require(std::fwrite(data, 1, size, out) == size, "the scratch library takes the data");
    std::fclose(out);

    auto* doc = NewObject<V_LibraryDocument>();
    Require(doc != nullptr && doc->Init(nullptr) == 0, "a library document is made");
    auto* stream = NewObject<V_FileStream>();
    Require(stream != nullptr && stream->InitFromPath(path) == 0, "the scratch library is named");
    doc->SetLibraryStream(stream);
    const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
    doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
    V_LibraryWalkWindow* window = doc->GetLibraryWindow();
    Require(window != nullptr, "the library window opens");
    (void)doc->LoadLibrary();
    const int32_t entries = window->Items() != nullptr ? window->Items()->Count() : 0;
    for (int32_t i = std::min(entries, kEntriesShown) - 1; i >= 0; --i)
        window->ShowEntry(i);

    // The document, then the window it made: without a frame no one else closes it.
    V_Window* view = doc->FindViewWindow(kKindGalleryWalk);
    doc->Destroy();
    if (view != nullptr)
        view->Destroy();
    // Holders belong to the library; free them so each run starts alike.
    while (gTextureLibrary->ImageCount() > 0)
        gTextureLibrary->images->Item(gTextureLibrary->ImageCount() - 1)->Destroy();
}

}  // namespace fuzz
