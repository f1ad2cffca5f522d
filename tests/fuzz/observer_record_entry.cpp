// Fuzz entry: the observer record (the body of a document's 'VPRF' chunk) read into a
// scene observer. A record that reads is written, read into a second observer and written
// again: the two writes must agree, and a refused record must leave the observer as it was.
#include <vector>

#include "framework/v_stream.h"
#include "tests/fuzz/fuzz_entries.h"
#include "views/scene_observer.h"

namespace fuzz {

namespace {

int32_t ReadRecord(V_SceneObserver* o, const uint8_t* data, size_t size)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, data, size);
    return o->Serialize(s);
}

std::vector<uint8_t> WriteRecord(V_SceneObserver* o)
{
    V_Stream out(kStreamWriting);
    Require(o->Serialize(out) == 0, "an observer record is written to memory");
    return StreamBytes(out);
}

V_SceneObserver* NewObserver()
{
    auto* o = NewObject<V_SceneObserver>();
    Require(o != nullptr && o->Init(nullptr) == 0, "an observer is made");
    return o;
}

}  // namespace

void ObserverRecordEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return;
    V_SceneObserver* observer = NewObserver();
    observer->SetLens(35, 36);
    observer->SetPosition(1, 2, 3);
    const std::vector<uint8_t> before = WriteRecord(observer);
    if (ReadRecord(observer, data, size) == 0) {
        const std::vector<uint8_t> first = WriteRecord(observer);
        Require(first.size() == 32 + 24 * static_cast<size_t>(observer->ViewpointCount()),
                "a record is 32 bytes and 24 per viewpoint");
        V_SceneObserver* again = NewObserver();
        Require(ReadRecord(again, first.data(), first.size()) == 0, "a written record reads back");
        Require(WriteRecord(again) == first, "a record read back writes the same bytes");
        again->Destroy();
    } else {
        Require(WriteRecord(observer) == before, "a refused record changes nothing");
    }
    observer->Destroy();
}

}  // namespace fuzz
