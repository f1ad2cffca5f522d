// The Tumble Editor's slice clip as a paste meets it in the program's clipboard stream,
// whose bytes may come from another editor or a library file.
#include <cmath>
#include <vector>

#include "editors/clip_stream.h"
#include "framework/v_stream.h"
#include "scene/plane.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

void SliceClipEntry(const uint8_t* data, size_t size)
{
    for (const double units : {1.0, 2.0, 1e-9}) {
        V_Stream s(kStreamWriting);
        LoadStream(s, data, size);
        std::vector<V_SlicePlane*> read;
        int32_t r = OpenClip(s);
        if (r == 0)
            r = ReadSliceChunks(s, units, read);
        Require(r == 0 || read.empty(), "a damaged clip hands out no slice");
        Require(s.ChunkDepth() == 0, "the reader leaves no chunk open");
        for (V_SlicePlane* slice : read) {
            // What a slice read gives can be written again as the clip it came from.
            V_Stream out(kStreamWriting);
            Require(WriteSliceClip(out, nullptr, slice) == 0, "a read slice writes");
            slice->Delete();
        }
    }
}

}  // namespace fuzz
