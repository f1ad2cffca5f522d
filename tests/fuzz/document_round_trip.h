// The round trip both document file entries make: bytes read into a made document, the
// document written back to bytes, and everything a read left behind released so each run
// starts alike.
#pragma once

#include <cstdint>
#include <vector>

class V_SceneDocument;

namespace fuzz {

// Answers what the document's reader answered.
int32_t ReadDocument(V_SceneDocument* doc, const std::vector<uint8_t>& bytes);
// Aborts when the document cannot write itself.
std::vector<uint8_t> WriteDocument(V_SceneDocument* doc);
// Destroys the document, lets go of its ground and frees the library's image holders.
void ReleaseDocument(V_SceneDocument* doc);

}  // namespace fuzz
