// Lengths of the program's measurement units. Documents, textures and exports share the
// unit codes below; they are stored in files.
#pragma once

#include <cstdint>

// Length of one unit in metres: 1 inch, 2 foot, 3 yard, 4 mile, 5 millimetre,
// 6 centimetre, 7 metre, 8 kilometre, 9 twelfth of an inch, 10 point, 11 angstrom,
// 12 parsec; 1.0 for any other code.
[[nodiscard]] double UnitToMetres(int32_t unit);
