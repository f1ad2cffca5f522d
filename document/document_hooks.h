// The documents' calls upward: where document/ must ask a higher folder to act, it calls
// through one of these pointers, which that folder installs. Every upward hook of
// document/ is declared here, with who installs it; a null hook does what is said beside it.
#pragma once

#include <cstdint>

// ---- The garden (document/preferences.cpp, the environment section) ---------------------
// Installed by the catalogue's plant list when it starts. Hands the season (0..3) and the
// weather (0..4) to the garden without regrowing the plants. Null: nothing is told.
extern void (*gSetGardenEnvironmentHook)(int32_t season, int32_t weather);
