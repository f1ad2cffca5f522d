// Fuzz entry: a garden design file read into a fresh design document. Whatever the reader
// answered, the document keeps at least one layer and must write itself; that is read into
// a second document, which must answer 0, keep as many layers and underlays, hold the same
// objects, and write as many bytes again.
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "document/layers.h"
#include "editors/design_document.h"
#include "framework/v_stream.h"
#include "plat/msgbox.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/fuzz/document_round_trip.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

void StartOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        const std::string home = std::string(ScratchFolder()) + "design_config";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return 1; });
        // Underlays of unknown types are refused with an alert: answered at once.
        gDocumentAlertHook = [](const char*) {};
        Require(CreateTextureLibrary() == 0, "the texture library is made");
        InstallLayerSceneServices();
        gMaxNameLength = 255;
        return true;
    }();
    (void)started;
}

V_DesignDocument* ReadInto(const std::vector<uint8_t>& bytes, int32_t& result)
{
    auto* doc = NewObject<V_DesignDocument>();
    Require(doc != nullptr && doc->Init(nullptr) == 0, "a design is made");
    result = ReadDocument(doc, bytes);
    Require(doc->GetLayers() != nullptr && doc->GetLayers()->Count() >= 1, "a design always has a layer");
    return doc;
}

}  // namespace

void DesignFileEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return;
    StartOnce();
    int32_t result = 0;
    V_DesignDocument* first = ReadInto(std::vector<uint8_t>(data, data + size), result);
    const std::vector<uint8_t> once = WriteDocument(first);
    const int32_t layers = first->GetLayers()->Count();
    const int32_t underlays = first->GetTraces()->Count();
    const int32_t objects = CountKeptObjects(*first->GetRoot());
    ReleaseDocument(first);
    V_DesignDocument* second = ReadInto(once, result);
    Require(result == 0, "what a design wrote reads back");
    Require(second->GetLayers()->Count() == layers, "the layers come back");
    Require(second->GetTraces()->Count() == underlays, "the underlays come back");
    Require(CountKeptObjects(*second->GetRoot()) == objects, "the objects come back");
    const std::vector<uint8_t> twice = WriteDocument(second);
    ReleaseDocument(second);
    Require(twice.size() == once.size(), "a design written twice keeps its size");
}

}  // namespace fuzz
