// Fuzz entry: a preferences form ('FORM' 'VPRF') read into a fresh record, and the same
// bytes as a compact 'CPRF' body; what was read is written, read and written again, which
// must give the same bytes (reading mends everything a second read could change).
#include <vector>

#include "document/preferences.h"
#include "framework/v_stream.h"
#include "plat/window.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

void StartOnce()
{
    StartHeadlessScreen();
}

V_Preferences* NewRecord()
{
    auto* p = NewObject<V_Preferences>();
    Require(p != nullptr && p->Init() == 0, "a record is made");
    return p;
}

std::vector<uint8_t> Write(V_Preferences* p)
{
    V_Stream s(kStreamWriting);
    Require(p->Serialize(s) == 0, "a read record is written to memory");
    return StreamBytes(s);
}

int32_t Read(V_Preferences* p, const uint8_t* data, size_t size, bool compact)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, data, size);
    return compact ? p->SerializeCompact(s) : p->Serialize(s);
}

}  // namespace

void PreferencesEntry(const uint8_t* data, size_t size)
{
    StartOnce();
    if (size > (1u << 20))
        return;
    for (bool compact : {false, true}) {
        V_Preferences* first = NewRecord();
        (void)Read(first, data, size, compact);
        const std::vector<uint8_t> once = Write(first);
        first->Destroy();

        V_Preferences* second = NewRecord();
        Require(Read(second, once.data(), once.size(), false) == 0, "a written record reads back");
        const std::vector<uint8_t> twice = Write(second);
        second->Destroy();
        V_Preferences* third = NewRecord();
        Require(Read(third, twice.data(), twice.size(), false) == 0, "a rewritten record reads back");
        Require(Write(third) == twice, "a record read back writes the same bytes");
        third->Destroy();
    }
}

}  // namespace fuzz
