// Lights and light lists: the lighting sums against a table, the light body's bytes and
// rounding, list and switch bodies round trip, refused counts, truncation, corruption
// and failing writes; the scene's frame stamp.
#include "scene/light.h"

#include <gtest/gtest.h>

#include <random>

#include "scene/scene.h"
#include "scene/scene_results.h"
#include "scene_test_support.h"

namespace {

using scene_test::Bytes;

// The light belongs to no list yet. List::Add hands it over; a light that goes into no list must
// be given Delete by the test itself, as BodyBytesAndRounding does.
V_Light* NewLight(V_Direction16 d, RGB48 c, int16_t on = 1)
{
    auto* light = NewObject<V_Light>();
    light->Init();
    light->SetDirection(d.x, d.y, d.z);
    light->SetColor(c);
    light->SetOn(on);
    return light;
}

// A list that deletes itself with its lights.
struct List {
    // Each List begins with a list of its own that has passed Init. Lights put in it go with it,
    // so a test must not delete one unless Remove took it out first.
    V_LightList* p = [] {
        auto* l = NewObject<V_LightList>();
        EXPECT_EQ(l->Init(), 0);
        return l;
    }();
    ~List() { p->DeleteAll(); }
    V_LightList* operator->() const { return p; }
    V_LightList& operator*() const { return *p; }
    void Add(V_Light* light) { EXPECT_GE(p->Append(light), 0); }
};

// Runs the writer once on a new stream and returns the bytes it left, so that bodies can be
// compared byte for byte. A failed write is recorded by the expectation, but does not stop the
// test.
Bytes Write(const std::function<int32_t(V_Stream&)>& f)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(f(s), 0);
    return scene_test::Contents(s);
}

// Directions count in 1/256 units, so 256 is a length of one. A zero direction makes the light
// ambient: it reaches a face whichever way the face is turned.
constexpr V_Direction16 kUp{0, 0, 256};
constexpr V_Direction16 kDown{0, 0, -256};
constexpr V_Direction16 kAmbient{0, 0, 0};

TEST(LightTest, SumsAndShadeIndexes)
{
    struct LightSetup {
        V_Direction16 direction;
        RGB48 color;
        int16_t on;
    };
    struct Case {
        const char* name;
        std::vector<LightSetup> lights;
        RGB48 surface;
        V_Direction16 normal;
        RGB48 expected;
        int32_t shade;
    };
    // A channel is light times surface shifted down 16 bits, so white on white gives 0xFFFF x
    // 0xFFFF >> 16 = 0xFFFE, and two such lights clamp at 0xFFFF. Shades run from bright to dark.
    // The numbers here fit 31 minus the whole part of luminance x 31: half light gives 15.5, cut
    // to 15, so 16; a quarter gives 7.75, cut to 7, so 24.
    const Case cases[] = {
        {"no light", {}, kColorWhite, kUp, kColorBlack, 31},
        {"switched off", {{kAmbient, kColorWhite, 0}}, kColorWhite, kUp, kColorBlack, 31},
        {"white ambient", {{kAmbient, kColorWhite, 1}}, kColorWhite, kDown, GreyColor(0xFFFE), 1},
        // The luminance weights sum to a hair under 1.0 in doubles, so even full white
        // truncates to the second brightest level.
        {"two full lights clamp", {{kAmbient, kColorWhite, 1}, {kUp, kColorWhite, 1}}, kColorWhite, kUp,
         kColorWhite, 1},
        {"back-facing adds nothing", {{kDown, kColorWhite, 1}}, kColorWhite, kUp, kColorBlack, 31},
        {"at right angles", {{V_Direction16{256, 0, 0}, kColorWhite, 1}}, kColorWhite, kUp, kColorBlack, 31},
        {"half on", {{V_Direction16{0, 0, 128}, kColorWhite, 1}}, kColorWhite, kUp, GreyColor(0x7FFF), 16},
        {"grey light on a red surface", {{kUp, GreyColor(0x8000), 1}}, RGB48{0xFFFF, 0, 0x8000}, kUp,
         RGB48{0x7FFF, 0, 0x4000}, 16},  // the shade always lights a white surface
        // 3 x 32767^2 passes 32 bits: a wrapped sum would turn this face away.
        {"over-long direction and normal", {{V_Direction16{32767, 32767, 32767}, GreyColor(0x0100), 1}},
         kColorWhite, V_Direction16{32767, 32767, 32767}, kColorWhite, 1},
        {"back-facing beside ambient", {{kDown, kColorWhite, 1}, {kAmbient, GreyColor(0x4000), 1}},
         kColorWhite, kUp, GreyColor(0x3FFF), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List list;
        for (const LightSetup& l : c.lights)
            list.Add(NewLight(l.direction, l.color, l.on));
        EXPECT_EQ(list->SumLights(c.surface, c.normal), c.expected);
        EXPECT_EQ(list->ShadeIndex(kShadeLevels, c.normal), c.shade);

        // Both sides of a face at once, the outside from this list, another or none and
        // the inside from this list or none, must answer what the calls per side answer.
        List other;
        // The ambient light reaches both sides of a face. The downward one reaches only a side
        // whose normal points down, which for the kUp cases is the back, the very side this list
        // is asked to shade.
        other.Add(NewLight(kAmbient, GreyColor(0x2000), 1));
        other.Add(NewLight(kDown, RGB48{0xFFFF, 0x8000, 0x1000}, 1));
        // Three unequal channels, unlike the surfaces in the table, so that swapped surfaces or
        // channels change the sums.
        const RGB48 outsideSurface{0x1234, 0xFFFF, 0x8001};
        // The outside is lit along the reversed normal. Negating an int16_t gives an int, which a
        // braced list refuses to narrow without the casts.
        const V_Direction16 back{static_cast<int16_t>(-c.normal.x), static_cast<int16_t>(-c.normal.y),
                                 static_cast<int16_t>(-c.normal.z)};
        for (const V_LightList* outside : {list.p, other.p, static_cast<V_LightList*>(nullptr)}) {
            for (const V_LightList* inside : {list.p, static_cast<V_LightList*>(nullptr)}) {
                SCOPED_TRACE(testing::Message() << "outside " << (outside == list.p ? "same" : outside ? "other" : "none")
                                                << ", inside " << (inside ? "list" : "none"));
                const V_FaceShade got = ShadeFaceSides(outside, inside, outsideSurface, c.surface, c.normal, kShadeLevels);
                // Index 0 is the outside with the reversed normal, index 1 the inside with the
                // normal as given. A side without a list is black and at the last, darkest level.
                EXPECT_EQ(got.lit[0], outside != nullptr ? outside->SumLights(outsideSurface, back) : kColorBlack);
                EXPECT_EQ(got.level[0], outside != nullptr ? outside->ShadeIndex(kShadeLevels, back) : kShadeLevels - 1);
                EXPECT_EQ(got.lit[1], inside != nullptr ? c.expected : kColorBlack);
                EXPECT_EQ(got.level[1], inside != nullptr ? c.shade : kShadeLevels - 1);
                const V_FaceShade taken =
                    V_TakenLights(outside, inside).Shade(outsideSurface, c.surface, c.normal, kShadeLevels);
                for (int side = 0; side < 2; ++side) {
                    EXPECT_EQ(taken.lit[side], got.lit[side]);
                    EXPECT_EQ(taken.level[side], got.level[side]);
                }
            }
        }
    }
}

// Lights taken once for many faces shade exactly as ShadeFaceSides does: random lists
// (switched off, ambient, over-long directions, empty places, more lights than are taken),
// colours and normals, each list outside, inside, both or neither.
TEST(LightTest, TakenLightsShadeAsTheListsDo)
{
    // The seed is fixed, so a failing round and face come up again when the same build is run
    // again.
    std::mt19937 random(20261213);
    // Both limits are included. With 32767 the range stops at -32767, so each component can also
    // be negated within 16 bits.
    const auto component = [&](int32_t limit) {
        return static_cast<int16_t>(std::uniform_int_distribution<int32_t>(-limit, limit)(random));
    };
    const auto colour = [&] {
        // A quarter of the channels are full and a quarter are zero, which brings out clamping and
        // black. The rest take the upper 16 bits, because the lowest two have already made the
        // choice.
        const auto channel = [&] {
            const uint32_t r = random();
            return static_cast<uint16_t>(r % 4 == 0 ? 0xFFFF : r % 4 == 1 ? 0 : r >> 16);
        };
        return RGB48{channel(), channel(), channel()};
    };
    // One direction in four is ambient, one in four may be far longer than a unit, and the other
    // two stay within 256 on each axis.
    const auto direction = [&] {
        switch (random() % 4) {
        case 0:
            return kAmbient;
        case 1:
            return V_Direction16{component(32767), component(32767), component(32767)};
        default:
            return V_Direction16{component(256), component(256), component(256)};
        }
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        List lists[2];
        for (List& list : lists) {
            // From 0 up to kMaxLights + 5 places, so some lists are empty and some hold more than
            // V_TakenLights takes. The answers must agree there too.
            const int n = static_cast<int>(random() % (V_TakenLights::kMaxLights + 6));
            for (int i = 0; i < n; ++i) {
                // About one place in nine holds no light. Both ways of shading have to step over
                // it.
                if (random() % 9 == 0)
                    EXPECT_GE(list->AppendItem(nullptr), 0);
                else
                    list.Add(NewLight(direction(), colour(), static_cast<int16_t>(random() % 5 == 0 ? 0 : 1)));
            }
        }
        // Nine pairs in all, including the same list on both sides and no list on either. With 20
        // faces a pair and 60 rounds, 10800 faces are compared.
        const V_LightList* choices[] = {lists[0].p, lists[1].p, nullptr};
        for (const V_LightList* outside : choices) {
            for (const V_LightList* inside : choices) {
                // Built once per pair and outside the face loop: shading one face must leave
                // nothing behind that changes the next.
                const V_TakenLights taken(outside, inside);
                for (int face = 0; face < 20; ++face) {
                    const RGB48 a = colour(), b = colour();
                    // Faces 0, 5, 10 and 15 get an over-long normal, which meets over-long lights
                    // in some rounds and makes the largest products.
                    const V_Direction16 n = face % 5 == 0 ? V_Direction16{component(32767), component(32767), component(32767)}
                                                          : V_Direction16{component(256), component(256), component(256)};
                    const V_FaceShade want = ShadeFaceSides(outside, inside, a, b, n, kShadeLevels);
                    const V_FaceShade got = taken.Shade(a, b, n, kShadeLevels);
                    for (int side = 0; side < 2; ++side) {
                        // An assertion rather than an expectation, so the first difference ends
                        // the test instead of being followed by thousands more.
                        ASSERT_EQ(got.lit[side], want.lit[side]) << "side " << side << ", face " << face;
                        ASSERT_EQ(got.level[side], want.level[side]) << "side " << side << ", face " << face;
                    }
                }
            }
        }
    }
}

TEST(LightTest, StampSkipsZero)
{
    uint16_t stamp = 0xFFFE;
    NextStamp(stamp);
    EXPECT_EQ(stamp, 0xFFFF);
    // Adding one to 0xFFFF wraps to 0 in 16 bits, and the stamp moves on to 1, so 0 is never
    // handed out as a stamp.
    NextStamp(stamp);
    EXPECT_EQ(stamp, 1);
}

TEST(LightTest, BodyBytesAndRounding)
{
    V_Light* light = NewLight(V_Direction16{128, 0, -256}, RGB48{0x1234, 0xABCD, 0xFF00});
    light->SetIntensity(256);
    const Bytes body = Write([&](V_Stream& s) { return light->Serialize(s); });
    // The body is big-endian and 22 bytes long. Directions and intensity become 16.16, so 128 /
    // 256 is written as 0x00008000 and -256 as 0xFFFF0000. Each colour channel keeps only its
    // upper byte: 0x1234 becomes 0x12. The on switch is not here; SerializeOnFlags carries it.
    const Bytes expected = {
        0x00, 0x02,                                                              // directional
        0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00,              // 0.5, 0, -1.0
        0x00, 0x12, 0xAB, 0xFF,                                                  // colour
        0x00, 0x01, 0x00, 0x00,                                                  // intensity
    };
    EXPECT_EQ(body, expected);
    // The kind takes two bytes, and index 1 is the lower one, the byte that tells directional from
    // ambient.
    light->ClearDirection();
    EXPECT_EQ(Write([&](V_Stream& s) { return light->Serialize(s); })[1], kLightKindAmbient);

    // 16.16 back to 1/256 units, rounded half up.
    struct Case {
        uint32_t raw;
        int16_t expected;
    };
    // The results are those of adding 0x80 and shifting right by 8 with the sign kept. 0x7F80
    // becomes 0x8000, so 128, while 0x7F7F becomes 0x7FFF, so 127. 0xFFFFFF80 is -128 and rises to
    // 0, and 0xFFFFFF7F is -129, which gives -1.
    const Case cases[] = {{0x8000, 128},    {0x7F80, 128},    {0x7F7F, 127},
                          {0xFFFFFF80, 0},  {0xFFFFFF7F, -1}, {0xFFFF0000, -256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        Bytes b = expected;
        // Overwrites bytes 2 to 5, the x direction just after the kind, with the highest byte
        // first. The rest stays as written above, so the intensity must still read 256.
        for (int k = 0; k < 4; ++k)
            b[2 + static_cast<size_t>(k)] = static_cast<uint8_t>(c.raw >> (24 - 8 * k));
        scene_test::ReadStream in(b);
        V_Light* r = NewLight(kUp, kColorBlack);
        EXPECT_EQ(r->Serialize(in), 0);
        EXPECT_EQ(r->direction.x, c.expected);
        EXPECT_EQ(r->intensity, 256);
        r->Delete();
    }
    light->Delete();
}

TEST(LightTest, ListBodiesRoundTripAndRefuseBadCounts)
{
    List list;
    list.Add(NewLight(kUp, kColorWhite));
    list.Add(NewLight(kAmbient, GreyColor(0x4000), 0));
    list.Add(NewLight(V_Direction16{-100, 37, 5}, RGB48{0x1200, 0x3400, 0x5600}));
    // A negative intensity has to survive the trip as well.
    list->Get(2)->SetIntensity(-77);
    const Bytes body = Write([&](V_Stream& s) { return list->Serialize(s); });
    // A two-byte count comes first, then the lights one after another. The cases below patch bytes
    // 0 and 1 as that count, so they depend on this layout.
    ASSERT_EQ(body.size(), 2u + 3 * kLightBodyBytes);

    List back;
    scene_test::ReadStream in(body);
    EXPECT_EQ(back->Serialize(in), 0);
    ASSERT_EQ(back->Count(), 3);
    // Bytes are compared rather than fields, since writing drops the lower half of each colour
    // channel.
    EXPECT_EQ(Write([&](V_Stream& s) { return back->Serialize(s); }), body);

    // Every prefix: an error, and only whole lights kept.
    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t n) {
        List r;
        scene_test::ReadStream s(prefix);
        const int32_t result = r->Serialize(s);
        EXPECT_LT(result, 0);
        // The count promises more than the bytes hold: no light is made.
        EXPECT_EQ(r->Count(), 0) << n;
    });
    // Counts below 0 or beyond the bytes are refused before any light is made.
    for (const Bytes& count : {Bytes{0xFF, 0xFF}, Bytes{0x00, 0x04}, Bytes{0x7F, 0xFF}}) {
        Bytes b = body;
        b[0] = count[0];
        b[1] = count[1];
        List r;
        scene_test::ReadStream s(b);
        EXPECT_EQ(r->Serialize(s), kSceneBadBody);
        EXPECT_EQ(r->Count(), 0);
    }
    // Inside a chunk the chunk's end bounds the count.
    {
        V_Stream s(kStreamWriting);
        ASSERT_EQ(s.BeginChunk(kChunkLights), 0);
        Bytes inner = body;
        inner[1] = 3;
        // The count says three, but only two lights go inside the chunk. The zero bytes written
        // after it would be enough for the third, so a reader that looked only at the stream's end
        // would accept the count.
        ASSERT_EQ(s.ReadWrite(inner.data(), static_cast<int32_t>(inner.size()) - kLightBodyBytes), 0);
        ASSERT_EQ(s.EndChunk(), 0);
        Bytes tail(kLightBodyBytes, 0);
        ASSERT_EQ(s.ReadWrite(tail.data(), kLightBodyBytes), 0);
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(0);
        ASSERT_EQ(s.ReadChunkHeader(), kChunkLights);
        List r;
        EXPECT_EQ(r->Serialize(s), kSceneBadBody);
        EXPECT_EQ(r->Count(), 0);
        // The refused body leaves the chunk open and intact, so the caller can still close it and
        // read on.
        EXPECT_EQ(s.EndChunk(), 0);
    }
    // After a chunk was read and closed, a bare body before it is bounded by the data only.
    {
        V_Stream s(kStreamWriting);
        Bytes copy = body;
        ASSERT_EQ(s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
        ASSERT_EQ(s.BeginChunk(kChunkLights), 0);
        ASSERT_EQ(s.EndChunk(), 0);
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(static_cast<int32_t>(body.size()));
        // The empty chunk behind the body is opened and closed first. If its end stayed in force,
        // the body at position 0 would be measured against the wrong bound.
        ASSERT_EQ(s.ReadChunkHeader(), kChunkLights);
        ASSERT_EQ(s.EndChunk(), 0);
        (void)s.SetPosition(0);
        List r;
        EXPECT_EQ(r->Serialize(s), 0);
        EXPECT_EQ(r->Count(), 3);
    }
    scene_test::ForEachCorruption(body, 400, 101, [](const Bytes& bytes) {
        List r;
        scene_test::ReadStream s(bytes);
        const int32_t result = r->Serialize(s);
        // Damage may leave a body that still reads well, so 0 is allowed beside the errors. More
        // than three lights is not, since the bytes hold no more.
        EXPECT_LE(result, 0);
        EXPECT_LE(r->Count(), 3);
    });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return list->Serialize(s); });
}

TEST(LightTest, SwitchBodies)
{
    List five;
    for (int i = 0; i < 5; ++i)
        five.Add(NewLight(kUp, kColorWhite, static_cast<int16_t>(i % 2 == 0 ? 0 : 1)));
    const Bytes body = Write([&](V_Stream& s) { return five->SerializeOnFlags(s); });
    // A two-byte count of 5, then two bytes for each light. Lights 1 and 3 are the ones switched
    // on.
    EXPECT_EQ(body, (Bytes{0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));

    // Five switches onto three lights: the first three apply, the rest are left.
    List three;
    // All three start switched on, so lights 0 and 2 going off shows that the switches were
    // applied.
    for (int i = 0; i < 3; ++i)
        three.Add(NewLight(kUp, kColorWhite, 1));
    scene_test::ReadStream in(body);
    EXPECT_EQ(three->SerializeOnFlags(in), 0);
    EXPECT_EQ(three->Get(0)->on, 0);
    EXPECT_EQ(three->Get(1)->on, 1);
    EXPECT_EQ(three->Get(2)->on, 0);

    // Only bit 0 counts.
    Bytes odd = body;
    // Bytes 3 and 5 are the lower bytes of the first two switches. 0x03 has bit 0 set and 0x02 has
    // not, so light 0 goes on and light 1 off, the reverse of what the read before left.
    odd[3] = 0x03;
    odd[5] = 0x02;
    scene_test::ReadStream oddIn(odd);
    EXPECT_EQ(three->SerializeOnFlags(oddIn), 0);
    EXPECT_EQ(three->Get(0)->on, 1);
    EXPECT_EQ(three->Get(1)->on, 0);

    scene_test::ForEachTruncation(body, [&](const Bytes& prefix, size_t) {
        List r;
        for (int i = 0; i < 5; ++i)
            r.Add(NewLight(kUp, kColorWhite, 1));
        scene_test::ReadStream s(prefix);
        EXPECT_EQ(r->SerializeOnFlags(s), kSceneBadBody);
    });
    Bytes negative = body;
    // The count becomes 0x8005, which is -32763 as a signed 16-bit number, and is refused.
    negative[0] = 0x80;
    scene_test::ReadStream negIn(negative);
    EXPECT_EQ(three->SerializeOnFlags(negIn), kSceneBadBody);
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return five->SerializeOnFlags(s); });
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) { return five->Get(1)->Serialize(s); });
}

TEST(LightTest, ListKeepingCopyingAndDeleting)
{
    List list;
    V_Light* a = NewLight(kUp, kColorWhite);
    V_Light* b = NewLight(kAmbient, GreyColor(0x1000), 0);
    b->SetIntensity(99);
    list.Add(a);
    list.Add(b);
    // A place past either end answers null, so callers can test the pointer instead of the count.
    EXPECT_EQ(list->Get(2), nullptr);
    EXPECT_EQ(list->Get(-1), nullptr);

    List copy;
    list->CopyTo(*copy);
    ASSERT_EQ(copy->Count(), 2);
    // The copy holds new lights with the same settings. Both lists delete their own at the end, so
    // sharing one would delete it twice.
    EXPECT_NE(copy->Get(1), b);
    EXPECT_EQ(copy->Get(1)->intensity, 99);
    EXPECT_EQ(copy->Get(1)->on, 0);
    EXPECT_TRUE(copy->Get(1)->IsAmbient());

    list->Remove(a);
    EXPECT_EQ(list->Count(), 1);
    // The lights behind the removed one move down a place, so b is now found at 0.
    EXPECT_EQ(list->Get(0), b);
    a->Delete();  // taken out, not deleted by the list
}

}  // namespace
