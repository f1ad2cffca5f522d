// The preferences record: chunk order, each section through a round trip, the mending of
// values out of range, the version table, the compact chunk, hostile bytes (every
// truncation, byte flips, bad counts) and the defaults file with its safe replacement.
#include "document/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "framework/typed_field.h"
#include "framework/unit_length.h"
#include "framework/v_stream.h"
#include "plat/file_layer.h"
#include "plat/window.h"
#include "scene/light.h"
#include "scene/scene_results.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "plat/config.h"
#include "tests/document/config_home.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// A record is ended through Destroy and not a plain delete, so the smart pointer needs its own
// deleter.
struct PrefDeleter {
    void operator()(V_Preferences* p) const { p->Destroy(); }
};
using PrefPtr = std::unique_ptr<V_Preferences, PrefDeleter>;

// Init comes straight after creation, and a failure is recorded without stopping the caller. The
// palette hook must already be set or cleared as the test wants it before this call.
PrefPtr MakePrefs()
{
    PrefPtr p(NewObject<V_Preferences>());
    EXPECT_EQ(p->Init(), 0);
    return p;
}

// Copies out the whole stream. ReadWriteAt goes in the direction of the stream's mode, so without
// the switch to reading it would write the zeroed buffer over the contents. The mode is put back
// so the caller can go on writing.
std::vector<uint8_t> Bytes(V_Stream& s)
{
    int32_t n = 0;
    s.GetLength(&n);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    s.SetMode(kStreamReading);
    EXPECT_EQ(s.ReadWriteAt(out.data(), n, 0), 0);
    s.SetMode(kStreamWriting);
    return out;
}

// A reading stream over the bytes.
struct Reader {
    // Starts in writing mode because the bytes are first put in through the same call that later
    // reads them.
    V_Stream s{kStreamWriting};
    explicit Reader(const std::vector<uint8_t>& bytes)
    {
        // An empty vector may have a null data pointer, so nothing is handed over; the stream then
        // simply has no contents.
        if (!bytes.empty()) {
            EXPECT_EQ(s.ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
        }
        s.SetMode(kStreamReading);
        // Filling the stream left the position at its end, where a read would find nothing.
        s.SetPosition(0);
    }
};

// Calls SerializeForm directly, so the test chooses whether the configuration goes in. Serialize
// makes that choice itself and adds it for a memory stream.
std::vector<uint8_t> Write(V_Preferences& p, bool withConfig)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(p.SerializeForm(s, withConfig), 0);
    return Bytes(s);
}

// The tags of the chunks inside the first 'FORM'.
std::vector<std::string> InnerTags(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> tags;
    // Skips the 'FORM' tag, its length and its type, four bytes each.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        tags.emplace_back(reinterpret_cast<const char*>(&bytes[at]), 4);
        // Lengths are stored with the high byte first and are put together by hand, which does not
        // depend on the machine's byte order.
        const uint32_t len = (uint32_t{bytes[at + 4]} << 24) | (uint32_t{bytes[at + 5]} << 16) |
                             (uint32_t{bytes[at + 6]} << 8) | bytes[at + 7];
        // A chunk of odd length is followed by one padding byte: length 5 moves on by 8 + 5 + 1 =
        // 14. A length running past the end just stops the loop.
        at += 8 + len + (len & 1);
    }
    return tags;
}

// A 'FORM' of the type holding the chunks, each written by its function.
std::vector<uint8_t> Form(uint32_t type, const std::vector<std::pair<uint32_t, std::function<void(V_Stream&)>>>& chunks)
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(s.BeginChunk(kTagForm), 0);
    // The type is written inside the open 'FORM', so it counts in the form's length and comes
    // before the first inner chunk.
    EXPECT_EQ(s.ReadWriteValue(&type, kValueBig32), 0);
    for (const auto& [tag, body] : chunks) {
        EXPECT_EQ(s.BeginChunk(tag), 0);
        body(s);
        // Each inner chunk is closed before the next one begins; left open, the next tag would
        // become part of this body.
        EXPECT_EQ(s.EndChunk(), 0);
    }
    EXPECT_EQ(s.EndChunk(), 0);
    return Bytes(s);
}

// Takes the value as a copy because ReadWriteValue needs an address in both directions. A failed
// assertion leaves only this helper, and the calling test goes on.
void Put32(V_Stream& s, int32_t v) { ASSERT_EQ(s.ReadWriteValue(&v, kValueBig32), 0); }
void Put16(V_Stream& s, int16_t v) { ASSERT_EQ(s.ReadWriteValue(&v, kValueBig16), 0); }

// The custom colours' keeper the editors' palette is, reduced to its list: enough to
// follow what the sections hand it and read back. The palette's own reading and writing
// is tested with the editors.
class ListKeeper final : public V_CustomColourKeeper {
public:
    // The array has no initial values of its own, and the count on writing stops at the first
    // empty marker, so the slots are filled with it from the start.
    ListKeeper() { ClearCustomColors(); }
    void ClearCustomColors() override { std::fill(std::begin(entries), std::end(entries), kEmptyCustomColour); }
    // Moves a colour to the front. A colour already in the list leaves its old slot, so it does
    // not appear twice: A B C with C set becomes C A B. A new colour shifts everything back by one
    // and the last slot is lost.
    void SetColor(const RGB48& colour) override
    {
        int32_t at = kCustomColourCount - 1;
        for (int32_t i = 0; i < kCustomColourCount; ++i)
            if (entries[i] == colour) {
                at = i;
                break;
            }
        // Runs from the back, because copying from the front would spread the first entry over all
        // the slots behind it.
        for (int32_t i = at; i > 0; --i)
            entries[i] = entries[i - 1];
        entries[0] = colour;
    }
    RGB48 GetRecentColor() override { return entries[0]; }
    RGB48 GetCustomColor(int32_t i) override
    {
        return i >= 0 && i < kCustomColourCount ? entries[i] : kEmptyCustomColour;
    }
    // Serves both directions, as the stream's mode decides. Writing stores the number of colours
    // before the first empty slot and then those colours. Reading replaces the list with what the
    // stream holds.
    int32_t WriteCustomColors(V_Stream& s) override
    {
        int16_t count = 0;
        if (s.Mode() != kStreamReading)
            while (count < kCustomColourCount && !(entries[count] == kEmptyCustomColour))
                ++count;
        int32_t r = s.ReadWriteValue(&count, kValueBig16);
        // The count is checked against the bytes left, four to a colour, before the list is
        // cleared, so a refused count leaves the old colours in place.
        if (r == 0 && s.Mode() == kStreamReading && !PrefCountFits(s, count, 4))
            return kPrefBadCount;
        if (r == 0 && s.Mode() == kStreamReading)
            ClearCustomColors();
        for (int32_t i = 0; i < count && r == 0; ++i) {
            // Colours beyond the last slot are still read, into a temporary, so the stream ends up
            // just after the stored list and whatever follows reads correctly.
            RGB48 c = i < kCustomColourCount ? entries[i] : RGB48{};
            r = SerializeTypedField(s, &c, kFieldColor);
            if (r == 0 && i < kCustomColourCount)
                entries[i] = c;
        }
        return r;
    }
    // The keeper deletes itself, so it must have been made with new, as the hook does, and must
    // not be touched after this call.
    void DestroyKeeper() override
    {
        ++destroyed;
        delete this;
    }
    RGB48 entries[kCustomColourCount];
    // Shared by all keepers and not reset between tests, so a test compares it with the value it
    // had at its own start.
    static inline int32_t destroyed = 0;
};

// Needs a record made while the palette hook was set; without one the palette is null.
RGB48 Custom(const PrefPtr& p, int32_t i) { return p->Defaults()->palette->GetCustomColor(i); }

class Preferences : public ::testing::Test {
protected:
    // The platform is started before anything that uses it, the settings go to a scratch folder,
    // and the hook is in place before a test makes its first record.
    void SetUp() override
    {
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        ASSERT_TRUE(plat::Startup(o));
        folder = configHome.Enter("yd_prefs_");
        gMakeColorPaletteHook = []() -> V_CustomColourKeeper* { return new ListKeeper; };
    }
    // The hook is a global, so it is cleared here and does not carry over into other suites. A
    // file fault still set is removed as well, before the scratch folder is left and the platform
    // shut down.
    void TearDown() override
    {
        gMakeColorPaletteHook = nullptr;
        plat::FileClearFault();
        configHome.Leave();
        plat::Shutdown();
    }
    ScratchConfigHome configHome;
    fs::path folder;
};

TEST_F(Preferences, ChunkOrderOfTheFileAndOfAMemoryCopy)
{
    PrefPtr p = MakePrefs();
    const std::vector<std::string> file = {"VERS", "PRND", "PNAV", "PDEF", "PEDT", "PUNT", "TRNS", "PMOD", "PWIN", "ENVR"};
    EXPECT_EQ(InnerTags(Write(*p, false)), file);
    std::vector<std::string> memory = file;
    // The configuration comes last, so both forms agree on everything up to 'ENVR'.
    memory.push_back("CNFG");
    V_Stream s(kStreamWriting);
    ASSERT_EQ(p->Serialize(s), 0);  // a memory stream: the copy keeps the configuration
    EXPECT_EQ(InnerTags(Bytes(s)), memory);
}

TEST_F(Preferences, SectionsAndDefaults)
{
    PrefPtr p = MakePrefs();
    EXPECT_EQ(p->GetSection(0), nullptr);
    EXPECT_EQ(p->GetSection(12), nullptr);
    EXPECT_EQ(p->GetSection(5), p->Units());
    EXPECT_EQ(p->GetSection(6), p->Windows());
    EXPECT_EQ(p->GetSection(7), p->Model());
    EXPECT_EQ(p->Units()->GetChange(), -1);
    // The value is the snap bit 0x20 together with 0x03, the part that reading puts back whatever
    // was stored.
    EXPECT_EQ(p->Editor()->flags, 0x23);
    // Sizes are 16.16 fixed-point numbers, so 66 is held as 66 << 16.
    EXPECT_EQ(p->Defaults()->second[2], 66 << 16);  // inch: 66 high, box 96
    EXPECT_EQ(p->Defaults()->cornerB[0], 96 << 16);
    EXPECT_EQ(Custom(p, 0), (RGB48{0xFFFF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(p->Model()->lights->Count(), 4);
    EXPECT_DOUBLE_EQ(UnitToMetres(0), 1.0);
    EXPECT_DOUBLE_EQ(UnitToMetres(2), 0.3048);
}

// Without the editors there is no palette: the section reads past the stored colours
// (the sections after it still read), refuses a count beyond its chunk and stores none.
// The palette is made once and ended once with its section.
TEST_F(Preferences, CustomColoursWithoutAPaletteAreReadPast)
{
    const int32_t destroyedBefore = ListKeeper::destroyed;
    std::vector<uint8_t> bytes;
    {
        // The record lives only inside these braces; leaving them destroys it, and the keeper
        // count must then have gone up by one.
        PrefPtr a = MakePrefs();
        a->Defaults()->palette->SetColor(RGB48{0x1200, 0x3400, 0x5600});
        a->Units()->unit = 7;
        bytes = Write(*a, false);
    }
    EXPECT_EQ(ListKeeper::destroyed, destroyedBefore + 1);
    // Cleared before the second record is made, so that record comes up without a palette.
    gMakeColorPaletteHook = nullptr;
    PrefPtr b = MakePrefs();
    EXPECT_EQ(b->Defaults()->palette, nullptr);
    Reader r(bytes);
    ASSERT_EQ(b->Serialize(r.s), 0);
    // 'PUNT' follows 'PDEF' in the form, so a correct unit shows that reading went past the
    // colours and carried on.
    EXPECT_EQ(b->Units()->unit, 7);

    V_Stream s(kStreamWriting);
    ASSERT_EQ(b->SerializeCompact(s), 0);
    const std::vector<uint8_t> compact = Bytes(s);
    ASSERT_GE(compact.size(), 2u);
    EXPECT_EQ(compact[compact.size() - 2], 0);  // the count, and nothing after it
    EXPECT_EQ(compact[compact.size() - 1], 0);
    // Both streams begin with version 3. The first then claims two colours, 8 bytes, with only 4
    // there; the second has 0xFFFF, a count of -1.
    for (const std::vector<uint8_t>& tail : {std::vector<uint8_t>{0, 3, 0, 2, 0, 1, 2, 3},
                                             std::vector<uint8_t>{0, 3, 0xFF, 0xFF, 0, 1, 2, 3}}) {
        Reader rt(tail);
        EXPECT_EQ(b->SerializeCompact(rt.s), kPrefBadCount);
    }
}

TEST_F(Preferences, EverySectionRoundTrips)
{
    PrefPtr a = MakePrefs();
    // Only the snap bit is set here, so the 0x23 expected later shows that the low bits come from
    // the record and not from the stream.
    a->Editor()->flags = 0x20;
    a->Navigation()->flags = 0x0B;
    a->Navigation()->fixedSize[0] = 320;
    a->Navigation()->fixedSize[1] = 240;
    a->Navigation()->word = 9;
    a->Navigation()->lens = 135;
    a->Render()->mode = 11;
    a->Render()->detail = 4;
    a->Render()->blackWhite = 1;
    a->Render()->dithering = 0;
    a->Defaults()->home[0] = 5 << 16;
    a->Defaults()->sides = 7;
    std::strcpy(a->Defaults()->texts[2], "Beds");
    auto* mark = NewObject<V_RulerMark>();
    mark->Init();
    mark->SetPosition(3 << 16);
    mark->SetStyle(2);
    mark->SetColor(RGB48{0x1200, 0x3400, 0x5600});
    // The list takes the marker over; the test does not delete it itself.
    ASSERT_GE(a->Defaults()->marks->AppendItem(mark), 0);
    a->Defaults()->palette->SetColor(RGB48{0xAB00, 0, 0xCD00});
    a->Units()->unit = 7;
    a->Units()->metres = 1.0;
    a->Units()->customScale = 2.5;
    std::strcpy(a->Units()->abbreviation, "m");
    a->Transfer()->lastFormat = 3;
    a->Transfer()->frameRate = 25;
    a->Transfer()->customRect = plat::Rect{1, 2, 300, 200};
    a->Model()->worldColour = RGB48{0x1100, 0x2200, 0x3300};
    a->Model()->lights->Get(1)->SetGrey(0x4400);
    a->Windows()->ClearPlacements();
    // The zoom is a 16.16 number, so 1 << 15 stands for 0.5.
    a->Windows()->AddPlacement(plat::Rect{10, 40, 400, 300}, 1 << 15, 1);
    a->Environment()->season = 2;
    a->Environment()->weather = 4;
    a->Config()->flash = 0;

    V_Stream s(kStreamWriting);
    // A memory stream also carries the configuration, which is why the flash value can be checked
    // at the end of the comparison.
    ASSERT_EQ(a->Serialize(s), 0);
    const std::vector<uint8_t> bytes = Bytes(s);
    PrefPtr b = MakePrefs();
    Reader r(bytes);
    ASSERT_EQ(b->Serialize(r.s), 0);

    EXPECT_EQ(b->Editor()->flags, 0x23);  // snap kept, the rest built in
    EXPECT_EQ(b->Navigation()->flags, 0x0B);
    EXPECT_EQ(b->Navigation()->fixedSize[0], 320);
    EXPECT_EQ(b->Navigation()->word, 9);
    EXPECT_EQ(b->Navigation()->lens, 135);
    EXPECT_EQ(b->Render()->mode, 11);
    EXPECT_EQ(b->Render()->blackWhite, 1);
    EXPECT_EQ(b->Render()->dithering, 0);
    EXPECT_EQ(b->Defaults()->home[0], 5 << 16);
    EXPECT_EQ(b->Defaults()->sides, 7);
    EXPECT_STREQ(b->Defaults()->texts[2], "Beds");
    ASSERT_EQ(b->Defaults()->marks->Count(), 1);
    V_RulerMark* m = b->Defaults()->marks->Item(0);
    EXPECT_EQ(m->GetPosition(), 3 << 16);
    EXPECT_EQ(m->GetStyle(), 2);
    EXPECT_EQ(m->GetKind(), 1);
    EXPECT_EQ(m->GetColor(), (RGB48{0x1200, 0x3400, 0x5600}));
    EXPECT_EQ(Custom(b, 0), (RGB48{0xAB00, 0, 0xCD00}));
    // The white that a new record starts with was pushed to the second slot by the colour set
    // above. One byte a channel is stored, so 0xFFFF comes back as 0xFF00.
    EXPECT_EQ(Custom(b, 1), (RGB48{0xFF00, 0xFF00, 0xFF00}));
    EXPECT_EQ(Custom(b, 2), kEmptyCustomColour);
    EXPECT_EQ(b->Units()->unit, 7);
    EXPECT_DOUBLE_EQ(b->Units()->metres, 1.0);
    // The fixed-point copy follows from the scale on reading: 2.5 * 65536 = 163840, which is 5 <<
    // 15.
    EXPECT_EQ(b->Units()->customScaleFixed, 5 << 15);
    EXPECT_STREQ(b->Units()->abbreviation, "m");
    EXPECT_EQ(b->Transfer()->lastFormat, 3);
    EXPECT_EQ(b->Transfer()->frameRate, 25);
    EXPECT_EQ(b->Transfer()->customRect.right, 300);
    EXPECT_EQ(b->Model()->worldColour, (RGB48{0x1100, 0x2200, 0x3300}));
    ASSERT_EQ(b->Model()->lights->Count(), 4);
    EXPECT_EQ(b->Model()->lights->Get(1)->color, (RGB48{0x4400, 0x4400, 0x4400}));
    ASSERT_EQ(b->Windows()->placements->Count(), 1);
    EXPECT_EQ(b->Windows()->placements->Item(0).rect.right, 400);
    EXPECT_EQ(b->Windows()->placements->Item(0).zoom, 1 << 15);
    EXPECT_EQ(b->Environment()->weather, 4);
    EXPECT_EQ(b->Config()->flash, 0);

    // Once read, a record is written, read and written again byte for byte (the first
    // write still held the editor flags and the colours' low bytes that reading drops).
    V_Stream again(kStreamWriting);
    ASSERT_EQ(b->Serialize(again), 0);
    const std::vector<uint8_t> second = Bytes(again);
    PrefPtr c = MakePrefs();
    Reader r2(second);
    ASSERT_EQ(c->Serialize(r2.s), 0);
    V_Stream third(kStreamWriting);
    ASSERT_EQ(c->Serialize(third), 0);
    // The comparison is between the second and third writing. Both come from records that were
    // read, so any difference would mean a value that still changes on its way through the stream.
    EXPECT_EQ(Bytes(third), second);
}

// A marker's record keeps 8 bits a channel: whatever colour a marker is given, the colour
// it answers is the one it reads back, and its record is written again byte for byte.
TEST_F(Preferences, RulerMarkColoursRoundTripExactly)
{
    // Several channels have low bytes that a record cannot hold, so a marker keeping the full
    // value would differ from its own copy after reading.
    const RGB48 colours[] = {
        {0xFFFF, 0xFFFF, 0xFFFF}, {0xB5C3, 0, 0xFFFF}, {0x544F, 0xC69C, 0x00FF},
        {0x0001, 0x8080, 0xFF00}, {0, 0, 0},
    };
    for (const RGB48& colour : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << colour.red << " " << colour.green << " " << colour.blue);
        auto* mark = NewObject<V_RulerMark>();
        mark->Init();
        // In 16.16 this is -3.5, which covers both a negative position and a fraction.
        mark->SetPosition(-7 << 15);
        mark->SetStyle(3);
        mark->SetColor(colour);
        V_Stream s(kStreamWriting);
        ASSERT_EQ(mark->Serialize(s), 0);
        const std::vector<uint8_t> record = Bytes(s);
        ASSERT_EQ(record.size(), static_cast<size_t>(kRulerMarkRecordSize));
        // Byte 7 of the record is the high byte of red: 0xB5C3 is stored as 0xB5.
        EXPECT_EQ(record[7], colour.red >> 8);
        auto* back = NewObject<V_RulerMark>();
        back->Init();
        Reader r(record);
        ASSERT_EQ(back->Serialize(r.s), 0);
        EXPECT_EQ(back->GetColor(), mark->GetColor());
        EXPECT_EQ(back->GetPosition(), -7 << 15);
        V_Stream again(kStreamWriting);
        ASSERT_EQ(back->Serialize(again), 0);
        EXPECT_EQ(Bytes(again), record);
        // These markers were not put into a list, so the test ends both itself.
        mark->Delete();
        back->Delete();
    }
}

// Each case puts a bad value straight into a field, writes the record and reads it into a fresh
// one. Reading must succeed and leave a usable value, so one bad setting does not cost the user
// the rest of the file.
TEST_F(Preferences, ValuesOutOfRangeAreMendedOnReading)
{
    struct Case {
        const char* what;
        std::function<void(V_Preferences&)> set;
        std::function<void(const V_Preferences&)> check;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"editor flags 0x7F and a black first colour",
         [](V_Preferences& p) { p.Editor()->flags = 0x7F, p.Editor()->colours[0] = RGB48{}; },
         [](const V_Preferences& p) {
             // Of 0x7F only the snap bit 0x20 is taken, and 0x03 is added: 0x23. With 0x03 stored,
             // the snap bit is missing and stays off.
             EXPECT_EQ(p.Editor()->flags, 0x23);
             EXPECT_EQ(p.Editor()->colours[0], (RGB48{0xFFFF, 0xFFFF, 0xFFFF}));
         }},
        {"editor flags 0x03 keep snap off", [](V_Preferences& p) { p.Editor()->flags = 0x03; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Editor()->flags, 0x03); }},
        {"last format 20 and size preset 11",
         [](V_Preferences& p) { p.Transfer()->lastFormat = 20, p.Transfer()->sizePreset = 11; },
         [](const V_Preferences& p) {
             // The two fields are mended differently: a format above the range goes to 12, while
             // an unknown size preset falls back to 0.
             EXPECT_EQ(p.Transfer()->lastFormat, 12);
             EXPECT_EQ(p.Transfer()->sizePreset, 0);
         }},
        {"a custom export size beyond the export options' limits",
         [](V_Preferences& p) { p.Transfer()->customRect = plat::Rect{0, 0, 20000, 32767}; },
         [](const V_Preferences& p) {
             // Each side is limited on its own, so the 5 to 8 shape of the stored size is not kept
             // and the result is square.
             EXPECT_EQ(p.Transfer()->customRect.right, 16384);
             EXPECT_EQ(p.Transfer()->customRect.bottom, 16384);
         }},
        // A size of none asks for no offscreen: kept as stored, so the file rewrites the same.
        {"a custom export size of none", [](V_Preferences& p) { p.Transfer()->customRect = plat::Rect{0, 0, 0, -40}; },
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Transfer()->customRect.right, 0);
             EXPECT_EQ(p.Transfer()->customRect.bottom, -40);
         }},
        {"export word 5 and compression 3",
         [](V_Preferences& p) { p.Transfer()->word2 = 5, p.Transfer()->compression = 3; },
         [](const V_Preferences& p) {
             EXPECT_EQ(p.Transfer()->word2, 2);
             EXPECT_EQ(p.Transfer()->compression, 1);
         }},
        {"unit 13", [](V_Preferences& p) { p.Units()->unit = 13; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Units()->unit, 0); }},
        {"unit -1", [](V_Preferences& p) { p.Units()->unit = -1; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Units()->unit, 0); }},
        {"metres not a number, scale infinite",
         [=](V_Preferences& p) { p.Units()->metres = nan, p.Units()->customScale = inf; },
         [](const V_Preferences& p) {
             // A length that is not a positive finite number falls back to one inch in metres, and
             // such a scale falls back to 1.
             EXPECT_DOUBLE_EQ(p.Units()->metres, 0.0254);
             EXPECT_DOUBLE_EQ(p.Units()->customScale, 1.0);
             EXPECT_EQ(p.Units()->customScaleFixed, 1 << 16);
         }},
        {"metres 0, scale negative",
         [](V_Preferences& p) { p.Units()->metres = 0, p.Units()->customScale = -2; },
         [](const V_Preferences& p) {
             EXPECT_DOUBLE_EQ(p.Units()->metres, 0.0254);
             EXPECT_DOUBLE_EQ(p.Units()->customScale, 1.0);
         }},
        {"huge scale stays in the fixed range", [](V_Preferences& p) { p.Units()->customScale = 1e30; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Units()->customScaleFixed, INT32_MAX); }},
        {"navigation word 11", [](V_Preferences& p) { p.Navigation()->word = 11; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->word, 0); }},
        {"navigation word -3", [](V_Preferences& p) { p.Navigation()->word = -3; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->word, 0); }},
        {"navigation flag 4 never stored", [](V_Preferences& p) { p.Navigation()->flags = 0x0F; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->flags, 0x0B); }},
        {"fixed size 0 by 50", [](V_Preferences& p) { p.Navigation()->fixedSize[0] = 0, p.Navigation()->fixedSize[1] = 50; },
         [](const V_Preferences& p) {
             // One bad side replaces both: the 50 was usable, but the pair goes back to 133 by
             // 100.
             EXPECT_EQ(p.Navigation()->fixedSize[0], 133);
             EXPECT_EQ(p.Navigation()->fixedSize[1], 100);
         }},
        {"fixed size negative", [](V_Preferences& p) { p.Navigation()->fixedSize[1] = -4; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Navigation()->fixedSize[0], 133); }},
        {"refresh never survives", [](V_Preferences& p) { p.Render()->refresh = 1; },
         [](const V_Preferences& p) { EXPECT_EQ(p.Render()->refresh, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New records for every case, so one case's bad value cannot affect the next.
        PrefPtr a = MakePrefs();
        c.set(*a);
        const std::vector<uint8_t> bytes = Write(*a, true);
        PrefPtr b = MakePrefs();
        Reader r(bytes);
        EXPECT_EQ(b->Serialize(r.s), 0);
        c.check(*b);
    }
}

TEST_F(Preferences, ReaderTable)
{
    auto version = [](int32_t v) {
        // The number is captured by copy, because the function runs later, when the form is built.
        return std::pair<uint32_t, std::function<void(V_Stream&)>>{kTagVersion, [v](V_Stream& s) { Put32(s, v); }};
    };
    // An environment chunk with season 3. Placed last, it shows whether reading got that far,
    // since a new record has season 0.
    auto units = std::pair<uint32_t, std::function<void(V_Stream&)>>{kTagEnvironment, [](V_Stream& s) {
                                                                          Put16(s, 3);
                                                                          Put16(s, 1);
                                                                      }};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
        int16_t season;  // what 'ENVR' left (0 when not read)
    };
    // A version is accepted when its top byte is 1, and a missing one is accepted too; any other
    // version answers 1 and reads nothing further. Another form type, or no form at all, answers 0
    // and leaves the record alone. A section that ends early hands back the stream's own code, and
    // the chunks behind it are not read.
    const Case cases[] = {
        {"no version", Form(kTagPrefs, {units}), 0, 3},
        {"version 0x00FFFFFF", Form(kTagPrefs, {version(0x00FFFFFF), units}), 1, 0},
        {"version 0x01000000", Form(kTagPrefs, {version(0x01000000), units}), 0, 3},
        {"version 0x01FFFFFF", Form(kTagPrefs, {version(0x01FFFFFF), units}), 0, 3},
        {"version 0x02000000", Form(kTagPrefs, {version(0x02000000), units}), 1, 0},
        {"another form type", Form(0x564D444C, {units}), 0, 0},
        {"unknown chunks are skipped", Form(kTagPrefs, {{0x58585858, [](V_Stream& s) { Put32(s, 7); }}, units}), 0, 3},
        {"a short section stops the reading",
         Form(kTagPrefs, {{kTagUnits, [](V_Stream& s) { Put16(s, 1); }}, units}), kStreamShortRead, 0},
        {"not a FORM", {'C', 'A', 'T', ' ', 0, 0, 0, 0}, 0, 0},
        {"nothing", {}, kStreamBeyondEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefPtr p = MakePrefs();
        Reader r(c.bytes);
        EXPECT_EQ(p->Serialize(r.s), c.result);
        EXPECT_EQ(p->Environment()->season, c.season);
    }
}

TEST_F(Preferences, BadCountsAreRefusedBeforeAnythingIsSized)
{
    // Builds a defaults section with counts of the test's choosing. The colour data has its own
    // length, so a count can claim more than is really there.
    auto defaultsBody = [](int16_t marks, int16_t colours, int32_t colourBytes) {
        return [=](V_Stream& s) {
            // Everything up to the counts as a real section writes it, then the counts given.
            Put16(s, 16);
            Put16(s, 5);
            // Zeros will do for the fields before the counts; they only have to take up the right
            // space so the reader meets the counts where it expects them.
            int32_t v[3] = {};
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(SerializeTypedField(s, v, kFieldVector), 0);
            RGB48 c{};
            ASSERT_EQ(SerializeTypedField(s, &c, kFieldColor), 0);
            char text[256] = "x";
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(SerializeTypedField(s, text, kFieldCString), 0);
            Put16(s, marks);
            Put16(s, colours);
            // Each colour takes four bytes, and its blue rises by one from 0x30, so a slot can be
            // recognised by its blue value.
            for (int32_t i = 0; i < colourBytes / 4; ++i)
                Put32(s, 0x00102030 + i);
        };
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t result;
    };
    // The sizes are chosen close to the limit where that matters: 31 colours need 124 bytes and
    // only 120 follow. Every case must end with the code for a bad count, not with a short read
    // halfway through a list.
    const Case cases[] = {
        {"ruler marks beyond the chunk", Form(kTagPrefs, {{kTagDefaults, defaultsBody(30000, 0, 0)}}), kPrefBadCount},
        {"negative ruler marks", Form(kTagPrefs, {{kTagDefaults, defaultsBody(-1, 0, 0)}}), kPrefBadCount},
        {"custom colours beyond the chunk", Form(kTagPrefs, {{kTagDefaults, defaultsBody(0, 31, 120)}}), kPrefBadCount},
        {"placements beyond the chunk", Form(kTagPrefs, {{kTagWindows, [](V_Stream& s) { Put16(s, 2000); }}}), kPrefBadCount},
        {"screens beyond the chunk", Form(kTagPrefs, {{kTagWindows, [](V_Stream& s) {
                                                          Put16(s, 1);
                                                          // Nine 16-bit values fill the single placement
                                                          // claimed above, so reading reaches the screen
                                                          // count, where 500 are claimed and none follow.
                                                          for (int i = 0; i < 9; ++i)
                                                              Put16(s, 100);
                                                          Put16(s, 500);
                                                      }}}),
         kPrefBadCount},
        {"lights beyond the chunk", Form(kTagPrefs, {{kTagModel, [](V_Stream& s) {
                                                         for (int i = 0; i < 7; ++i)
                                                             Put32(s, 0);
                                                         // The lights are refused with the scene's code and
                                                         // not the preferences' own, since that result is
                                                         // passed through unchanged.
                                                         Put16(s, 400);
                                                     }}}),
         kSceneBadBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrefPtr p = MakePrefs();
        Reader r(c.bytes);
        EXPECT_EQ(p->Serialize(r.s), c.result);
    }

    // More than 30 custom colours that are really there: read, the first 30 kept.
    PrefPtr p = MakePrefs();
    Reader r(Form(kTagPrefs, {{kTagDefaults, defaultsBody(0, 40, 160)}}));
    EXPECT_EQ(p->Serialize(r.s), 0);
    EXPECT_EQ(Custom(p, 0), (RGB48{0x1000, 0x2000, 0x3000}));
    // The last colour kept is number 29, whose blue is 0x30 + 29 = 0x4D, stored as 0x4D00. The ten
    // after it are read and dropped.
    EXPECT_EQ(Custom(p, 29), (RGB48{0x1000, 0x2000, 0x4D00}));
}

TEST_F(Preferences, EveryTruncationAndByteFlipEndsCleanly)
{
    PrefPtr a = MakePrefs();
    auto* mark = NewObject<V_RulerMark>();
    mark->Init();
    // A marker and a placement are added so that the cuts and flips below also fall inside lists
    // with entries, not only on their counts.
    ASSERT_GE(a->Defaults()->marks->AppendItem(mark), 0);
    a->Windows()->AddPlacement(plat::Rect{0, 0, 100, 100}, 1 << 16, 7);
    const std::vector<uint8_t> bytes = Write(*a, true);
    // Every length from 0 to one byte short of the whole is tried, so the cuts fall inside tags,
    // lengths, counts and values alike.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        PrefPtr p = MakePrefs();
        Reader r(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_NE(p->Serialize(r.s), 0);  // the 'FORM' claims more than there is
    }
    // Flipped bytes: any code, but no crash, hang or leak (the sanitizers watch).
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> bad = bytes;
        // All eight bits of the byte change, which turns a small count or length into a very large
        // or negative one.
        bad[i] ^= 0xFF;
        PrefPtr p = MakePrefs();
        Reader r(bad);
        (void)p->Serialize(r.s);
        // A flipped count must not produce more markers than the stream has room for, at one
        // record size each.
        EXPECT_LE(p->Defaults()->marks->Count(), 1 + static_cast<int32_t>(bytes.size() / kRulerMarkRecordSize));
    }
}

TEST_F(Preferences, CompactChunkSwapsTheCornersAndTakesEditorBits)
{
    PrefPtr a = MakePrefs();
    // The corners get different values, 1 and 9, so the exchange on the way through the compact
    // chunk shows.
    a->Defaults()->cornerA[0] = 1 << 16;
    a->Defaults()->cornerB[0] = 9 << 16;
    a->Editor()->grid = 1;
    a->Editor()->flags = 0x01;
    a->Transfer()->colourByObject = 0;
    a->Defaults()->levels = 3;
    V_Stream s(kStreamWriting);
    ASSERT_EQ(a->SerializeCompact(s), 0);
    const std::vector<uint8_t> bytes = Bytes(s);

    PrefPtr b = MakePrefs();
    Reader r(bytes);
    ASSERT_EQ(b->SerializeCompact(r.s), 0);
    EXPECT_EQ(b->Defaults()->cornerA[0], 9 << 16);
    EXPECT_EQ(b->Defaults()->cornerB[0], 1 << 16);
    EXPECT_EQ(b->Editor()->grid, 1);
    // The stored flags were 0x01, without snap, yet the record read back holds 0x23, so the
    // compact chunk does not hand the flags over as they were.
    EXPECT_EQ(b->Editor()->flags, 0x23);
    EXPECT_EQ(b->Transfer()->colourByObject, 0);
    EXPECT_EQ(b->Transfer()->extrusions, 1);
    EXPECT_EQ(b->Defaults()->levels, 3);

    // Version 3 holds only the custom colours; every truncation of version 2 fails cleanly.
    std::vector<uint8_t> v3 = {0, 3, 0, 1, 0, 0x11, 0x22, 0x33};
    PrefPtr c = MakePrefs();
    Reader r3(v3);
    ASSERT_EQ(c->SerializeCompact(r3.s), 0);
    // The bytes are version 3, a count of 1, then a zero and the three channels, each of which is
    // widened by moving it to the high byte.
    EXPECT_EQ(Custom(c, 0), (RGB48{0x1100, 0x2200, 0x3300}));
    // Nothing besides the colours was read, so the levels keep the 5 of a new record, unlike the 3
    // that came through version 2 above.
    EXPECT_EQ(c->Defaults()->levels, 5);
    for (size_t n = 0; n < bytes.size(); ++n) {
        PrefPtr p = MakePrefs();
        Reader rn(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        EXPECT_NE(p->SerializeCompact(rn.s), 0) << n;
    }
}

TEST_F(Preferences, DefaultsFileIsReplacedSafely)
{
    const std::string path = V_Preferences::DefaultsFilePath();
    // The path lies inside the scratch folder, so the user's own defaults are not touched.
    ASSERT_EQ(path, (folder / "yardowri/MORVEX/3DFolium.INI").string());

    PrefPtr a = MakePrefs();
    EXPECT_EQ(a->ReadWriteDefaultsFile(kDefaultsRead), -1);  // no folder yet: nothing read
    // The failed read leaves the record as it was made, with its lens of 35.
    EXPECT_EQ(a->Navigation()->lens, 35);
    a->Navigation()->lens = 135;
    ASSERT_EQ(a->ReadWriteDefaultsFile(kDefaultsWrite), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> first((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file ends with 'ENVR': the configuration chunk belongs to memory copies and is not saved
    // with the defaults.
    EXPECT_EQ(InnerTags(first).back(), "ENVR");

    PrefPtr b = MakePrefs();
    ASSERT_EQ(b->ReadWriteDefaultsFile(kDefaultsRead), 0);
    EXPECT_EQ(b->Navigation()->lens, 135);

    // A write failing midway leaves the previous defaults byte for byte.
    a->Navigation()->lens = 15;
    {
        // Makes the write operations fail while this scope lasts; the reads that follow the
        // closing brace are not affected.
        plat::FileFaultScope fault(1, plat::FileFault::Persistent, plat::kFileOpWrite);
        EXPECT_EQ(a->ReadWriteDefaultsFile(kDefaultsWrite), -1);
    }
    std::ifstream again(path, std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, first);
    size_t files = 0;
    // Counts everything in the folder, because a leftover could have any name.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

TEST_F(Preferences, FlashValueIsReadWhenPresentAndNeverCreated)
{
    PrefPtr p = MakePrefs();
    // With no stored value, writing must not create one, so the name still reads back as absent.
    p->Config()->flash = 0;
    (void)p->Config()->WriteRegistry();
    EXPECT_EQ(plat::GetProfileString(plat::kCurrentUserKey, "Flash", "absent"), "absent");
    ASSERT_TRUE(plat::WriteProfileString(plat::kCurrentUserKey, "Flash", "1"));
    // Once the value exists it is updated, and any number other than 0 is stored as 1.
    p->Config()->flash = 5;
    (void)p->Config()->WriteRegistry();  // normalised to 1
    EXPECT_EQ(plat::GetProfileString(plat::kCurrentUserKey, "Flash", "absent"), "1");
    ASSERT_TRUE(plat::WriteProfileString(plat::kCurrentUserKey, "Flash", "0"));
    (void)p->Config()->ReadRegistry();
    EXPECT_EQ(p->Config()->flash, 0);
    (void)SetFlashGraphics(1);
}

// Without a configuration folder (no HOME, or XDG_CONFIG_HOME naming a file) a new record
// still sets the drawing switch that textured drawing follows, as it does with a folder and
// no defaults file; defaults saved then live in memory for the session.
TEST_F(Preferences, WithoutAConfigurationFolderTheDrawingSwitchIsSetAndDefaultsKeptInMemory)
{
    // A plain file where a folder is expected: nothing can be created beneath it, whoever runs the
    // test.
    std::ofstream(folder / "a-file") << "x";
    struct Case {
        const char* what;
        std::function<void(ScopedEnv&, ScopedEnv&)> set;
    } cases[] = {
        {"a folder without a defaults file", [](ScopedEnv&, ScopedEnv&) {}},
        {"no HOME",
         [](ScopedEnv& xdg, ScopedEnv& home) {
             xdg.Set("XDG_CONFIG_HOME", nullptr);
             home.Set("HOME", "");
         }},
        {"XDG_CONFIG_HOME names a file",
         [this](ScopedEnv& xdg, ScopedEnv&) { xdg.Set("XDG_CONFIG_HOME", (folder / "a-file").c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case's changes to the environment end with its turn.
        // They must be made before the record, which looks for its defaults folder as it is set
        // up.
        ScopedEnv xdg, home;
        c.set(xdg, home);
        (void)SetFlashGraphics(0);
        PrefPtr p = MakePrefs();
        // Nothing to read from the folder; the session's defaults once saved.
        const int32_t read = p->ReadWriteDefaultsFile(kDefaultsRead);
        // The result is checked only where there is a folder. Without one it depends on the turn:
        // the second such case finds the defaults that the first saved in memory.
        if (!V_Preferences::DefaultsFilePath().empty()) {
            EXPECT_EQ(read, -1);
        }
        // The switch was set to 0 just before the record was made, so a 1 here is the record's
        // doing.
        EXPECT_EQ(GetFlashGraphics(), 1);
        if (V_Preferences::DefaultsFilePath().empty()) {
            p->Navigation()->lens = 135;
            EXPECT_EQ(p->ReadWriteDefaultsFile(kDefaultsWrite), 0);
            // A second record reads back the lens of the first. There is no file for it to come
            // from, so the session's copy was used.
            PrefPtr q = MakePrefs();
            EXPECT_EQ(q->ReadWriteDefaultsFile(kDefaultsRead), 0);
            EXPECT_EQ(q->Navigation()->lens, 135);
        }
    }
}

TEST_F(Preferences, ExportSizePresetsAndFittingPlacements)
{
    struct Case {
        int32_t preset, w, h;
    };
    for (const Case& c : {Case{1, 512, 342}, Case{2, 512, 384}, Case{3, 640, 480}, Case{7, 640, 480},
                          Case{6, 320, 200}, Case{8, 800, 600}, Case{9, 1024, 768}, Case{0, -1, -1},
                          Case{10, -1, -1}, Case{4, -1, -1}, Case{5, -1, -1}}) {
        SCOPED_TRACE(c.preset);
        // Starting from -1 shows which presets are unknown: for 0, 4, 5 and 10 both sides are left
        // as they were.
        int32_t w = -1, h = -1;
        GetExportSizePreset(c.preset, w, h, nullptr);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }

    PrefPtr p = MakePrefs();
    plat::Rect screen;
    GetScreenRect(screen);
    p->Windows()->ClearPlacements();
    p->Windows()->AddPlacement(plat::Rect{-500, -500, -490, -490}, 1 << 16, 1);  // tiny, off screen
    p->Windows()->AddPlacement(plat::Rect{0, 0, 100000, 100000}, 1 << 16, 7);    // huge
    // Both extremes must become usable windows: the 10 by 10 one beyond the corner grows and comes
    // into view, and the huge one shrinks to the screen.
    p->Windows()->FitToScreens();
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const plat::Rect r = p->Windows()->placements->Item(i).rect;
        // At least 72 wide, at most 8 less than the screen, and no higher than 24 below its top.
        // Sideways it is enough that some part overlaps the screen.
        EXPECT_GE(r.Width(), 72);
        EXPECT_LE(r.Width(), screen.Width() - 8);
        EXPECT_GE(r.top, screen.top + 24);
        EXPECT_GT(r.right, screen.left);
        EXPECT_LT(r.left, screen.right);
    }
}

}  // namespace

// Writes the fuzz seeds when YD_WRITE_FUZZ_SEEDS names a folder (run by hand).
TEST(PreferenceSeeds, WrittenOnRequest)
{
    const char* out = std::getenv("YD_WRITE_FUZZ_SEEDS");
    // Leaves before the platform is started, so a skipped run has nothing to undo.
    if (out == nullptr)
        GTEST_SKIP();
    plat::StartupOptions o;
    o.backend = plat::BackendChoice::Headless;
    ASSERT_TRUE(plat::Startup(o));
    // There is no fixture here, so the palette hook and the platform are set up and taken down by
    // hand, as the other tests have it done for them.
    gMakeColorPaletteHook = []() -> V_CustomColourKeeper* { return new ListKeeper; };
    {
        // The inner braces end the record, and its palette with it, before the hook is cleared and
        // the platform shut down.
        PrefPtr p = MakePrefs();
        auto* mark = NewObject<V_RulerMark>();
        mark->Init();
        // One marker and one extra colour give the seeds entries in their lists, so a fuzzer
        // starts from data that reaches the list reading.
        ASSERT_GE(p->Defaults()->marks->AppendItem(mark), 0);
        p->Defaults()->palette->SetColor(RGB48{0x1200, 0x3400, 0x5600});
        V_Stream s(kStreamWriting);
        ASSERT_EQ(p->Serialize(s), 0);
        std::vector<uint8_t> form = Bytes(s);
        std::ofstream(std::string(out) + "/defaults.vprf", std::ios::binary)
            .write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
        // The compact form has its own reader, so it gets a separate seed beside the full form.
        V_Stream c(kStreamWriting);
        ASSERT_EQ(p->SerializeCompact(c), 0);
        std::vector<uint8_t> compact = Bytes(c);
        std::ofstream(std::string(out) + "/compact.cprf", std::ios::binary)
            .write(reinterpret_cast<const char*>(compact.data()), static_cast<std::streamsize>(compact.size()));
    }
    gMakeColorPaletteHook = nullptr;
    plat::Shutdown();
}
