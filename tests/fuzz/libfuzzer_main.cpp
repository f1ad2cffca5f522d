// The libFuzzer target of one reader: built once per entry, YD_FUZZ_ENTRY naming it.
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::YD_FUZZ_ENTRY(data, size);
    return 0;
}
