// Writes the gallery set run_side_panel.sh puts beside the program: <folder>/3GALLERY with
// PLANTS.AMB ("Bench", "Shed", "Pond": boxes) and TREES.AMB ("Oak"), and <folder>/2GALLERY
// with LAWNS.AMB ("Grass", "Clover": squares) and PATHS.AMB ("Gravel").
// Usage: yd_side_panel_set <folder>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "scene/texture.h"
#include "tests/catalogue/gallery_test_support.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: yd_side_panel_set <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const char* sub : {"/3GALLERY", "/2GALLERY"})
        if (::mkdir((folder + sub).c_str(), 0755) != 0) {
            std::perror((folder + sub).c_str());
            return 1;
        }
    if (CreateTextureLibrary() != 0)
        return 1;
    using catalogue_test::BoxEntry;
    using catalogue_test::FeatureEntry;
    using catalogue_test::LibraryOf;
    using catalogue_test::WriteFileBytes;
    WriteFileBytes(folder + "/3GALLERY/PLANTS.AMB",
                   LibraryOf({BoxEntry(kLibraryKindPrism, "Bench"), BoxEntry(kLibraryKindPrism, "Shed", 0, 0, 0, 30),
                              BoxEntry(kLibraryKindPrism, "Pond", 10, 10, 0, 12)}));
    WriteFileBytes(folder + "/3GALLERY/TREES.AMB", LibraryOf({BoxEntry(kLibraryKindPrism, "Oak")}));
    WriteFileBytes(folder + "/2GALLERY/LAWNS.AMB",
                   LibraryOf({FeatureEntry("Grass", 1.0, 30), FeatureEntry("Clover", 1.0, 20)}));
    WriteFileBytes(folder + "/2GALLERY/PATHS.AMB", LibraryOf({FeatureEntry("Gravel", 1.0, 30)}));
    DestroyTextureLibrary();
    return ::testing::Test::HasFailure() ? 1 : 0;
}
