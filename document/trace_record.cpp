// The trace underlay record and its 'TRAC' body.
#include "document/trace_record.h"

#include <cstdio>

#include "document/app_documents.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "plat/codepage.h"
#include "scene/object3d.h"
#include "scene/transform.h"

namespace {

// Reads and writes the body of a trace record and manages the lifetime of the file object it owns.
// The triple comes first in both directions; the stream mode then picks between writing two chunks
// in a fixed order and looping over whatever chunks arrive. The scene object is only borrowed, and
// it has to be set before reading for a stored position to take effect.
constexpr int32_t kFixedOne = 0x10000;

// The stream as the base of relative references, when it is a file.
V_FileStream* ReferenceBase(V_Stream& stream)
{
    return stream.GetKind() == kStreamKindFile ? static_cast<V_FileStream*>(&stream) : nullptr;
}

bool AcceptedType(uint32_t type)
{
    return type == kTraceTypeBmp || type == kTraceTypeDxf || type == kTraceTypeTif;
}

}  // namespace

void V_TraceRecord::Init()
{
    sceneObject = nullptr;
    SetFile(nullptr);
    word = 0;
    triple[0] = triple[1] = 0;
    triple[2] = kFixedOne;
    number = kFixedOne;
}

void V_TraceRecord::Destroy()
{
    SetFile(nullptr);
    V_Object::Destroy();
}

void V_TraceRecord::SetFile(V_FileStream* newFile)
{
    // Passing the file already held must not destroy it, since the same pointer is stored again
    // below.
    if (file != nullptr && file != newFile)
        file->Destroy();
    file = newFile;
}

int32_t V_TraceRecord::Serialize(V_Stream& stream)
{
    int32_t r = SerializeTypedField(stream, triple, kFieldVector);
    if (r != 0)
        return r;
    if (stream.Mode() == kStreamWriting) {
        if ((r = stream.BeginChunk(kTagTracePosition)) != 0)
            return r;
        if (sceneObject != nullptr && sceneObject->worldTransform != nullptr)
            r = sceneObject->worldTransform->SerializePosition(stream);
        // The chunk is closed even when its content failed, and the earlier error wins over the
        // one from closing. Without a scene object the chunk is still written, but empty.
        const int32_t end = stream.EndChunk();
        if ((r = r != 0 ? r : end) != 0)
            return r;
        if ((r = stream.BeginChunk(kTagTraceFile)) != 0)
            return r;
        if (file != nullptr) {
            file->SetReferenceBase(ReferenceBase(stream));
            r = file->Serialize(stream);
            // The file object can outlive the stream, so the base is cleared whether or not the
            // call succeeded.
            file->SetReferenceBase(nullptr);
        }
        const int32_t close = stream.EndChunk();
        return r != 0 ? r : close;
    }

    while (r == 0) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            r = stream.ChunkError();
            break;
        }
        if (tag == kTagTraceFile) {
            auto* read = NewObject<V_FileStream>();
            if (read == nullptr) {
                r = -4;
            } else {
                (void)read->Init(11, 0, 0, "", "");
                read->SetReferenceBase(ReferenceBase(stream));
                r = read->Serialize(stream);
                read->SetReferenceBase(nullptr);
                SetFile(read);  // a second 'FILE' replaces the first
                // The record already owns the file here, so a rejected one stays reachable through
                // GetFile until it is replaced or the record is destroyed. A result of -1 skips
                // this test and raises no alert.
                if (r != -1 && !AcceptedType(read->FileType())) {
                    char message[600];
                    std::snprintf(message, sizeof message, "\"%s\" does not have a valid filetype and cannot be loaded.",
                                  plat::CodePageFromUtf8(read->GetFileName()).c_str());
                    DocumentAlert(message);
                    r = -1;
                }
            }
        } else if (tag == kTagTracePosition && sceneObject != nullptr && sceneObject->worldTransform != nullptr) {
            auto* t = NewObject<V_Transform>();
            if (t == nullptr) {
                r = -4;
            } else {
                t->Init();
                r = t->SerializePosition(stream);
                t->CopyTo(*sceneObject->worldTransform);
                if (sceneObject->localTransform != nullptr)
                    t->CopyTo(*sceneObject->localTransform);
                t->Destroy();
                sceneObject->Rebuild();
            }
        }
        // Runs for unknown tags too, and for a position without a scene object, which is how their
        // unread content is passed over.
        const int32_t end = stream.EndChunk();
        r = r != 0 ? r : end;
    }
    return r;
}
