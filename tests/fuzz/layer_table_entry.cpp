// Fuzz entry: a layer table ('LAYR' body) read into a layer list; the list always ends
// with a layer, and a table that read is written and must read back to the same bytes.
#include <vector>

#include "document/layers.h"
#include "framework/v_stream.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

std::vector<uint8_t> Written(V_ListRows& rows)
{
    V_Stream out(kStreamWriting);
    Require(WriteLayerTable(out, rows) == 0, "a read table is written to memory");
    return StreamBytes(out);
}

int32_t Read(V_ListRows& rows, const uint8_t* data, size_t size)
{
    V_Stream s(kStreamWriting);
    LoadStream(s, data, size);
    return ReadLayerTable(s, rows, nullptr);
}

}  // namespace

void LayerTableEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return;
    auto* rows = NewObject<V_ListRows>();
    Require(rows != nullptr && rows->InitItems(0, 4) == 0, "a row list is made");
    const int32_t result = Read(*rows, data, size);
    Require(rows->Count() >= 1, "a layer is always left");
    if (result == 0) {
        const std::vector<uint8_t> first = Written(*rows);
        auto* again = NewObject<V_ListRows>();
        Require(again != nullptr && again->InitItems(0, 4) == 0, "a row list is made");
        Require(Read(*again, first.data(), first.size()) == 0, "a written table reads back");
        Require(Written(*again) == first, "the table reads back to the same bytes");
        ClearLayers(*again);
        again->Destroy();
    }
    ClearLayers(*rows);
    rows->Destroy();
}

}  // namespace fuzz
