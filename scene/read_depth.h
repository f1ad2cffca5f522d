#pragma once

#include <cstdint>

// Whether an object's body is being read as another object's child (object3d_io.cpp).
// Such an object is shaded when it is adopted: adoption shades the whole subtree with the
// lights and colours it ends up with, so the shading its geometry build, its lights or
// its own children's adoption would compute on the way is left out. An object read on its
// own (no enclosing reader) is shaded as always.
[[nodiscard]] bool SceneShadingDeferred();

// A share of the end of a world's read on the progress window's bar: the work done once
// all its objects are in (the separating planes between them, their faces' cover tests),
// which takes longer than reading them in a large garden. Step shows `done` of `total`
// steps of the share [from, to) of that end and answers kLoadCancelled once the user
// cancelled (the work then stops and the world is not kept), else 0. Stretch is the
// stretch of this share that `size` of `total` steps take after `before` of them. Nothing is
// shown while gallery icons are built.
struct V_ReadEndShare {
    double from = 0.0;
    double to = 1.0;
    [[nodiscard]] int32_t Step(int64_t done, int64_t total) const;
    [[nodiscard]] V_ReadEndShare Stretch(double before, double size, double total) const;
};

// A world's read is about to read `bytes` bytes of objects: the open batch of separating
// planes (object3d_geometry.cpp) makes room at once for the face planes it gathers from
// them, as many as such a file could hold in common gardens. Grown as they come, those
// lists were copied at every doubling into fresh memory, which the system must first
// hand over page by page, and that grew to a sixth of reading a 10,000-plant garden. More
// than the room made is still taken as it comes; without memory for it nothing changes.
void ExpectPlaneBatchBytes(int64_t bytes);
