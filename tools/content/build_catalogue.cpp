// build_catalogue <plants.tsv> <content.db>: the plant catalogue from the plant facts, with
// each plant's pictures drawn from them.
#include <cstdio>

#include "odb/odb_env.h"
#include "tools/content/catalogue_builder.h"
#include "tools/content/plantart.h"

// Runs the steps in a fixed order: the facts table is read first, so a bad table stops the run
// before the headless screen starts, and the screen must be up before MakePlantPictures is called.
// The exit code is 2 for wrong arguments and 1 for a failed step.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: build_catalogue <plants.tsv> <content.db>\n");
        return 2;
    }
    std::vector<PlantFacts> plants;
    if (std::string error = ReadPlantFactsFile(argv[1], plants); !error.empty()) {
        std::fprintf(stderr, "build_catalogue: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    PlantPictureScreen screen;
    if (!screen.Started()) {
        std::fprintf(stderr, "build_catalogue: the headless screen did not start\n");
        return 1;
    }
    COdbStandardEnvironment environment;
    if (std::string error = BuildPlantCatalogue(plants, argv[2], MakePlantPictures); !error.empty()) {
        std::fprintf(stderr, "build_catalogue: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
