// The face renderer's decisions, read from the pixels of whole frames: a panel (a box whose
// faces share one colour word and textures) in front of an opaque backdrop, seen from
// outside. What shows at the panel's centre tells whether the face was filled, stippled,
// seen through, tinted or textured.
#include <gtest/gtest.h>

#include <string>

#include "scene/convex.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "tests/views/walk_scene_fixture.h"
#include "tools/walk_harness/walk_harness.h"
#include "views/walk_render.h"

namespace {

using namespace walk_test;

// Cube colours, so that they come back exactly at 32 bits.
constexpr uint32_t kPanel = 0xCC6633;
constexpr uint32_t kBackdrop = 0x336633;
constexpr uint32_t kTexel = 0x993366;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Uniform(int32_t, int32_t) { return kTexel; }
uint32_t AllClear(int32_t, int32_t) { return kWhite; }  // cube index 0 everywhere

enum class Shows {
    Panel,     // the panel's own colour, no stipple
    Backdrop,  // what lies behind, untouched
    Stipple,   // panel and backdrop alternate
    Texel,     // the uniform texture
    White,     // the white of a transparent-texel texture drawn opaque, or an unfilled frame
    Tinted,    // one colour that is neither the panel's nor the backdrop's
};

const char* Name(Shows s)
{
    switch (s) {
    case Shows::Panel: return "panel";
    case Shows::Backdrop: return "backdrop";
    case Shows::Stipple: return "stipple";
    case Shows::Texel: return "texel";
    case Shows::White: return "white";
    case Shows::Tinted: return "tinted";
    }
    return "?";
}

class FaceDecisionTest : public WalkSceneTest {
protected:
    void Build()
    {
        StartAt(32);
        root->outsideColor = Rgb(kSkyBlue);
        backdrop = Room(-100, 100, 0, 100, 120, 100);
        for (int32_t f = 0; f < 6; ++f)
            backdrop->GetSurface(f)->SetSideColor(Rgb(kBackdrop), kColorWordNone, kSideBoth);
        panel = Room(-40, 0, 10, 40, 20, 60);
        uniformOpaque = Pictured("Uniform", 8, Uniform);
        clearOpaque = Pictured("Clear", 8, AllClear);
        clearCutOut = Pictured("ClearCutOut", 8, AllClear);
        clearCutOut->drawOverColor = 1;
    }
    // Every face of the panel: colour word and the textures of sides 0 and 2 (null: none).
    void Dress(uint16_t word, V_Texture* side0, V_Texture* side2)
    {
        for (int32_t f = 0; f < 6; ++f) {
            V_Surface* s = panel->GetSurface(f);
            s->SetSideColor(Rgb(kPanel), word, kSideBoth);
            s->SetSideTexture(side0, kSideInside);
            s->SetSideTexture(side2, kSideOutside);
        }
        NextStamp(scene->frameStamp);
    }
    Shows Classify(const Picture& p) const
    {
        const uint32_t a = p.At(80, 60), b = p.At(81, 60), c = p.At(80, 61);
        if (a != b) {
            if ((a == kPanel && b == kBackdrop) || (a == kBackdrop && b == kPanel))
                return c == b ? Shows::Stipple : Shows::Tinted;  // a checkerboard alternates
            return Shows::Tinted;
        }
        if (a == kPanel)
            return Shows::Panel;
        if (a == kBackdrop)
            return Shows::Backdrop;
        if (a == kTexel)
            return Shows::Texel;
        if (a == kWhite)
            return Shows::White;
        return Shows::Tinted;
    }

    V_Object3D* backdrop = nullptr;
    V_Object3D* panel = nullptr;

public:  // named by the case table
    V_Texture* uniformOpaque = nullptr;
    V_Texture* clearOpaque = nullptr;
    V_Texture* clearCutOut = nullptr;
};

TEST_F(FaceDecisionTest, ColourClassOptionsAndTextureDecideWhatAFaceShows)
{
    Build();
    struct Case {
        const char* name;
        uint16_t word;
        uint32_t options;
        V_Texture* FaceDecisionTest::* side0;
        V_Texture* FaceDecisionTest::* side2;
        Shows expected;
    };
    V_Texture* FaceDecisionTest::* none = nullptr;
    const uint32_t tint = kWalkOptions | kOptTint;
    const uint32_t noSeeInto = kWalkOptions & ~kOptSeeInto;
    const Case cases[] = {
        {"opaque", 0xFFFF, kWalkOptions, none, none, Shows::Panel},
        {"opening: seen into and out through the far face", 0x0000, kWalkOptions, none, none, Shows::Backdrop},
        {"opening without seeing into: drawn opaque", 0x0000, noSeeInto, none, none, Shows::Panel},
        {"translucent: stippled over what lies behind", 0x8000, kWalkOptions, none, none, Shows::Stipple},
        {"translucent without seeing into: opaque", 0x8000, noSeeInto, none, none, Shows::Panel},
        {"translucent with tint: only what lies behind, tinted", 0x8000, tint, none, none, Shows::Tinted},
        {"just above an opening: still translucent", 0x1000, kWalkOptions, none, none, Shows::Stipple},
        {"just below opaque: still translucent", 0xEFFF, kWalkOptions, none, none, Shows::Stipple},
        {"opaque texture in the outer pass", 0xFFFF, kWalkOptions, none, &FaceDecisionTest::uniformOpaque,
         Shows::Texel},
        {"opaque texture on a translucent face: texture only, not seen through", 0x8000, kWalkOptions, none,
         &FaceDecisionTest::clearOpaque, Shows::White},
        {"cut-out texture on a translucent face: seen through and stippled", 0x8000, kWalkOptions, none,
         &FaceDecisionTest::clearCutOut, Shows::Stipple},
        {"cut-out texture on an opaque face: filled first", 0xFFFF, kWalkOptions, none,
         &FaceDecisionTest::clearCutOut, Shows::Panel},
        {"the inner side's texture is not drawn from outside", 0xFFFF, kWalkOptions,
         &FaceDecisionTest::uniformOpaque, none, Shows::Panel},
        // The side-0 texture's transparent flag decides both passes: an opaque side-0
        // texture keeps the outer pass from seeing through and filling, though the side-2
        // texture it draws is a cut-out one with nothing opaque in it.
        {"side 0's flag decides the outer pass too", 0x8000, kWalkOptions, &FaceDecisionTest::uniformOpaque,
         &FaceDecisionTest::clearCutOut, Shows::Backdrop},
        {"textures off: the colour decides", 0x8000, kWalkOptions & ~kOptTextures, none,
         &FaceDecisionTest::uniformOpaque, Shows::Stipple},
        {"monochrome: white fill, no texture", 0xFFFF, kWalkOptions | kOptMonochrome, none,
         &FaceDecisionTest::uniformOpaque, Shows::White},
        {"without fills nothing is filled or textured", 0xFFFF, kWalkOptions & ~kOptFill, none,
         &FaceDecisionTest::uniformOpaque, Shows::White},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dress(c.word, c.side0 != nullptr ? this->*c.side0 : nullptr, c.side2 != nullptr ? this->*c.side2 : nullptr);
        const Picture p = Frame(c.options, 0, -200, 35);
        const Shows got = Classify(p);
        EXPECT_EQ(got, c.expected) << "shows " << Name(got) << " (" << std::hex << p.At(80, 60) << ", " << p.At(81, 60)
                                   << ") instead of " << Name(c.expected);
    }
}

TEST_F(FaceDecisionTest, TintAccumulatesThroughBothFacesOfAGlassBox)
{
    Build();
    Dress(0x8000, nullptr, nullptr);
    const Picture p = Frame(kWalkOptions | kOptTint, 0, -200, 35);
    // Front face: the tint takes half the panel colour at level 0x8000. Back face (inner
    // pass): a quarter more panel colour, level 0xBFFF. The backdrop behind keeps a quarter
    // of its colour, plus the tint.
    auto channel = [](uint32_t c, int shift) { return static_cast<double>((c >> shift) & 0xFF); };
    const uint32_t got = p.At(80, 60);
    for (int shift : {16, 8, 0}) {
        const double expected = channel(kBackdrop, shift) * 0.25 + channel(kPanel, shift) * 0.75;
        EXPECT_NEAR(channel(got, shift), expected, 2.0) << "channel at bit " << shift;
    }
}

TEST_F(FaceDecisionTest, ReplacingTintFillsWithTheTintColour)
{
    Build();
    // Eight glass boxes nested in line: the tint level passes 0xF000 after a few layers.
    Dress(0xE000, nullptr, nullptr);
    for (int32_t i = 1; i <= 3; ++i) {
        V_Object3D* more = Room(-40, 20 * i + 5, 10, 40, 20 * i + 20, 60);
        for (int32_t f = 0; f < 6; ++f)
            more->GetSurface(f)->SetSideColor(Rgb(kPanel), 0xE000, kSideBoth);
    }
    const Picture p = Frame(kWalkOptions | kOptTint, 0, -200, 35);
    // Past 0xF000 whatever lies behind is painted in the tint's colour: the backdrop's
    // colour no longer shows at all, and the panel colour dominates.
    const uint32_t got = p.At(80, 60);
    EXPECT_NE(got, kBackdrop);
    EXPECT_EQ(p.At(80, 60), p.At(81, 60)) << "no stipple under a tint";
    EXPECT_GT((got >> 16) & 0xFF, (got >> 8) & 0xFF) << std::hex << got;
}

}  // namespace
