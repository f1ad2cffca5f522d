// The shipped gallery libraries, made from code: the 3-D galleries (PLANTS, BEDS, PATHS,
// WALLS, FENCES, BUILDINGS, FURNITURE) and the 2-D ones (LAWNS, PAVING). Each entry is
// written as the program's clipboard holds a copy: the kind word, 'VERS', 'NAME', 'UNIT',
// the objects or features, and 'TXTB' with the textures they show, and is pasted into the
// library through the library file's own insert. The entries' icons are then built by the
// gallery itself, rendering each entry on the headless screen, so every entry ships with
// its 'VRIF'.
//
// Plant entries carry no plant link and no billboard: the Design window links a dropped
// group to its catalogue plant by the entry's name and gives it the season's picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/plant_facts.h"

class V_TextureList;

struct GalleryLibrary {
    std::string folder;  // "2GALLERY" or "3GALLERY"
    std::string file;    // e.g. "PLANTS.AMB"
    std::vector<std::vector<uint8_t>> entries;  // entry bodies: kind word and chunks
    std::vector<std::string> names;             // each entry's NAME, in order
};

// Every library's entries, the plants' in the order of `plants`. `textures` holds the
// shipped textures (GardenTextures and PavingTextures, with their pictures) the entries are
// textured from. Needs the texture library and a screen. Answers "" or what went wrong.
[[nodiscard]] std::string MakeGalleryLibraries(const std::vector<PlantFacts>& plants, V_TextureList& textures,
                                               std::vector<GalleryLibrary>& out);

// Writes the library file at `path`: the empty library, then each entry inserted at the end
// through V_LibraryEntryList::InsertEntry. Answers "" or what went wrong.
[[nodiscard]] std::string WriteGalleryLibrary(const std::string& path, const GalleryLibrary& library);

// Opens the library as the galleries do, which renders and stores every missing icon.
// Needs the headless screen, the polygon pipeline, the controller hooks, the texture
// library and a clipboard stream. Answers "" or what went wrong.
[[nodiscard]] std::string BuildGalleryIcons(const std::string& path);
