// The catalogue's plant pictures, drawn from each plant's facts: its kind, habit, size,
// foliage and colours. Every plant gets four season pictures and a thumbnail, each an
// 8-bit picture in the program's colour cube, so the billboards show them without a
// colour of their own: index 0 (white) is the ground, left undrawn and shown through;
// every pixel of the plant is some other cube colour.
//
// The seasons are the northern ones: spring March to May, summer June to August, fall
// September to November, winter December to February. A plant shows its flowers in each
// season that holds one of its bloom months; deciduous plants turn their autumn colour in
// fall and stand bare in winter (woody ones as branches, herbaceous and annual ones as a
// low brown stub); evergreens stay green.
//
// Sizes: sides are powers of two, the longer 256 for trees and conifers and 128 for every
// other kind, the other side following height:spread held within 1:2 and 2:1. The plant
// spans the picture's width and stands on its bottom row. The thumbnail is the showiest
// season drawn at 64.
//
// Drawing uses integers only, from a generator seeded with a hash of the botanical name,
// so the same facts give the same bytes on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/plant_record.h"
#include "tools/content/plant_facts.h"

enum class PlantSeason : uint8_t { kSpring, kSummer, kFall, kWinter };
inline constexpr int kPlantSeasons = 4;
inline constexpr int32_t kThumbnailSide = 64;

// A drawn picture: colour-cube indices, one byte per pixel, top row first.
struct PlantPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
    [[nodiscard]] uint8_t At(int32_t x, int32_t y) const
    {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// The longer side of a plant's season pictures.
[[nodiscard]] int32_t PlantPictureSide(const PlantFacts& plant);
// Width and height for a longer side, by the plant's height:spread.
void PlantPictureSize(const PlantFacts& plant, int32_t longSide, int32_t& width, int32_t& height);
// Whether one of the plant's bloom months falls in the season.
[[nodiscard]] bool BloomsIn(const PlantFacts& plant, PlantSeason season);
// The season the thumbnail shows: the one with most bloom months (the earliest of equals,
// spring first); without flowers fall for a deciduous plant with autumn colour, else summer.
[[nodiscard]] PlantSeason ShowiestSeason(const PlantFacts& plant);

// Cube indices of the plant's colours: one per bloom colour, in the table's order; the
// shades of its leaves.
[[nodiscard]] std::vector<uint8_t> BloomColourIndices(const PlantFacts& plant);
[[nodiscard]] std::vector<uint8_t> LeafColourIndices(const PlantFacts& plant);

// The plant in a season, its longer side `longSide` (a power of two from 16 to 1024).
[[nodiscard]] PlantPicture DrawPlantPicture(const PlantFacts& plant, PlantSeason season, int32_t longSide);

// A picture as a BMP file: 8 bits, RLE8, the colour cube as its colour table (index 0
// white), written by the program's BMP writer. The writer reads an offscreen, and only a
// palette screen makes an 8-bit one: the headless screen must run at 8 bits (see
// PlantPictureScreen). Answers "" or what went wrong.
[[nodiscard]] std::string EncodePlantPicture(const PlantPicture& picture, std::vector<uint8_t>& bmp);

// The five pictures of a catalogue record (thumbnail, spring, summer, fall, winter), as
// the catalogue builder's picture source wants them.
[[nodiscard]] std::string MakePlantPictures(const PlantFacts& plant,
                                            std::vector<uint8_t> (&pictures)[kPlantPictureKinds]);

// The 8-bit headless screen the encoder needs, for a tool's run: started by the
// constructor (Started() tells whether it did), shut down by the destructor.
class PlantPictureScreen {
public:
    PlantPictureScreen();
    ~PlantPictureScreen();
    PlantPictureScreen(const PlantPictureScreen&) = delete;
    PlantPictureScreen& operator=(const PlantPictureScreen&) = delete;
    [[nodiscard]] bool Started() const { return started; }

private:
    bool started = false;
};
