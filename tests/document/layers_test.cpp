// Layers: the layer table written and read (state words, name pads, trace layers, indexes,
// hostile counts and truncations), the layer list pane's create, new and delete
// operations, the layer menu's checks, enables and effects, and the scene's layer calls.
#include "document/layers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "document/controller.h"
#include "framework/drawing_layer.h"
#include "tests/framework/offscreen_test_support.h"
#include "framework/v_stream.h"
#include "scene/scene.h"
#include "scene/scene_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes everything written so far as a byte vector. The stream is switched to reading first, and
// the read is given position 0, so where the writer stopped does not matter. The stream is left in
// reading mode.
Bytes Contents(V_Stream& stream)
{
    int32_t length = 0;
    (void)stream.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    (void)stream.SetMode(kStreamReading);
    // An empty stream gives an empty vector, and no read is tried with the null pointer data() may
    // return for it.
    if (length > 0) {
        EXPECT_EQ(stream.ReadWriteAt(out.data(), length, 0), 0);
    }
    return out;
}

// Loads the stream with bytes as if they came from a file. The stream must be in writing mode on
// entry, because ReadWrite goes whichever way the mode says. It is left in reading mode at
// position 0, ready for ReadLayerTable. The bytes are taken by value because ReadWrite wants a
// pointer it could also write through.
void Fill(V_Stream& stream, Bytes bytes)
{
    if (!bytes.empty()) {
        EXPECT_EQ(stream.ReadWrite(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    }
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
}

// A window that records what the layers raise.
class FakeWindow : public V_Controller {
public:
    void Notify(void*, int32_t type, int32_t code, int32_t) override { notes.emplace_back(type, code); }
    // (type, code) pairs in the order they were raised; the sender and the last argument are
    // dropped.
    std::vector<std::pair<int32_t, int32_t>> notes;
};

// Owns a row list and the layers in it for the length of a scope. Anything else holding the list,
// such as a pane or a document registration, must let go of it before the scope ends.
struct Rows {
    V_ListRows* rows = NewObject<V_ListRows>();
    Rows() { EXPECT_EQ(rows->InitItems(0, 4), 0); }
    ~Rows()
    {
        // The layers go first, while the list can still reach them; then the list itself.
        ClearLayers(*rows);
        rows->Destroy();
    }
    // Appends a layer whose flags are replaced outright, not added to those NewLayer set. The
    // pointer returned is for the test's use only; the list's owner still frees the layer.
    V_Layer* Add(const char* name, uint16_t flags = kNewLayerFlags)
    {
        V_Layer* layer = NewLayer(name);
        layer->flags = flags;
        EXPECT_GE(rows->AppendItem(layer), 0);
        return layer;
    }
    V_Layer* At(int32_t i) const { return LayerAt(rows, i); }
};

// Besides giving the bytes, writing numbers the layers: the stored ones get their index set on the
// way, which the trace layer test relies on.
Bytes Write(V_ListRows& rows)
{
    V_Stream out(kStreamWriting);
    EXPECT_EQ(WriteLayerTable(out, rows), 0);
    return Contents(out);
}

TEST(LayerTable, NewAndLockedHiddenUnrenderedLayersWriteTheirStateWordsAndReadBack)
{
    Rows r;
    r.Add("Base");
    V_Layer* second = r.Add("Trees", kLayerLocked | kLayerHidden | kLayerFeatures | kLayerOwnColour);
    // Each component has a different low byte so that the loss shows: the table keeps only the
    // high byte, so 0x1234 is stored as 0x12 and 0x00FF as 0.
    second->colour = RGB48{0x1234, 0xAB00, 0x00FF};
    const Bytes bytes = Write(*r.rows);
    // count 2; "Base" (even: pad), colour 0, state 0x000E; "Trees" (odd: no pad), state 0x0018.
    const Bytes expected = {0, 2, 4, 'B', 'a', 's', 'e', 0, 0, 0, 0, 0, 0, 0x0E,
                            5, 'T', 'r', 'e', 'e', 's', 0, 0x12, 0xAB, 0x00, 0, 0x18};
    // A record is a length byte, the name, a pad if those add up to an odd size, a zero byte,
    // three colour bytes and a two-byte state word. "Base" takes 1+4+1+4+2 = 12 bytes and "Trees"
    // 1+5+4+2 = 12.
    EXPECT_EQ(bytes, expected);

    Rows back;
    V_Stream in(kStreamWriting);
    Fill(in, bytes);
    EXPECT_EQ(ReadLayerTable(in, *back.rows, nullptr), 0);
    ASSERT_EQ(back.rows->Count(), 2);
    EXPECT_STREQ(back.At(0)->GetName(), "Base");
    EXPECT_STREQ(back.At(1)->GetName(), "Trees");
    EXPECT_EQ(back.At(0)->GetFlags(), kNewLayerFlags);
    // The state word is applied on reading: locked, hidden, not rendered come back.
    EXPECT_EQ(back.At(1)->GetFlags(), kLayerLocked | kLayerHidden | kLayerFeatures | kLayerOwnColour);
    // The high bytes come back with zero low bytes, so a colour survives a round trip only to 8
    // bits a component.
    EXPECT_EQ(back.At(1)->GetColour(), (RGB48{0x1200, 0xAB00, 0x0000}));
    // Selection is not in the table; reading selects the first row.
    EXPECT_EQ(back.At(0)->IsSelected(), 1);
    EXPECT_EQ(back.At(1)->IsSelected(), 0);
}

TEST(LayerTable, StateWordsMatchEveryFlagBothWays)
{
    // Bit 0x08 is set when the layer has its own colour. The other bits are inverted: 0x01 is no
    // features, 0x10 not rendered, and 0x02 and 0x04 stand for not locked and not hidden. So a
    // layer with flags 0 gives 0x01+0x02+0x04+0x10 = 0x17, and one with all five flags gives just
    // 0x08.
    const std::tuple<uint16_t, uint16_t> cases[] = {
        {kNewLayerFlags, 0x000E},
        {kLayerLocked | kLayerHidden | kLayerFeatures | kLayerOwnColour, 0x0018},
        {0, 0x0017},  // coloured by object, nothing else: every "not" bit
        {kLayerOwnColour | kLayerLocked | kLayerHidden | kLayerFeatures | kLayerRendered, 0x0008},
        {kLayerRendered, 0x0007},
    };
    for (const auto& [flags, state] : cases) {
        EXPECT_EQ(LayerStateWord(flags), state) << flags;
        EXPECT_EQ(LayerFlagsFromState(state), flags) << state;
    }
    EXPECT_EQ(LayerStateWord(kNewLayerFlags | kLayerTrace), 0x000E);  // trace is never stored
}

TEST(LayerTable, TraceLayersAnywhereAreSkippedAndIndexesRunOverTheOthers)
{
    Rows r;
    V_Layer* trace1 = r.Add("T1", kNewLayerFlags | kLayerTrace);
    r.Add("a");
    V_Layer* trace2 = r.Add("T2", kLayerTrace);
    r.Add("bb");
    r.Add("c");
    V_Layer* trace3 = r.Add("T3", kLayerTrace);
    // A value that numbering three layers could not produce, so a trace layer that got an index by
    // mistake would show.
    trace1->index = trace2->index = trace3->index = 77;
    const Bytes bytes = Write(*r.rows);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0);
    // The count is of stored layers only: six rows less three trace layers.
    EXPECT_EQ(bytes[1], 3);
    // Rows 1, 3 and 4 get indexes 0, 1 and 2, so an index is the position in the stored table, not
    // the row in the list. After reading back, the two agree.
    EXPECT_EQ(r.At(1)->GetIndex(), 0);
    EXPECT_EQ(r.At(3)->GetIndex(), 1);
    EXPECT_EQ(r.At(4)->GetIndex(), 2);
    EXPECT_EQ(trace2->GetIndex(), 77);  // untouched

    Rows back;
    V_Stream in(kStreamWriting);
    Fill(in, bytes);
    EXPECT_EQ(ReadLayerTable(in, *back.rows, nullptr), 0);
    ASSERT_EQ(back.rows->Count(), 3);
    EXPECT_STREQ(back.At(0)->GetName(), "a");
    EXPECT_STREQ(back.At(1)->GetName(), "bb");
    EXPECT_STREQ(back.At(2)->GetName(), "c");
    // An odd name has no pad, an even one has: both read back to the same bytes.
    EXPECT_EQ(Write(*back.rows), bytes);
}

TEST(LayerTable, ALongNameIsCutTo255Characters)
{
    Rows r;
    // The length goes in one byte, so 255 is the longest name a record can hold. A length of 300
    // put there uncut would wrap to 44 and the rest of the name would be read as colour and state.
    const std::string longName(300, 'x');
    r.Add(longName.c_str());
    Rows back;
    V_Stream in(kStreamWriting);
    Fill(in, Write(*r.rows));
    EXPECT_EQ(ReadLayerTable(in, *back.rows, nullptr), 0);
    ASSERT_EQ(back.rows->Count(), 1);
    EXPECT_EQ(std::strlen(back.At(0)->GetName()), 255u);
}

TEST(LayerTable, HostileTablesGiveAnErrorAndStillLeaveOneLayer)
{
    Rows r;
    r.Add("one");
    r.Add("two", kLayerLocked);
    // 22 bytes: the count, then 10 for each record, since a three-letter name with its length byte
    // is even and needs no pad.
    const Bytes good = Write(*r.rows);
    struct Case {
        const char* what;
        Bytes bytes;
        bool fails;
        int32_t layers;
    };
    // A count of zero is accepted but still yields a layer. 0x8000 is negative as a signed 16-bit
    // number, and 0x7FFF claims 32767 records where 8 bytes follow. The first cut keeps 19 of the
    // 22 bytes and loses the last state word; the second keeps 14, which ends 2 bytes into the
    // second record.
    const Case cases[] = {
        {"empty", {}, true, 1},
        {"count zero", {0, 0}, false, 1},
        {"negative count", {0x80, 0x00, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0}, true, 1},
        {"count beyond the bytes", {0x7F, 0xFF, 1, 'a', 0, 0, 0, 0, 0, 0x0E}, true, 1},
        {"cut in the second record", Bytes(good.begin(), good.end() - 3), true, 1},
        {"cut after the first record", Bytes(good.begin(), good.begin() + 14), true, 1},
        {"whole", good, false, 2},
    };
    for (const Case& c : cases) {
        Rows back;
        // A row that was there before the read. It must be gone afterwards, even when the read
        // fails.
        back.Add("old");
        V_Stream in(kStreamWriting);
        Fill(in, c.bytes);
        const int32_t result = ReadLayerTable(in, *back.rows, nullptr);
        EXPECT_EQ(result != 0, c.fails) << c.what;
        ASSERT_EQ(back.rows->Count(), c.layers) << c.what;
        // A failed read may leave either a fresh "Unnamed" layer or the first record if that was
        // read whole. Both are accepted; "old" is not.
        if (c.layers == 1 && c.fails) {
            EXPECT_TRUE(std::strcmp(back.At(0)->GetName(), "Unnamed") == 0 ||
                        std::strcmp(back.At(0)->GetName(), "one") == 0)
                << c.what;
        }
        EXPECT_EQ(back.At(0)->IsSelected(), 1) << c.what;
    }
}

// Checks that the count is measured against the chunk and not the whole stream. The table is 10
// bytes, so 8 follow the count, and the three records claimed need at least 24. With the 64 bytes
// of padding they would seem to fit.
TEST(LayerTable, ACountThePartOfTheFileInsideTheChunkCannotHoldIsRefused)
{
    // The chunk holds one record; the bytes after it belong to the next chunk.
    V_Stream s(kStreamWriting);
    Rows r;
    r.Add("a");
    ASSERT_EQ(s.BeginChunk(kTagLayers), 0);
    const Bytes table = Write(*r.rows);
    Bytes body = table;
    // The count is stored high byte first, so its low byte is the second one.
    body[1] = 3;  // claims three records
    ASSERT_EQ(s.ReadWrite(body.data(), static_cast<int32_t>(body.size())), 0);
    ASSERT_EQ(s.EndChunk(), 0);
    Bytes padding(64, 0);
    ASSERT_EQ(s.ReadWrite(padding.data(), 64), 0);
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(0);
    // Reading the header puts the stream at the start of the table, inside the chunk whose end
    // limits the count.
    ASSERT_EQ(s.ReadChunkHeader(), kTagLayers);
    Rows back;
    // The exact code matters here: a read that ran on into the padding could fail too, but for
    // another reason.
    EXPECT_EQ(ReadLayerTable(s, *back.rows, nullptr), kLayerTableBadCount);
    EXPECT_EQ(back.rows->Count(), 1);
}

// ---- The list pane and the menu -----------------------------------------------------------------

struct Dialogs {
    static inline std::vector<std::string> said;
    static inline int32_t answer = 1;
    static inline std::string typed;
    static inline int32_t menuItem = 0;
    static inline std::vector<std::tuple<V_Layer*, int32_t, int32_t>> confirmations;

    // Clears what earlier tests left, except menuItem, which a test must set before it shows a
    // menu.
    static void Install()
    {
        said.clear();
        confirmations.clear();
        answer = 1;
        typed.clear();
        V_LayerServices s;
        s.alert = [](const char* m) {
            said.emplace_back(std::string("alert:") + m);
            return 1;
        };
        // The buttons arrive second first, so a recorded question reads "Cancel|OK". An answer of
        // 1 stands for OK and 0 for Cancel.
        s.question = [](const char* m, const char* second, const char* first, int32_t flags) {
            said.emplace_back(std::string("ask:") + m + "|" + second + "|" + first + "|" + std::to_string(flags));
            return answer;
        };
        s.askText = [](const char* title, const char* prompt, char* text, int32_t) {
            // Recorded before the text is overwritten, so the entry shows the default the dialog
            // was opened with.
            said.emplace_back(std::string("text:") + title + "|" + prompt + "|" + text);
            if (answer != 0)
                std::strcpy(text, typed.c_str());
            return answer;
        };
        s.chooseColour = [](const char* prompt, RGB48& c) {
            said.emplace_back(std::string("colour:") + prompt);
            if (answer != 0)
                c = RGB48{0x1100, 0x2200, 0x3300};
            return answer;
        };
        // Returns the chosen item at once, so ShowMenu runs through without a menu on screen.
        s.trackMenu = [](V_Menu*, V_Pane*, int32_t, int32_t) { return menuItem; };
        // Agrees to every change, so the tests see which changes ask, not what a refusal does.
        s.confirmLayerChange = [](V_Controller*, V_Layer* layer, int32_t op, int32_t code) {
            confirmations.emplace_back(layer, op, code);
            return 1;
        };
        InstallLayerServices(s);
    }
};

// Gives each test a pane, a window and an empty list. The list is a member, so it is freed only
// after TearDown has destroyed the pane that points at it.
class LayerList : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs::Install();
        window = NewObject<FakeWindow>();
        pane = NewObject<V_LayerListPane>();
        pane->Init(0);
    }
    void TearDown() override
    {
        pane->Destroy();  // leaves the document's list alone
        window->Destroy();
        // Takes the recording services out again so that later tests do not call into Dialogs.
        InstallLayerServices(V_LayerServices{});
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < r.rows->Count(); ++i)
            out.emplace_back(r.At(i)->GetName());
        return out;
    }

    Rows r;
    FakeWindow* window = nullptr;
    V_LayerListPane* pane = nullptr;
};

TEST_F(LayerList, InstallingTheListKeepsItsSelectionAndTheTargetOwnsEveryRow)
{
    r.Add("a");
    // Selected before the pane has seen the list, so row 1 can only come from the layer's own
    // mark.
    r.Add("b")->SetSelected(1);
    pane->SetTarget(window);
    pane->SetLayers(r.rows);
    EXPECT_EQ(pane->selectedRow, 1);
    EXPECT_EQ(pane->GetSelectedLayer(), r.At(1));
    EXPECT_EQ(r.At(0)->GetOwner(), window);
    EXPECT_EQ(r.At(1)->GetOwner(), window);
}

TEST_F(LayerList, ConfirmCreateRefusesTraceLayersAndAsksForLockedOrHidden)
{
    struct Case {
        uint16_t flags;
        int32_t answer;
        int32_t result;
        const char* said;  // null: nothing asked
    };
    // The trace case has answer 1 and still gives 0: it is refused with an alert, not a question.
    // For a locked or hidden layer the result is the answer, and a plain layer gives 1 without
    // asking, even with answer 0.
    const Case cases[] = {
        {kNewLayerFlags, 0, 1, nullptr},
        {kNewLayerFlags | kLayerTrace, 1, 0, "alert:Can not create objects in a Trace Layer."},
        {kNewLayerFlags | kLayerLocked, 1, 1, "ask:Create object in locked or hidden layer?|Cancel|OK|0"},
        {kNewLayerFlags | kLayerHidden, 0, 0, "ask:Create object in locked or hidden layer?|Cancel|OK|0"},
    };
    V_Layer* layer = r.Add("x");
    pane->SetLayers(r.rows);
    for (const Case& c : cases) {
        Dialogs::said.clear();
        Dialogs::answer = c.answer;
        layer->flags = c.flags;
        EXPECT_EQ(pane->ConfirmCreate(), c.result) << c.flags;
        if (c.said != nullptr)
            EXPECT_EQ(Dialogs::said, std::vector<std::string>{c.said});
        else
            EXPECT_TRUE(Dialogs::said.empty());
    }
}

TEST_F(LayerList, NewLayerGoesBeforeTheSelectedOneUnlessCancelled)
{
    r.Add("a");
    r.Add("b");
    pane->SetTarget(window);
    pane->SetLayers(r.rows);
    pane->Select(1);

    Dialogs::answer = 0;
    EXPECT_EQ(pane->NewLayer(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Dialogs::said, std::vector<std::string>{"text:New Layer|Layer Name|Unnamed"});

    Dialogs::answer = 1;
    Dialogs::typed = "Hedges";
    EXPECT_EQ(pane->NewLayer(), 1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "Hedges", "b"}));
    // The new layer takes row 1 and pushes "b" to row 2. The selected row number stays the same
    // while the selection itself moves to the new layer.
    EXPECT_EQ(pane->selectedRow, 1);
    EXPECT_EQ(r.At(1)->IsSelected(), 1);
    EXPECT_EQ(r.At(2)->IsSelected(), 0);
    EXPECT_EQ(r.At(1)->GetOwner(), window);
    EXPECT_EQ(r.At(1)->GetFlags(), kNewLayerFlags);
    EXPECT_EQ(r.At(1)->GetColour(), kColorBlack);
}

TEST_F(LayerList, DeletingSelectsTheRowBeforeAndTheOnlyLayerLeavesAFreshUnnamed)
{
    r.Add("a");
    r.Add("b");
    pane->SetTarget(window);
    pane->SetLayers(r.rows);
    pane->Select(1);
    EXPECT_EQ(pane->DeleteSelected(), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    EXPECT_EQ(pane->GetSelectedLayer(), r.At(0));
    // Marks the last layer so that it can be told from its replacement: had it merely been
    // renamed, the check for kNewLayerFlags below would find it locked.
    r.At(0)->flags = kLayerLocked;
    EXPECT_EQ(pane->DeleteSelected(), 1);
    ASSERT_EQ(Names(), std::vector<std::string>{"Unnamed"});
    EXPECT_EQ(r.At(0)->IsSelected(), 1);
    EXPECT_EQ(r.At(0)->GetFlags(), kNewLayerFlags);
    EXPECT_EQ(r.At(0)->GetOwner(), window);
    EXPECT_EQ(pane->selectedRow, 0);
}

TEST_F(LayerList, ADoubleClickMovesObjectsExceptOnATraceLayer)
{
    r.Add("a");
    r.Add("t", kLayerTrace);
    pane->SetTarget(window);
    pane->SetLayers(r.rows);
    // A y of 3 falls on the first row and 16 on the second. The first click asks about moving
    // objects to that layer and then sends the window one note.
    pane->MouseDown(3, 3, 0x10001);
    EXPECT_EQ(Dialogs::confirmations.size(), 1u);
    EXPECT_EQ(std::get<0>(Dialogs::confirmations[0]), r.At(0));
    EXPECT_EQ(std::get<1>(Dialogs::confirmations[0]), kLayerOpMoveObjects);
    EXPECT_EQ(window->notes, (std::vector<std::pair<int32_t, int32_t>>{{6, 1012}}));
    pane->Select(1);
    pane->MouseDown(3, 16, 0x10001);
    // Still one of each, left from the first click: the trace layer raised neither a question nor
    // a note.
    EXPECT_EQ(Dialogs::confirmations.size(), 1u);
    EXPECT_EQ(window->notes.size(), 1u);
}

TEST_F(LayerList, TheMenuShowsTheLayersFlagsAndEnablesByTraceAndDepth)
{
    struct Case {
        uint16_t flags;
        int32_t colourEnabled;
        bool enabled[9];
        bool checked[9];
    };
    // The arrays are indexed by item number, which starts at 1, so slot 0 is unused and item 4 is
    // passed over in the loop. The two flag sets are opposite in own colour, lock, hide, features
    // and render, so the checks on items 3 and 5 to 8 swap completely.
    const Case cases[] = {
        {kNewLayerFlags, 1, {0, 1, 1, 1, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {kLayerTrace | kLayerLocked | kLayerHidden, 0, {0, 0, 0, 1, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        V_Layer* layer = NewLayer("m");
        layer->flags = c.flags;
        auto* menu = NewObject<V_LayerMenu>();
        ASSERT_EQ(menu->Build(layer, c.colourEnabled), 0);
        EXPECT_STREQ(menu->Title(), "Layer");
        ASSERT_EQ(menu->ItemCount(), 8);
        for (int32_t n = 1; n <= 8; ++n) {
            if (n == 4)
                continue;
            const int32_t f = menu->ItemRecord(n)->itemFlags;
            EXPECT_EQ((f & kMenuItemEnabled) != 0, c.enabled[n]) << c.flags << " item " << n;
            EXPECT_EQ((f & kMenuItemChecked) != 0, c.checked[n]) << c.flags << " item " << n;
        }
        // The menu goes before the layer it was built from.
        menu->Delete();
        layer->Destroy();
    }
}

TEST_F(LayerList, MenuItemsChangeTheLayerAndTellTheWindow)
{
    using Notes = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        int32_t item;
        int32_t answer;
        uint16_t flags;                          // after, from the new flags
        Notes notes;
        std::vector<std::tuple<int32_t, int32_t>> confirmations;  // op, code
    };
    // Every row starts from a new layer. Lock, hide and render ask for confirmation first;
    // by-object, features, name and colour do not. Cancelling the name raises no note, but
    // cancelling the colour still raises both of its notes.
    const Case cases[] = {
        {kLayerItemByObject, 1, kNewLayerFlags & ~kLayerOwnColour, {{5, 1012}}, {}},
        {kLayerItemLock, 1, kNewLayerFlags | kLayerLocked, {{5, 1012}}, {{6, 1002}}},
        {kLayerItemHide, 1, kNewLayerFlags | kLayerHidden, {{5, 1012}}, {{6, 1002}}},
        {kLayerItemFeatures, 1, kNewLayerFlags & ~kLayerFeatures, {{5, 1012}}, {}},
        {kLayerItemRender, 1, kNewLayerFlags & ~kLayerRendered, {{6, 1014}}, {{6, 1014}}},
        {kLayerItemName, 0, kNewLayerFlags, {}, {}},
        {kLayerItemName, 1, kNewLayerFlags, {{6, 1003}}, {}},
        {kLayerItemColour, 0, kNewLayerFlags, {{6, 1003}, {5, 1012}}, {}},
    };
    for (const Case& c : cases) {
        Rows rows;
        V_Layer* layer = rows.Add("Old");
        window->notes.clear();
        Dialogs::confirmations.clear();
        Dialogs::answer = c.answer;
        Dialogs::typed = "New";
        pane->SetLayers(rows.rows);
        pane->SetTarget(window);
        Dialogs::menuItem = c.item;
        pane->ShowMenu(10, 10, 0);
        EXPECT_EQ(layer->GetFlags(), c.flags) << c.item;
        EXPECT_EQ(window->notes, c.notes) << c.item;
        std::vector<std::tuple<int32_t, int32_t>> got;
        // The layer is checked here, apart from op and code, because its address is not known when
        // the case table is built.
        for (const auto& [l, op, code] : Dialogs::confirmations) {
            EXPECT_EQ(l, layer);
            got.emplace_back(op, code);
        }
        EXPECT_EQ(got, c.confirmations) << c.item;
        if (c.item == kLayerItemName) {
            EXPECT_STREQ(layer->GetName(), c.answer != 0 ? "New" : "Old");
        }
        // Detaches the pane before rows goes out of scope and frees the layers it would otherwise
        // still point at.
        pane->SetLayers(nullptr);
    }
    // Toggling twice gives the flag back; the colour dialog's choice is kept.
    V_Layer* layer = r.Add("c");
    pane->SetLayers(r.rows);
    pane->SetTarget(window);
    Dialogs::answer = 1;
    Dialogs::menuItem = kLayerItemColour;
    pane->ShowMenu(0, 0, 0);
    EXPECT_EQ(layer->GetColour(), (RGB48{0x1100, 0x2200, 0x3300}));
    EXPECT_EQ(Dialogs::said.back(), "colour:Select layer color");
    Dialogs::menuItem = kLayerItemLock;
    pane->ShowMenu(0, 0, 0);
    pane->ShowMenu(0, 0, 0);
    EXPECT_EQ(layer->GetFlags(), kNewLayerFlags);
}

// ---- The scene's layer calls ----------------------------------------------------------------

TEST(LayerScene, TheSceneReadsFlagsColourIndexAndFindsLayerNOfItsDocument)
{
    InstallLayerSceneServices();
    InstallPlantListServices(V_PlantListServices{});
    Rows r;
    r.Add("a");
    V_Layer* b = r.Add("b", kLayerLocked | kLayerTrace);
    b->colour = RGB48{1, 2, 3};
    b->index = 5;
    auto* document = NewObject<FakeWindow>();
    auto* scene = NewObject<V_Scene>();
    scene->Attach(document);
    // The scene finds layers through the document it is attached to, so being attached is not
    // enough until that document has a list registered.
    EXPECT_EQ(DocumentLayer(scene, 1), nullptr);  // not registered yet
    RegisterDocumentLayers(document, r.rows);
    // Layers are numbered from 0. A number past the end or below 0 gives null, so callers have to
    // check.
    EXPECT_EQ(DocumentLayer(scene, 1), b);
    EXPECT_EQ(DocumentLayer(scene, 2), nullptr);
    EXPECT_EQ(DocumentLayer(scene, -1), nullptr);
    EXPECT_EQ(LayerFlags(b), kLayerLocked | kLayerTrace);
    EXPECT_EQ(LayerColour(b), (RGB48{1, 2, 3}));
    EXPECT_EQ(LayerIndex(b), 5);
    // Registering null removes the entry. It must happen before r is destroyed, or the document
    // would still lead to freed layers.
    RegisterDocumentLayers(document, nullptr);
    EXPECT_EQ(DocumentLayer(scene, 1), nullptr);
    scene->Destroy();
    document->Destroy();
    InstallDocumentServices(V_DocumentServices{});
}

}  // namespace

// ---- The row's drawing ---------------------------------------------------------------------

class LayerRowDrawing : public offscreen_test::ScreenTest {};

TEST_F(LayerRowDrawing, TheSwatchShowsColourLockHideAndRender)
{
    const RGB48 red = offscreen_test::Exact(200, 0, 0);
    const RGB48 white = kColorWhite;
    const RGB48 black = kColorBlack;
    struct Case {
        const char* what;
        uint16_t flags;
        int32_t depthCode;
        std::vector<std::tuple<int32_t, int32_t, RGB48>> pixels;  // x, y, colour
    };
    // The swatch covers x 0 to 7 and y 0 to 12, so x 8 is already background. Hidden leaves only
    // the edge in colour. Not rendered keeps a coloured rim and puts a black-framed white box from
    // x 2 to 5 inside it. Below depth 4 the red layer is drawn black throughout.
    const Case cases[] = {
        {"plain", kNewLayerFlags, 4, {{0, 0, red}, {4, 6, red}, {7, 12, red}, {8, 6, white}}},
        {"hidden: outline only", kNewLayerFlags | kLayerHidden, 4, {{0, 6, red}, {7, 6, red}, {4, 6, white}}},
        {"not rendered: white box framed in black",
         kLayerFeatures | kLayerOwnColour,
         4,
         {{0, 6, red}, {1, 6, red}, {2, 6, black}, {3, 6, white}, {4, 4, white}, {5, 6, black}, {4, 2, black}}},
        {"below depth 4: black", kNewLayerFlags, 3, {{4, 6, black}, {0, 0, black}}},
    };
    for (const Case& c : cases) {
        offscreen_test::OffscreenOwner o;
        ASSERT_EQ(o->Create(plat::Rect{0, 0, 30, 13}, 32, &white), 0);
        V_Layer* layer = NewLayer("");
        layer->flags = c.flags;
        layer->colour = red;
        layer->depthCode = c.depthCode;
        // No pane lays the row out here, so the test gives it its height, matching the 13-pixel
        // surface.
        layer->rowBottom = 13;
        ASSERT_EQ(o->BeginDraw(), 0);
        layer->DrawContents();
        o->EndDraw();
        for (const auto& [x, y, colour] : c.pixels)
            EXPECT_EQ(o->GetPixel(x, y), colour) << c.what << " at " << x << "," << y;
        layer->Destroy();
    }
}

TEST_F(LayerRowDrawing, ALockedLayersSwatchIsHalfGrey)
{
    const RGB48 red = offscreen_test::Exact(200, 0, 0);
    offscreen_test::OffscreenOwner o;
    ASSERT_EQ(o->Create(plat::Rect{0, 0, 30, 13}, 32, &kColorWhite), 0);
    V_Layer* layer = NewLayer("");
    layer->flags = kNewLayerFlags | kLayerLocked;
    layer->colour = red;
    layer->rowBottom = 13;
    ASSERT_EQ(o->BeginDraw(), 0);
    SetBackColor(kColorWhite);
    layer->DrawContents();
    o->EndDraw();
    // Counts red pixels over the whole 8 by 13 swatch. Half of 104 is 52, and the limits allow 31
    // to 73, so the test does not depend on where the grey pattern starts. A solid swatch would
    // give about 104 and a missing one 0, and both fail.
    int32_t reds = 0;
    for (int32_t y = 0; y < 13; ++y)
        for (int32_t x = 0; x < 8; ++x)
            reds += o->GetPixel(x, y) == red ? 1 : 0;
    EXPECT_GT(reds, 30);  // about half of the 104 swatch pixels
    EXPECT_LT(reds, 74);
    layer->Destroy();
}
