// The window layout the sample gardens are written with.
#pragma once

#include "document/preferences.h"

namespace sample_garden {

// The default layout without the tools palette's column: the samples' windows stand where
// they have always stood, the manual's pictures and the scripts that drive the program on
// them click there, and the sample's palette opens clear of them beside the panel anyway
// (the samples' windows start right of where the palette's column ends).
inline void WriteSampleLayout(V_PrefWindows* windows)
{
    if (windows == nullptr)
        return;
    windows->ClearPlacements();
    windows->SetDefaultLayout(0);
}

}  // namespace sample_garden
