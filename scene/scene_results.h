// Result codes of the scene model's readers, beside the stream's and the array's codes
// (which pass through unchanged).
#pragma once

#include <cstdint>

// A stored body holds a value or a count that cannot be right: a unit size that is not
// a finite number above 0, a count below 0 or beyond the bytes the chunk holds, or a
// counted body that ends before its count. Nothing of the bad item is kept.
inline constexpr int32_t kSceneBadBody = -1200;

// Child objects nested deeper than kMaxChildDepth chunks.
inline constexpr int32_t kSceneTooDeep = -1201;
inline constexpr int32_t kMaxChildDepth = 256;
