// The bare edit pane: what its commands, keys and hooks do with a recording subclass and a
// fake owner window, the selection word over real objects, its 7-byte record, the grid
// switch, and picture exports.
#include <gtest/gtest.h>

#include "framework/app_messages.h"

#include <string>
#include <vector>

#include "document/document_hooks.h"
#include "document/edit_pane.h"
#include "document/preferences.h"
#include "document/walk_window.h"
#include "framework/alert.h"
#include "framework/app_messages.h"
#include "framework/bitmap_port.h"
#include "framework/fourcc.h"
#include "framework/plane_geometry.h"
#include "framework/v_stream.h"
#include "plat/gdi.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/scene.h"
#include "scene/transform.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/pane_test_support.h"

namespace {

// Tests write scene coordinates as plain decimals, and this turns them into the fixed-point type
// that the scene calls take.
Fixed F(double v) { return DoubleToFixed(v); }
// Packs a four-letter command code with its first letter in the top byte, so "SEAL" becomes
// 0x5345414C. The string must hold at least four characters, since s[0] to s[3] are read without a
// length check.
int32_t Code(const char* s)
{
    // Going through uint8_t first keeps a character above 127 from sign-extending and setting bits
    // of its neighbours. The shifts are done unsigned, so a high first letter cannot overflow a
    // signed int.
    return static_cast<int32_t>(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                                uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]));
}

// Stands in for the edit window. Calls that should leave a trace are appended to one text list in
// arrival order, so a test can check order as well as content. Getters answer from public fields
// that a test sets beforehand.
class FakeOwner : public V_EditPaneOwner {
public:
    // Ignores the size and hands out the fixed rectangle in place, which is where the fixture's
    // expected 160 by 120 bounds come from. The id goes into the log, which is why tests filter
    // out "layout 4".
    void LayoutChild(plat::Rect& rect, int32_t, int32_t id) override
    {
        rect = place;
        calls.push_back("layout " + std::to_string(id));
    }
    void SyncRulersToPane() override { calls.push_back("sync"); }
    void RedrawRulers() override { calls.push_back("rulers"); }
    void StepRadioGroup(int32_t request) override { calls.push_back("step " + std::to_string(request)); }
    RGB48 GetCurrentColor() override { return colour; }
    void RaiseNotification(int32_t type, int32_t code) override
    {
        calls.push_back("raise " + std::to_string(type) + " " + std::to_string(code));
    }
    void KeyNotification(char key) override { calls.push_back(std::string("key ") + key); }
    void FindOrOpenView(V_Object3D* object, V_Surface* surface, const int32_t at[3], int32_t kind) override
    {
        // The three coordinates are ORed into one number, so the logged value is 0 exactly when
        // all of them are 0. The lighting command is expected as "view 66 none 0": kind 66, no
        // object, no surface, position zero.
        calls.push_back("view " + std::to_string(kind) + (object == nullptr ? " none" : " object") +
                        (surface == nullptr ? "" : " surface") + " " +
                        std::to_string(at[0] | at[1] | at[2]));
    }
    V_Preferences* GetOwnerPreferences() override { return preferences; }
    // Disturbs both things that the defaults command must preserve. If the pane stopped saving and
    // restoring them around this call, the colour would stay {1, 2, 3} and the flag word would
    // stay at the page number, 4.
    void RunPreferences(int32_t page) override
    {
        calls.push_back("preferences " + std::to_string(page));
        colour = RGB48{1, 2, 3};  // the dialog changed the button's colour
        if (preferences != nullptr)
            preferences->SetFlagWord(page);  // and the record's flag word
    }
    // Stores the colour as well as logging the call, so a test can tell that the right value came
    // back and not merely that a call was made.
    void SetColorBarColor(const RGB48& c) override
    {
        colour = c;
        calls.push_back("colour bar");
    }
    // The pane asks these two questions before it takes "DEFL" or "ELIT"; both default to yes so
    // that the general command test reaches the owner.
    int32_t HasPreferencesDialog() override { return preferencesDialog; }
    int32_t HasLightingEditor() override { return lightingEditor; }
    int32_t preferencesDialog = 1;
    int32_t lightingEditor = 1;
    int32_t GetCurrentTool() override { return tool; }
    V_Vector3 TrackPointer(plat::Point, int32_t) override { return V_Vector3{}; }
    void ClearInfo() override { calls.push_back("clear info"); }
    int32_t tool = kToolSelect;

    plat::Rect place{0, 0, 160, 120};
    RGB48 colour{0x1111, 0x2222, 0x3333};
    V_Preferences* preferences = nullptr;
    std::vector<std::string> calls;
};

// Records every hook the base routes to; ClipCommand answers what the test sets.
class RecordingPane : public V_EditPane {
public:
    void Group(int32_t g) override { Note("group", g); }
    void SelectAll(int32_t s) override { Note("selectall", s); }
    // Two arguments are folded into one number as kind * 10 + on, so "state 21" reads as kind 2
    // switched on and "state 10" as kind 1 switched off. The middle argument is not recorded.
    void SetSelectionState(int32_t kind, int32_t, int32_t on) override { Note("state", kind * 10 + on); }
    void ResetTransform(int32_t t) override { Note("reset", t); }
    void SetOpacity(int32_t o) override { Note("opacity", o); }
    // Logging red alone is enough to tell the test colours apart: the owner's 0x1111 shows as 4369
    // and the dialog's 0x7777 as 30583.
    void SetColor(const RGB48& c) override { Note("colour", c.red); }
    // The flag takes the last decimal digit, so 32 sides with flag 1 is logged as "sides 321" and
    // 3 sides as "sides 31".
    void SetSides(int32_t count, int32_t flag) override { Note("sides", count * 10 + flag); }
    // The answer decides what the calling command reports: with 0 the pane says the command was
    // taken, with -1 it says it was not. The call is logged either way.
    int32_t ClipCommand(int32_t code, int32_t) override
    {
        Note("clip", code);
        return clipAnswer;
    }
    int32_t AskColor(const char* title, RGB48& c) override
    {
        // The title is noted before the answer is looked at, so a cancelled dialog still shows up
        // in the list. On cancel the colour is left as it came in.
        dialogs.push_back(title);
        if (colourAnswer == 0)
            return 0;
        c.red = 0x7777;
        return 1;
    }
    int32_t AskText(const char* title, const char* prompt, char* text, int32_t) override
    {
        // Records the text as the pane filled it in, before the answer overwrites it; this is how
        // a test sees the initial value of the entry.
        dialogs.push_back(std::string(title) + "/" + prompt + "/" + text);
        // A null answer plays Cancel and leaves the text alone, which is different from an empty
        // string, an accepted but blank entry.
        if (textAnswer == nullptr)
            return 0;
        // The write is bounded by kAskTextCapacity and not by the last argument, so the buffer
        // passed in must hold at least that many characters.
        std::snprintf(text, kAskTextCapacity, "%s", textAnswer);
        return 1;
    }
    void Note(const char* what, int32_t value) { hooks.push_back(std::string(what) + " " + std::to_string(value)); }

    std::vector<std::string> hooks;
    std::vector<std::string> dialogs;
    int32_t clipAnswer = 0;
    int32_t colourAnswer = 1;
    const char* textAnswer = nullptr;
};

std::vector<int32_t> gBeeps;

// Puts one recording pane in a test window with a fake owner and a real preferences object. Tests
// that need another pane class take this pane out, destroy it and store their own in the same
// member.
class EditPaneBaseTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        gBeeps.clear();
        preferences = NewObject<V_Preferences>();
        ASSERT_EQ(preferences->Init(), 0);
        owner.preferences = preferences;
        pane = NewObject<RecordingPane>();
        pane->Init(0);
        // The owner is attached before the pane joins the window, so it is already there to answer
        // LayoutChild when the pane is laid out.
        pane->AttachWindow(&owner);
        ASSERT_EQ(window->AddPane(pane), 0);
        // Lets pending messages run first, so that layout is finished before the bounds are
        // checked. Later tests rely on these bounds for their pixel and mouse positions.
        plat::test::RunUntilIdle();
        ASSERT_EQ(pane->localBounds, (plat::Rect{0, 0, 160, 120}));
    }
    void TearDown() override
    {
        // The base fixture is torn down first because the owner still holds the preferences
        // pointer until then; the preferences go last.
        PaneTest::TearDown();
        preferences->Destroy();
    }
    FakeOwner owner;
    V_Preferences* preferences = nullptr;
    RecordingPane* pane = nullptr;
};

TEST_F(EditPaneBaseTest, CommandsReachTheirHooksAndOwner)
{
    struct Case {
        const char code[5];
        // The expected records use the number formats of RecordingPane, and a row fills either
        // this field or the next one.
        const char* hook;   // expected hook record, or "" for none
        const char* owner;  // expected owner call, or "" for none
    };
    // The expected numbers follow from the recorders above. "COLR" passes on the owner's current
    // colour, whose red 0x1111 is 4369, without asking a dialog, and "NLAY" and "DLAY" differ only
    // in the first number they raise.
    const Case cases[] = {
        {"SEAL", "selectall 1", ""}, {"DEAL", "selectall 0", ""},   {"GRUP", "group 1", ""},
        {"UGRP", "group 0", ""},     {"LOCK", "state 11", ""},      {"UNLK", "state 10", ""},
        {"HIAL", "state 21", ""},    {"SHAL", "state 20", ""},      {"UROT", "reset 73", ""},
        {"SKEW", "reset 139", ""},   {"USCL", "reset 140", ""},     {"TPAR", "opacity 0", ""},
        {"TLUC", "opacity 32768", ""}, {"OPAK", "opacity 65535", ""}, {"COLR", "colour 4369", ""},
        {"NLAY", "", "raise 3 1003"}, {"DLAY", "", "raise 4 1003"}, {"MAGN", "", "key ]"},
        {"MINI", "", "key \\"},       {"ELIT", "", "view 66 none 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        pane->hooks.clear();
        owner.calls.clear();
        EXPECT_EQ(pane->DoCommand(Code(c.code), 0), 1);
        // Builds a vector of one copy of the expected text, or of no copies when the text is
        // empty. Comparing whole vectors also catches a hook that runs twice or an extra one that
        // should not run.
        EXPECT_EQ(pane->hooks, std::vector<std::string>(*c.hook != 0 ? 1 : 0, c.hook));
        std::vector<std::string> calls;
        // Layout and ruler updates can arrive alongside a command and are not what is being
        // tested, so they are dropped before the comparison.
        for (const std::string& s : owner.calls)
            if (s != "sync" && s != "rulers" && s != "layout 4")
                calls.push_back(s);
        EXPECT_EQ(calls, std::vector<std::string>(*c.owner != 0 ? 1 : 0, c.owner));
    }
    // Codes it does not know are left for others.
    EXPECT_EQ(pane->DoCommand(Code("ABCD"), 0), 0);
}

// Until the preferences dialog and the lighting editor are there, their codes are not
// taken (the frame then knows nothing happened) and reach nothing.
TEST_F(EditPaneBaseTest, DefaultsAndLightingWaitForTheirDialogs)
{
    struct Case {
        const char code[5];
        int32_t preferencesDialog, lightingEditor;
        int32_t answer;
        std::vector<std::string> calls;
    };
    // The two answers are set to opposite values in each row, which shows that each code depends
    // on its own question: "DEFL" is taken without a lighting editor, and "ELIT" without a
    // preferences dialog.
    const Case cases[] = {
        {"DEFL", 0, 1, 0, {}},
        {"DEFL", 1, 0, 1, {"preferences 4", "colour bar"}},
        {"ELIT", 1, 0, 0, {}},
        {"ELIT", 0, 1, 1, {"view 66 none 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.preferencesDialog << c.lightingEditor);
        owner.preferencesDialog = c.preferencesDialog;
        owner.lightingEditor = c.lightingEditor;
        owner.calls.clear();
        EXPECT_EQ(pane->DoCommand(Code(c.code), 0), c.answer);
        std::vector<std::string> calls;
        for (const std::string& s : owner.calls)
            if (s != "sync" && s != "rulers" && s != "layout 4")
                calls.push_back(s);
        EXPECT_EQ(calls, c.calls);
    }
    // A window that says nothing of them (the edit window's own answer while neither is
    // installed) has neither.
    struct Bare : V_EditPaneOwner {
        // Overrides what the owner interface needs but leaves out HasPreferencesDialog and
        // HasLightingEditor, so the interface's own default answers are the ones under test.
        void LayoutChild(plat::Rect&, int32_t, int32_t) override {}
        void SyncRulersToPane() override {}
        void RedrawRulers() override {}
        void StepRadioGroup(int32_t) override {}
        RGB48 GetCurrentColor() override { return RGB48{}; }
        void RaiseNotification(int32_t, int32_t) override {}
        void KeyNotification(char) override {}
        void FindOrOpenView(V_Object3D*, V_Surface*, const int32_t*, int32_t) override { ++reached; }
        V_Preferences* GetOwnerPreferences() override { return nullptr; }
        void RunPreferences(int32_t) override { ++reached; }
        void SetColorBarColor(const RGB48&) override {}
        int32_t GetCurrentTool() override { return kToolSelect; }
        V_Vector3 TrackPointer(plat::Point, int32_t) override { return V_Vector3{}; }
        void ClearInfo() override {}
        // Counts arrivals at the two calls that "DEFL" and "ELIT" would lead to. Zero at the end
        // shows that the refusal came before the owner was asked to open something.
        int32_t reached = 0;
    } bare;
    pane->AttachWindow(&bare);
    EXPECT_EQ(pane->DoCommand(Code("DEFL"), 0), 0);
    EXPECT_EQ(pane->DoCommand(Code("ELIT"), 0), 0);
    EXPECT_EQ(bare.reached, 0);
    // The bare owner lives on this function's stack, so the pane is pointed back at the fixture's
    // owner before it goes out of scope; teardown would otherwise find a dangling pointer.
    pane->AttachWindow(&owner);
}

TEST_F(EditPaneBaseTest, EveryCommandIsRefusedWhileDragging)
{
    // Sets the state directly instead of playing a press and a move, so nothing but the state
    // itself can be the reason for the refusals.
    pane->dragState = kDragMoving;
    // The list mixes commands that go to hooks, to dialogs and to the owner, so the drag check has
    // to come before the command is sorted into one of these.
    for (const char* code : {"UNDO", "SEAL", "CLRP", "SIDS", "NLAY", "MAGN", "CTRW", "PRNT", "DEFL"}) {
        EXPECT_EQ(pane->DoCommand(Code(code), 0), 0) << code;
    }
    EXPECT_TRUE(pane->hooks.empty());
    EXPECT_TRUE(pane->dialogs.empty());
    for (const std::string& s : owner.calls)
        EXPECT_TRUE(s == "sync" || s == "rulers" || s == "layout 4") << s;
}

TEST_F(EditPaneBaseTest, RefusedClipboardCommandAnswersZero)
{
    // A bare pane's ClipCommand answers 0: taken without complaint.
    pane->clipAnswer = 0;
    EXPECT_EQ(pane->DoCommand(Code("CUTT"), 0), 1);
    pane->clipAnswer = -1;
    EXPECT_EQ(pane->DoCommand(Code("PAST"), 0), 0);
    // Both commands got as far as ClipCommand, so the 0 answered for "PAST" comes from the hook's
    // -1 and not from the code being unknown.
    EXPECT_EQ(pane->hooks.size(), 2u);
}

TEST_F(EditPaneBaseTest, SidesDialogLimitsTheCount)
{
    struct Case {
        const char* typed;  // null: Cancel
        // The count in the preferences before the command: it fills the entry, and it is the
        // fallback when the typed text is not a number.
        int32_t stored;
        int32_t modifiers;
        const char* applied;  // "" when nothing is applied
        bool asked;
    };
    // Counts are held between 3 and 32: "2" gives 3 and "40" gives 32. "abc" falls back to the
    // stored count, which is limited too, so a stored 2 still applies 3. With Ctrl the stored 7 is
    // applied at once and the prepared "9" is never asked for.
    const Case cases[] = {
        {"2", 6, 0, "sides 31", true},     {"40", 6, 0, "sides 321", true},
        {"abc", 6, 0, "sides 61", true},   {"abc", 2, 0, "sides 31", true},
        {nullptr, 6, 0, "", true},         {"9", 7, kMouseCtrl, "sides 71", false},
        {"12", 6, 0, "sides 121", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "cancel");
        pane->hooks.clear();
        pane->dialogs.clear();
        pane->textAnswer = c.typed;
        preferences->Defaults()->sides = static_cast<int16_t>(c.stored);
        // The command counts as taken even when the dialog is cancelled; the cancel shows in the
        // empty hook list instead.
        EXPECT_EQ(pane->DoCommand(Code("SIDS"), c.modifiers), 1);
        EXPECT_EQ(pane->hooks, std::vector<std::string>(*c.applied != 0 ? 1 : 0, c.applied));
        // The entry starts with the stored count as it is, even a 2 that lies below the limit;
        // limiting happens to the result and not to what the user is shown.
        if (c.asked)
            EXPECT_EQ(pane->dialogs, std::vector<std::string>{"Sides/Set Number of Sides/" + std::to_string(c.stored)});
        else
            EXPECT_TRUE(pane->dialogs.empty());
        // The entry is never stored back.
        EXPECT_EQ(preferences->Defaults()->sides, c.stored);
    }
}

TEST_F(EditPaneBaseTest, ColourDialogAndDefaultsKeepTheCurrentColour)
{
    pane->colourAnswer = 0;
    EXPECT_EQ(pane->DoCommand(Code("CLRP"), 0), 1);
    EXPECT_EQ(pane->dialogs, std::vector<std::string>{"Select Object Color"});
    EXPECT_TRUE(pane->hooks.empty());
    // The accepted dialog changes red to 0x7777, and the hook must receive that changed colour,
    // logged as 30583.
    pane->colourAnswer = 1;
    EXPECT_EQ(pane->DoCommand(Code("CLRP"), 0), 1);
    EXPECT_EQ(pane->hooks, std::vector<std::string>{"colour 30583"});

    // The list still holds calls from setup, and the comparison below is exact and unfiltered, so
    // it has to start empty.
    owner.calls.clear();
    preferences->SetFlagWord(0x1234);
    EXPECT_EQ(pane->DoCommand(Code("DEFL"), 0), 1);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"preferences 4", "colour bar"}));
    // RunPreferences set the colour to {1, 2, 3}, so finding the first colour here means the pane
    // saved it beforehand and gave it back through SetColorBarColor.
    EXPECT_EQ(owner.colour, (RGB48{0x1111, 0x2222, 0x3333}));
    EXPECT_EQ(preferences->FlagWord(), 0x1234) << "the flag word the dialog changed is put back";
}

TEST_F(EditPaneBaseTest, KeysStepToolsDeleteAndSwallowArrows)
{
    struct Case {
        int32_t key, flags, clip;
        int32_t answer;
        std::string hook;
        const char* owner;
    };
    // The recorder writes the code as a decimal number, so the expected text is built the same way
    // instead of being spelled out.
    const std::string clear = "clip " + std::to_string(Code("CLER"));
    // Arrow keys 37 and 40 are taken but reach nothing, while 65 is left for others. A held mouse
    // button refuses even keys that normally act. 0x100 | 46 behaves like plain 46, so the bit
    // above the low byte does not affect which key is meant. A refused clear makes the key itself
    // answer 0.
    const Case cases[] = {
        {32, 0, 0, 1, "", "step 2"},   {202, 0, 0, 1, "", "step 2"}, {37, 0, 0, 1, "", ""},
        {40, 0, 0, 1, "", ""},         {46, 0, 0, 1, clear, ""},
        {46, 0, -1, 0, clear, ""}, {46, kMouseHeld, 0, 0, "", ""},
        {32, kMouseHeld, 0, 0, "", ""}, {65, 0, 0, 0, "", ""},  {0x100 | 46, 0, 0, 1, clear, ""},
        // Delete and Backspace as the frame's accelerator lookup passes them on.
        {AcceleratorKeyCode(46), 0, 0, 1, clear, ""}, {AcceleratorKeyCode(8), 0, -1, 0, clear, ""},
        {AcceleratorKeyCode(46), kMouseHeld, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pane->hooks.clear();
        owner.calls.clear();
        pane->clipAnswer = c.clip;
        EXPECT_EQ(pane->KeyDown(c.key, c.flags), c.answer);
        EXPECT_EQ(pane->hooks, std::vector<std::string>(c.hook.empty() ? 0 : 1, c.hook));
        EXPECT_EQ(owner.calls, std::vector<std::string>(*c.owner != 0 ? 1 : 0, c.owner));
    }
}

TEST_F(EditPaneBaseTest, RecordIsSevenBytesAndReadsBack)
{
    // The two flags together make the value 5 that is expected as the first byte of the record.
    pane->SetDisplayFlags(kShowGridLines | kShowMainHandleLines);
    pane->SetLineColor(RGB48{0x1234, 0x5678, 0x9ABC});
    V_Stream out(kStreamWriting);
    ASSERT_EQ(pane->Serialize(out), 0);
    int32_t length = 0;
    (void)out.GetLength(&length);
    // The comparison below takes an iterator seven bytes in, which would run past the end of a
    // shorter buffer, so the test must stop here if the record is too short.
    ASSERT_GE(length, 7);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    (void)out.SetMode(kStreamReading);
    (void)out.SetPosition(0);
    ASSERT_EQ(out.ReadWrite(bytes.data(), length), 0);
    // One byte of flags and three 16-bit colour parts, high byte first, make 1 + 3 * 2 = 7 bytes.
    // The order is spelled out byte by byte because reading back alone would not notice a change
    // of format.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
              (std::vector<uint8_t>{5, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
    // The rest is the root protocol: what a bare pane writes.
    V_Stream root(kStreamWriting);
    // The qualified name bypasses the edit pane's own Serialize and writes just the part below it,
    // whose length is then subtracted from the full record without fixing its contents here.
    ASSERT_EQ(pane->V_PlanViewPane::Serialize(root), 0);
    int32_t rootLength = 0;
    (void)root.GetLength(&rootLength);
    EXPECT_EQ(length, 7 + rootLength);

    RecordingPane* other = NewObject<RecordingPane>();
    other->Init(0);
    (void)out.SetPosition(0);
    // The same Serialize call reads when the stream is in reading mode. The stream was rewound
    // first, since the bulk read above had left it at its end.
    ASSERT_EQ(other->Serialize(out), 0);
    EXPECT_EQ(other->displayFlags, kShowGridLines | kShowMainHandleLines);
    EXPECT_EQ(other->lineColor, (RGB48{0x1234, 0x5678, 0x9ABC}));
    // A record cut inside the colour reports the stream's error and keeps the colour.
    V_Stream cut(kStreamWriting);
    // One flag byte and three of the six colour bytes: red is complete and green is cut in half.
    // The old colour must survive whole, so a reader may not store the parts one at a time as they
    // arrive.
    const uint8_t four[4] = {1, 0, 0, 0};
    ASSERT_EQ(cut.ReadWrite(const_cast<uint8_t*>(four), 4), 0);
    (void)cut.SetMode(kStreamReading);
    (void)cut.SetPosition(0);
    EXPECT_NE(other->Serialize(cut), 0);
    EXPECT_EQ(other->lineColor, (RGB48{0x1234, 0x5678, 0x9ABC}));
    // This second pane was never added to the window, so the test has to destroy it itself.
    other->Destroy();
}

TEST_F(EditPaneBaseTest, SelectionWord)
{
    InstallPlantListServices(V_PlantListServices{});
    V_Scene* scene = NewObject<V_Scene>();
    scene->Attach(nullptr);
    // Builds a shape from a 2 by 2 square, then sets the kind, outline style and colour word
    // directly. Those are the properties that vary between the objects, so differences in the word
    // can be traced to them.
    auto make = [&](uint8_t kind, uint16_t outline, uint16_t colour) {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        const V_Point2 square[] = {{F(-1), F(-1)}, {F(-1), F(1)}, {F(1), F(1)}, {F(1), F(-1)}};
        o->MakeShape(3, kind, square, 4, F(1), F(-1));
        o->shapeKind = kind;
        o->SetOutlineStyle(outline);
        o->colorWord = colour;
        scene->root->AddChild(o);
        return o;
    };
    V_Object3D* round = make(kShapePrism, kOutlineCircular, kColorWordNone);
    V_Object3D* dome = make(kShapeEllipsoid, kOutlineFree, 0x2000);
    V_Object3D* cone = make(kShapeCone, kOutlineFree, 5);
    // The cone alone gets an angle and an uneven scale, and bits 0x100 and 0x200 appear in its row
    // and in no other.
    cone->localTransform->SetAngles(V_Vector3{0, F(0.5), 0});
    cone->localTransform->SetScale(V_Vector3{F(2), F(1), F(1)});
    V_Object3D* group = scene->CreateRoot();
    group->Init(scene);
    group->MakeGroup();
    scene->root->AddChild(group);

    auto* selection = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(selection->InitItems(0, 4), 0);
    // The pane is lent the array and the test keeps ownership. An array with no items counts as no
    // selection and gives a word of 0.
    pane->selection = selection;
    EXPECT_EQ(pane->GetSelectionFlags(), 0);
    EXPECT_EQ(pane->HasSelection(), 0);

    struct Case {
        std::vector<V_Object3D*> objects;
        int32_t word;
    };
    // Words of several objects are ORed together. The round prism gives 0x9011 and the group
    // 0x10040; the last row expects both plus 0x20000, which is 0x39051. That extra bit appears in
    // no row with a single object.
    const Case cases[] = {
        {{round}, 0x8000 | 0x1000 | 0x10 | 0x1},
        {{dome}, 0x4 | 0x4000 | 0x2000 | 0x20},
        {{cone}, 0x2 | 0x1000 | 0x40 | 0x100 | 0x200},
        {{group}, 0x10000 | 0x40},
        {{round, group}, 0x8000 | 0x1000 | 0x10 | 0x1 | 0x10000 | 0x40 | 0x20000},
    };
    for (const Case& c : cases) {
        (void)selection->SetCount(0);
        for (V_Object3D* o : c.objects)
            ASSERT_GE(selection->AppendItem(o), 0);
        EXPECT_EQ(pane->GetSelectionFlags(), c.word) << std::hex << c.word;
        EXPECT_EQ(pane->HasSelection(), 1);
    }
    // The pane must let go of the array before it is destroyed, or it would be left with a
    // dangling pointer during teardown.
    pane->selection = nullptr;
    selection->Destroy();
    scene->Destroy();
}

TEST_F(EditPaneBaseTest, ExportsOnlyBmpWithoutAJpegWriter)
{
    V_PrefTransfer* options = preferences->Transfer();
    // With preset 0 the custom rectangle decides the size, which is where the 40 and 30 read from
    // the bitmap header below come from.
    options->sizePreset = 0;
    options->customRect = plat::Rect{0, 0, 40, 30};
    options->depth = 24;
    options->colourFlag = 1;
    // Formats without a writer succeed with nothing written; JPEG without its writer and
    // formats that are no picture fail.
    struct Case {
        int32_t format;
        int32_t result;
    } const cases[] = {{kExportTarga, 0}, {kExportTiff, 0}, {kExportStill15, 0},
                       {kExportJpeg, -1}, {4, -1}, {99, -1}};
    for (const Case& c : cases) {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(pane->ExportPicture(&out, c.format), c.result) << c.format;
        int32_t length = -1;
        (void)out.GetLength(&length);
        // Checked for failures and successes alike: a refused format must not leave part of a file
        // in the stream.
        EXPECT_EQ(length, 0) << c.format;
    }
    // A picture export draws into a picture port and writes its header.
    {
        V_Stream out(kStreamWriting);
        EXPECT_EQ(pane->ExportPicture(&out, kExportPict), 0);
        int32_t length = -1;
        (void)out.GetLength(&length);
        // The length is exactly the header's, so the bare pane records no drawing after it.
        EXPECT_EQ(length, kPictHeaderBytes);
    }
    V_Stream bmp(kStreamWriting);
    ASSERT_EQ(pane->ExportPicture(&bmp, kExportBmp), 0);
    int32_t length = 0;
    (void)bmp.GetLength(&length);
    // A BMP starts with a 14-byte file header and a 40-byte info header. Having 54 bytes also
    // makes the fixed offsets read below valid.
    ASSERT_GE(length, 54);
    std::vector<uint8_t> b(static_cast<size_t>(length));
    (void)bmp.SetMode(kStreamReading);
    (void)bmp.SetPosition(0);
    ASSERT_EQ(bmp.ReadWrite(b.data(), length), 0);
    EXPECT_EQ(b[0], 'B');
    // Width is stored at offset 18 and height at offset 22, low byte first. The shift binds
    // tighter than the OR, and two of the four bytes are enough for sizes this small.
    EXPECT_EQ(b[18] | b[19] << 8, 40);
    EXPECT_EQ(b[22] | b[23] << 8, 30);
    // An empty rectangle writes nothing.
    options->customRect = plat::Rect{0, 0, 0, 30};
    V_Stream none(kStreamWriting);
    EXPECT_EQ(pane->ExportPicture(&none, kExportBmp), -1);
}

TEST_F(EditPaneBaseTest, GridAtMajorTicksOnlyWhenShown)
{
    auto* h = NewObject<V_RulerMarkArray>();
    auto* v = NewObject<V_RulerMarkArray>();
    ASSERT_EQ(h->InitItems(0, 16), 0);
    ASSERT_EQ(v->InitItems(0, 16), 0);
    // The major tick at 30 and the minor one at 50 are on the horizontal ruler, the major one at
    // 40 on the vertical ruler. The positions are far enough apart for a probe to hit one line
    // without touching another.
    ASSERT_GE(h->AppendItem(V_RulerTick{kTickMajor, 30, 0, 0}), 0);
    ASSERT_GE(h->AppendItem(V_RulerTick{kTickMinor, 50, 0, 0}), 0);
    ASSERT_GE(v->AppendItem(V_RulerTick{kTickMajor, 40, 0, 0}), 0);
    pane->SetTicks(h, v);
    pane->SetLineColor(RGB48{0xFFFF, 0, 0});
    auto pixel = [&](int32_t x, int32_t y) {
        plat::HDC dc = plat::GetDC(pane->GetHwnd());
        // The mask keeps the three colour bytes, so the comparison does not depend on the top
        // byte.
        const uint32_t c = plat::GetPixel(dc, x, y) & 0xFFFFFF;
        plat::ReleaseDC(pane->GetHwnd(), dc);
        return c;
    };
    const uint32_t red = 0x0000FF;  // COLORREF order
    const uint32_t white = 0xFFFFFF;
    struct Case {
        uint8_t flags;
        uint32_t atMajorX, atMinorX, atMajorY, elsewhere;
    };
    // The third row sets a different display flag to show that it does not bring the grid up.
    // Since it and the second row follow a drawn grid, they also show that a redraw removes the
    // old lines.
    const Case cases[] = {
        {kShowGridLines, red, white, red, white},
        {0, white, white, white, white},
        {kShowMarkerLines, white, white, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        pane->SetDisplayFlags(c.flags);
        pane->Draw(kPlanUpdateRedraw);
        // The first and second probes sit at y 10 and the third at x 10, away from the crossing
        // lines, so each colour can come from one tick.
        EXPECT_EQ(pixel(30, 10), c.atMajorX);
        EXPECT_EQ(pixel(50, 10), c.atMinorX);
        EXPECT_EQ(pixel(10, 40), c.atMajorY);
        EXPECT_EQ(pixel(70, 70), c.elsewhere);
    }
    // The pane keeps using the arrays it was given, so they are detached before being destroyed.
    pane->SetTicks(nullptr, nullptr);
    h->Destroy();
    v->Destroy();
}

// Draws its outline as a box around the last drawn point, sized by the scale shown.
class OutlinePane : public RecordingPane {
public:
    int32_t DrawDragOutline(int32_t) override
    {
        const plat::Point p = tracking[kLastDrawnPoint];
        // With a scale of 1.0 (0x10000) and no angle the half size is 6 + 1 = 7; scale 2.0 makes
        // it 8. Because the size follows the values shown, feedback removed with other values than
        // it was drawn with would not match and would leave pixels behind.
        const int32_t r = 6 + (scaleShown[0] >> 16) + (angleShown >> 20);
        FrameRectFromCorners(p.x - r, p.y - r, p.x + r, p.y + r);
        return 1;
    }
    void CommitDrag(int32_t) override { ++commits; }
    int32_t commits = 0;
};

TEST_F(EditPaneBaseTest, EveryDragLeavesThePixelsAsTheyWere)
{
    OutlinePane* drag = NewObject<OutlinePane>();
    drag->Init(0);
    drag->AttachWindow(&owner);
    // The fixture's pane leaves the window before it is destroyed, and the replacement goes into
    // the same member so that nothing keeps the old pointer.
    ASSERT_EQ(window->RemovePane(pane), 0);
    pane->Destroy();
    pane = drag;
    ASSERT_EQ(window->AddPane(drag), 0);
    plat::test::RunUntilIdle();
    drag->Draw(kPlanUpdateRedraw);
    const plat::Rect all{0, 0, 160, 120};
    auto grab = [&] { return dialog_testing::Grab(drag->GetHwnd(), all).rgb; };
    const std::vector<uint8_t> before = grab();

    // Never dereferenced by the base: it only copies and counts the selection.
    alignas(16) static char standIn[16];
    auto* selection = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(selection->InitItems(0, 4), 0);
    ASSERT_GE(selection->AppendItem(reinterpret_cast<V_Object3D*>(standIn)), 0);

    struct Case {
        const char* name;
        int32_t tool;
        // Goes into dragAlways. With the select tool, 1 makes a press drag the selection and 0
        // makes it stretch a rubber band.
        int16_t always;
        bool selected;
        int32_t modifiers;
    };
    const Case cases[] = {
        {"rubber band", kToolSelect, 0, false, 0},
        {"rubber band, Shift", kToolSelect, 0, false, kMouseShift},
        {"selection outline", kToolSelect, 1, false, 0},
        {"selection outline, Ctrl on the way", kToolSelect, 1, false, kMouseCtrl},
        {"rotate", kToolRotate, 0, true, 0},
        {"scale", kToolScale, 0, true, kMouseShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.tool = c.tool;
        drag->dragAlways = c.always;
        drag->selection = c.selected ? selection : nullptr;
        const int32_t held = kMouseHeld | c.modifiers;
        drag->MouseDown(40, 40, held);
        bool shown = false;
        // Two of the points come twice in a row, so moves that go nowhere are covered too: the
        // feedback has to survive them without being left behind or lost.
        const plat::Point path[] = {{45, 42}, {70, 60}, {70, 60}, {95, 80}, {95, 80}, {100, 70}, {120, 90}};
        for (size_t i = 0; i < std::size(path); ++i) {
            // Ctrl pressed half way changes the outline without moving.
            const int32_t mods = (c.modifiers == kMouseCtrl && i >= 3) ? held : (held & ~kMouseCtrl);
            drag->MouseTrack(path[i].x, path[i].y, mods, 1);
            // Remembers whether the feedback was visible at least once. Without this, a pane that
            // drew nothing at all would pass the check for traces.
            shown = shown || grab() != before;
        }
        // Out of the pane with the button held: the pane scrolls around the feedback.
        drag->MouseTrack(170, 60, held, 1);
        drag->MouseTrack(120, 90, held, 1);
        EXPECT_TRUE(shown) << "the feedback showed during the drag";
        drag->MouseUp(120, 90, c.modifiers);
        EXPECT_EQ(drag->dragState, kDragIdle);
        // Scrolling redrew the pane: compare against the pane drawn where it is now.
        const std::vector<uint8_t> after = grab();
        drag->Draw(kPlanUpdateRedraw);
        EXPECT_TRUE(after == grab()) << "no trace of the feedback";
        // The move out of the pane may have scrolled it. The next case compares against pixels
        // grabbed at the starting position, so a pane left scrolled would look as if it showed
        // feedback when it did not.
        drag->SetScrollPosition(V_Point2{});
        drag->UpdateOriginAndLimits(V_Point2{});
        drag->Draw(kPlanUpdateRedraw);
    }
    drag->selection = nullptr;
    selection->Destroy();
}

class PressPane : public RecordingPane {
public:
    // Runs the base hook for its effects but drops its result, so the test alone decides whether a
    // press is accepted: 0 lets it go on, and another value such as 128 refuses it.
    int32_t PressHook(int32_t x, int32_t y, int32_t m) override
    {
        (void)V_EditPane::PressHook(x, y, m);
        return answer;
    }
    // Replaces the real selection with a record of the rectangle, so a rubber band can be checked
    // without objects in a scene.
    void SelectRect(const plat::Rect& r, int32_t) override { rects.push_back(r); }
    int32_t answer = 0;
    std::vector<plat::Rect> rects;
};

TEST_F(EditPaneBaseTest, PressesLocksAndTheRotateThreshold)
{
    PressPane* p = NewObject<PressPane>();
    p->Init(0);
    p->AttachWindow(&owner);
    ASSERT_EQ(window->RemovePane(pane), 0);
    pane->Destroy();
    pane = p;
    ASSERT_EQ(window->AddPane(p), 0);
    plat::test::RunUntilIdle();

    // A refused press leaves the pane idle: no rubber band, no selection.
    p->answer = 128;
    p->MouseDown(20, 20, kMouseHeld);
    EXPECT_EQ(p->dragState, kDragIdle);
    // The move and release that follow a refused press must not start a drag on their own, which
    // is why they are played before the list is checked.
    p->MouseTrack(60, 60, kMouseHeld, 1);
    p->MouseUp(60, 60, 0);
    EXPECT_TRUE(p->rects.empty());

    // Shift locks a selection drag: chosen on the first move and kept for the drag.
    struct Case {
        plat::Point first, later, laterAt;
    };
    // Relative to the press at (20, 20), the first move (30, 3) locks to horizontal, (20, 18) to
    // the diagonal and (3, 30) to vertical. Under the diagonal lock the later move (60, 10) uses
    // the smaller distance on both axes and lands at (30, 30).
    const Case cases[] = {
        {{50, 23}, {70, 60}, {70, 20}},
        {{40, 38}, {80, 30}, {30, 30}},
        {{23, 50}, {60, 70}, {20, 70}},
    };
    p->answer = 0;
    p->dragAlways = 1;
    for (const Case& c : cases) {
        p->MouseDown(20, 20, kMouseHeld | kMouseShift);
        p->MouseTrack(c.first.x, c.first.y, kMouseHeld | kMouseShift, 1);
        EXPECT_EQ(p->dragState, kDragMoving);
        p->MouseTrack(c.later.x, c.later.y, kMouseHeld | kMouseShift, 1);
        // The stored point is the one after the lock has been applied, not the raw mouse position,
        // so whatever reads it needs no lock handling of its own.
        EXPECT_EQ(p->tracking[V_EditPane::kCurrentPoint], c.laterAt);
        p->MouseUp(c.later.x, c.later.y, kMouseShift);
        EXPECT_EQ(p->dragState, kDragIdle);
    }
    // A rubber band selects the rectangle spanned by press and release.
    p->dragAlways = 0;
    p->MouseDown(60, 50, kMouseHeld);
    p->MouseTrack(30, 80, kMouseHeld, 1);
    EXPECT_EQ(p->dragState, kDragRubberBand);
    p->MouseUp(30, 80, 0);
    ASSERT_EQ(p->rects.size(), 1u);
    // The release lies to the left of the press, so the corners have to be put in order: x runs
    // from 30 to 60 although the mouse went from 60 to 30.
    EXPECT_EQ(p->rects[0], (plat::Rect{30, 50, 60, 80}));

    // The rotate tool turns a press into a drag only beyond 20 pixels on an axis.
    alignas(16) static char standIn[16];
    auto* selection = NewObject<V_TypedArray<V_Object3D*>>();
    ASSERT_EQ(selection->InitItems(0, 4), 0);
    ASSERT_GE(selection->AppendItem(reinterpret_cast<V_Object3D*>(standIn)), 0);
    p->selection = selection;
    owner.tool = kToolRotate;
    p->MouseDown(50, 50, kMouseHeld);
    EXPECT_EQ(p->dragState, kDragPressed);
    // Exactly 20 on both axes is still a press, so the limit is exclusive and the axes are not
    // combined into one distance. The next move reaches 21 from the press in x but just 1 from
    // this point, which shows that distance is measured from the press.
    p->MouseTrack(70, 70, kMouseHeld, 1);
    EXPECT_EQ(p->dragState, kDragPressed);
    p->MouseTrack(71, 50, kMouseHeld, 1);
    EXPECT_EQ(p->dragState, kDragMoving);
    p->MouseUp(71, 50, 0);
    EXPECT_EQ(p->dragState, kDragIdle);
    // No selection: the rotate press does nothing.
    p->selection = nullptr;
    p->MouseDown(50, 50, kMouseHeld);
    EXPECT_EQ(p->dragState, kDragIdle);
    p->MouseUp(50, 50, 0);
    selection->Destroy();
}

}  // namespace

// A pane that routes two tools of its own: 57 as the select tool (rubber band too), 74 as
// the surface tool's release; it counts the presses that reach it.
class RoutedPane : public PressPane {
public:
    // Tools without a route of their own must fall through to the base, otherwise the select tool
    // would stop working in this pane.
    int32_t ToolRoute(int32_t t) const override
    {
        if (t == 57)
            return kRoutePress | kRouteTrack | kRouteRubberBand;
        if (t == 74)
            return kRouteSurfaceRelease;
        return V_EditPane::ToolRoute(t);
    }
    int32_t PressHook(int32_t x, int32_t y, int32_t m) override
    {
        // Counted before forwarding, so the press is noted whatever the answer is. PressPane
        // answers 0 by default, which lets the routed tools go on to a drag.
        ++presses;
        return PressPane::PressHook(x, y, m);
    }
    int32_t presses = 0;
};

TEST_F(EditPaneBaseTest, ToolsTakeTheRoutesTheirPaneGivesThem)
{
    RoutedPane* p = NewObject<RoutedPane>();
    p->Init(0);
    p->AttachWindow(&owner);
    ASSERT_EQ(window->RemovePane(pane), 0);
    pane->Destroy();
    pane = p;
    ASSERT_EQ(window->AddPane(p), 0);
    plat::test::RunUntilIdle();

    struct Case {
        int32_t tool;
        int32_t presses;   // a press, a move and a release
        size_t rects;      // rubber bands selected
    };
    // Tool 74 gets one press and no rubber band because its route leaves out the press at the
    // button going down. For 63 and 35 the same three mouse events leave no count, no rectangle
    // and an idle pane.
    const Case cases[] = {
        {kToolSelect, 1, 1},
        {57, 1, 1},   // routed by the pane like the select tool
        {74, 1, 0},   // pressed at the release only
        {63, 0, 0},   // unrouted: the pane's mouse handlers leave it alone
        {35, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        owner.tool = c.tool;
        p->presses = 0;
        p->rects.clear();
        p->MouseDown(60, 50, kMouseHeld);
        p->MouseTrack(30, 80, kMouseHeld, 1);
        p->MouseUp(30, 80, 0);
        EXPECT_EQ(p->presses, c.presses);
        EXPECT_EQ(p->rects.size(), c.rects);
        EXPECT_EQ(p->dragState, kDragIdle);
    }
}
