// Fuzz entry: a document file ('FORM' 'VMDL' with its version, preferences, observer, world
// and texture table) read into a fresh scene document over a design scene. Whatever the
// reader answered, the document must write itself; that is read into a second document,
// which must answer 0 and write as many bytes again.
#include <string>
#include <vector>

#include "document/scene_document.h"
#include "framework/v_file_stream.h"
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

class FuzzDocument : public V_SceneDocument {
public:
    V_Scene* MakeScene() override { return NewObject<V_DesignWorldFactory>(); }
};

void StartOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        // No defaults file: each document starts from the built-in preferences.
        const std::string home = std::string(ScratchFolder()) + "document_config";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // Image files a table names may be refused with an alert: answered at once.
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return 1; });
        Require(CreateTextureLibrary() == 0, "the texture library is made");
        gMaxNameLength = 255;
        return true;
    }();
    (void)started;
}

FuzzDocument* ReadInto(const std::vector<uint8_t>& bytes, int32_t& result)
{
    auto* doc = NewObject<FuzzDocument>();
    Require(doc != nullptr && doc->Init(nullptr) == 0, "a document is made");
    result = ReadDocument(doc, bytes);
    return doc;
}

}  // namespace

void DocumentFileEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return;
    StartOnce();
    int32_t result = 0;
    FuzzDocument* first = ReadInto(std::vector<uint8_t>(data, data + size), result);
    const std::vector<uint8_t> once = WriteDocument(first);
    ReleaseDocument(first);
    FuzzDocument* second = ReadInto(once, result);
    Require(result == 0, "what a document wrote reads back");
    const std::vector<uint8_t> twice = WriteDocument(second);
    ReleaseDocument(second);
    // The same size, not always the same bytes: an editor preferences section taken from a
    // damaged file can read back as the defaults the second time.
    Require(twice.size() == once.size(), "a document written twice keeps its size");
}

}  // namespace fuzz
