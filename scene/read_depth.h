#pragma once

// Whether an object's body is being read as another object's child (object3d_io.cpp).
// Such an object is shaded when it is adopted: adoption shades the whole subtree with the
// lights and colours it ends up with, so the shading its geometry build, its lights or
// its own children's adoption would compute on the way is left out. An object read on its
// own (no enclosing reader) is shaded as always.
[[nodiscard]] bool SceneShadingDeferred();
