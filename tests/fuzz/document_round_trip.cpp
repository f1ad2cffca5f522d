/*
 * Both directions go through the document's one Serialize call, and the stream's state chooses
 * between them: LoadStream turns the stream to reading first, while WriteDocument passes it still
 * writing.
 */
#include "tests/fuzz/document_round_trip.h"

#include "document/scene_document.h"
#include "framework/v_stream.h"
#include "scene/garden_object.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

int32_t ReadDocument(V_SceneDocument* doc, const std::vector<uint8_t>& bytes)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, bytes.data(), bytes.size());
    return doc->Serialize(s);
}

std::vector<uint8_t> WriteDocument(V_SceneDocument* doc)
{
    V_Stream s(kStreamWriting);
    Require(doc->Serialize(s) == 0, "a document is written to memory");
    return StreamBytes(s);
}

// The count is read afresh each turn, so the loop ends only because destroying a holder takes it
// off the library's list.
void ReleaseDocument(V_SceneDocument* doc)
{
    doc->Destroy();
    PlantListSetGroundObject(nullptr);
    // Holders belong to the library; free them so each run starts alike.
    while (gTextureLibrary->ImageCount() > 0)
        gTextureLibrary->images->Item(gTextureLibrary->ImageCount() - 1)->Destroy();
}

}  // namespace fuzz
