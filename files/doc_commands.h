// The document frames' commands: so far the test that finds an open document by its file.
#pragma once

#include <cstdint>

class V_FileStream;

// 1 when both file objects have the same name and extension (GetFileName, compared as
// text; folders are not compared), else 0; 0 when either is missing or names no file.
[[nodiscard]] int32_t IsSameFile(const V_FileStream* a, const V_FileStream* b);
