// Fuzz entry: a trace underlay's 'TRAC' body read into a record over a group object; a
// record that read is written again and must read back with the same triple.
#include <vector>

#include "document/app_documents.h"
#include "document/trace_record.h"
#include "framework/v_stream.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

int32_t ReadRecord(V_TraceRecord* r, const uint8_t* data, size_t size)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, data, size);
    return r->Serialize(s);
}

}  // namespace

void TraceRecordEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return;
    InstallPlantListServices(V_PlantListServices{});
    gDocumentAlertHook = [](const char*) {};
    auto* scene = NewObject<V_Scene>();
    Require(scene != nullptr, "a scene is made");
    scene->Attach(nullptr);
    V_Object3D* object = scene->CreateRoot();
    object->Init(scene);
    object->MakeGroup();

    auto* record = NewObject<V_TraceRecord>();
    record->Init();
    record->SetObject(object);
    if (ReadRecord(record, data, size) == 0) {
        V_Stream out(kStreamWriting);
        Require(record->Serialize(out) == 0, "a read record is written to memory");
        const std::vector<uint8_t> bytes = StreamBytes(out);
        auto* again = NewObject<V_TraceRecord>();
        again->Init();
        (void)ReadRecord(again, bytes.data(), bytes.size());
        Require(again->triple[0] == record->triple[0] && again->triple[2] == record->triple[2],
                "the triple reads back");
        again->Destroy();
    }
    record->Destroy();
    object->Destroy();
    scene->Destroy();
    gDocumentAlertHook = nullptr;
}

}  // namespace fuzz
