// Every benchmark runs on the heap the program sets up for itself at start-up, so that
// what it measures is what the program does.
#include "framework/global_memory.h"

namespace {
const bool gHeapTuned = (TuneProgramHeap(), true);
}  // namespace
