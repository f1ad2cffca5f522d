// Texture library files from drawn pictures, written by the program's own texture table
// writer: a 'FORM' of type 'VMDL' holding one 'TXTB' whose entries carry their pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/texture_art.h"

class V_TextureList;

// Makes one texture per picture in `list` (in order), each with an embedded image of the
// picture's cube indices; skies (not lit) are drawn unshaded. Needs the texture library
// (CreateTextureLibrary) and a screen for the offscreens. 0, or the first error (the
// textures made so far stay in the list).
[[nodiscard]] int32_t MakeTextures(const std::vector<TextureArt>& pictures, V_TextureList& list);

// Writes `pictures` as a texture library at `path`. 0, or the first error.
[[nodiscard]] int32_t WriteTextureLibraryFile(const std::string& path, const std::vector<TextureArt>& pictures);
