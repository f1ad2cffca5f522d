// The export options dialog on a new design, answered with real clicks and keys: every
// format's panel and its controls, the size fields and presets, frames and rate with their
// clamps and duration, '+' applying at once, the colour radios, the view and depth lists,
// the compressor list against the frame size, OK and Cancel, and formats without a panel.
#include "files/export_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "document/preferences.h"
#include "editors/design_document.h"
#include "files/doc_commands.h"
#include "files/export_popups.h"
#include "framework/display.h"
#include "framework/framework_hooks.h"
#include "framework/item_list.h"
#include "framework/v_window.h"
#include "plat/gdi.h"
#include "plat/msgbox.h"
#include "plat/video_compressors.h"
#include "plat/window.h"
#include "raster/polygon_pipeline.h"
#include "scene/scene_services.h"
#include "tests/document/document_frames.h"
#include "tests/files/design_documents.h"
#include "tests/files/export_steps.h"
#include "tests/framework/dialog_test_support.h"
#include "views/scene_observer.h"

namespace {

using namespace export_steps;

// Holds the texts of both the document alerts and the message boxes in order of arrival, so a test
// can count messages without caring which way they came. It outlives a test, so InstallHooks
// empties it, and a table that compares messages empties it again for each row.
std::vector<std::string> g_messages;

// Looks at the width alone; height and depth play no part. 64 and 640 divide by 8 and are taken;
// 60 and 100 leave 4 and are refused, which is why the compressor tests use those widths.
intptr_t WidthsOf8(const plat::BITMAPINFOHEADER& in)
{
    return in.biWidth % 8 == 0 ? plat::ICERR_OK : plat::ICERR_BADFORMAT;
}

// A compressor that takes only widths divisible by 8.
plat::VideoCompressor Eights()
{
    plat::VideoCompressor c;
    c.fccHandler = plat::MakeFourCC('E', 'I', 'G', 'H');
    c.flags = plat::VIDCF_QUALITY;
    c.name = u"eights";
    c.description = u"Eights";
    c.query = WidthsOf8;
    // The compressor tests look for this number in the stored quality. It differs from the 1234
    // they put there beforehand, so finding 6000 proves that choosing the compressor brought in
    // its default.
    c.defaultQuality = 6000;
    return c;
}

// Fixture for tests that open the real options dialog on a new design. SetUp puts known values in
// the design's transfer record, a test changes some of them, Run shows the dialog and plays the
// answer, and the test then reads the same record to see what was stored. RemoveHooks puts the
// global hooks back to null and reports answers that were not used.
class ExportOptionsTest : public document_frames::DocumentFramesTest {
protected:
    ExportOptionsTest() : DocumentFramesTest("yd_export_opts_") {}

    void InstallHooks() override
    {
        g_messages.clear();
        gInitPolygonPipelineHook = &InitPolygonPipeline;
        gExitPolygonPipelineHook = &ExitPolygonPipeline;
        // A plain function pointer is enough here because the lambda captures nothing; it reaches
        // the list as a global. The message box observer below adds to the same list.
        gDocumentAlertHook = [](const char* m) { g_messages.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_messages.emplace_back(text);
            return 1;
        });
    }
    void Started() override
    {
        // A fatal failure inside Start returns from Start alone. The macro turns it into a return
        // from here as well, so the driver is not started on a half prepared application.
        ASSERT_NO_FATAL_FAILURE(design_documents::Start());
        ASSERT_TRUE(StartDriver());
    }
    void RemoveHooks() override
    {
        // Run queues one step for each dialog it expects. A step still waiting here means that the
        // dialog did not come up. The check is not fatal, so the rest of the cleanup runs either
        // way.
        EXPECT_TRUE(g_steps.empty()) << "a dialog was expected and did not show";
        StopDriver();
        // Takes back what the compressor tests registered with AddVideoCompressor. Those tests
        // check the exact length of the list, so an entry left over from one test would upset the
        // next.
        plat::test::RemoveVideoCompressors();
        plat::test::SetMessageBoxObserver(nullptr);
        gInitPolygonPipelineHook = nullptr;
        gExitPolygonPipelineHook = nullptr;
        // This hook and the two below are not set in InstallHooks, yet they are cleared here too,
        // so that nothing set while the test started or ran is carried into the next one.
        gMakeDesignDocumentHook = nullptr;
        gMakeJpegWriterHook = nullptr;
        gMakeAviWriterHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
    }
    void SetUp() override
    {
        // Has to come first: the document is opened, and the document list read, only once the
        // base class has set up the application.
        DocumentFramesTest::SetUp();
        ASSERT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        // The document just opened is expected at the end of the list. The cast gives null for a
        // window of another kind, and the check after it stops the test before frame is used.
        frame = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(gDocumentList->Count() - 1));
        ASSERT_NE(frame, nullptr);
        design = dynamic_cast<V_DesignDocument*>(frame->Model());
        ASSERT_NE(design, nullptr);
        // A pointer to the design's own record, not a copy: values written here are what the
        // dialog loads when it opens, and results are read back through it after the dialog has
        // ended.
        options = design->GetPreferences()->Transfer();
        // Preset 0 stands for a custom size, so customRect decides and the fields open with 48 and
        // 32. The values set from here on give each test the same start, whatever the preferences
        // held.
        options->sizePreset = 0;
        options->customRect = plat::Rect{0, 0, 48, 32};
        options->depth = 24;
        options->colourFlag = 1;
        options->frameRate = 10;
        options->compressor = 0;
    }
    // Gives the path `count` frames, stored as 0 to count - 1 but shown in the fields as 1 to
    // count. After Record(10) the highest stored frame is therefore 9. A failed check returns from
    // this helper only, not from the test that called it.
    void Record(int32_t count)
    {
        V_SceneObserver* observer = design->GetObserver();
        ASSERT_NE(observer, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            auto* v = NewObject<V_Viewpoint>();
            // The numbers are fixed point with 16 fraction bits: viewpoint 2 gets 30 << 16, or
            // 1966080, as its first value. With 100 viewpoints the largest is 1485 << 16, which
            // still fits 32 bits.
            v->Set((i * 15) << 16, 0, 20 << 16, 0, 0, 0);
            ASSERT_GE(observer->viewpoints->Append(&v), 0);
        }
    }
    // Runs the dialog of `format`; `answer` looks at it, posts its input and ends it.
    // Messages go to the message box here (no frame in front), so none stops a dialog.
    int32_t Run(int32_t format, std::function<void(V_ExportOptionsPane*)> answer, int32_t mode = 1)
    {
        // Queued before the dialog is started, because RunExportOptionsDialog does not return
        // until the dialog has ended; the driver runs this step meanwhile. Callers may let
        // `answer` capture their locals by reference, since they are still waiting in Run when it
        // is called.
        Then([answer] {
            V_ExportOptionsPane* pane = FrontOptions();
            if (pane == nullptr) {
                ADD_FAILURE() << "no options dialog in front";
                return;
            }
            // An ASSERT inside `answer` leaves `answer` alone and skips the click that would have
            // ended the dialog. Hence the check that follows, which cancels only if this same pane
            // is still in front; after a normal OK or Cancel there is nothing left to click.
            answer(pane);
            // A failed check must not leave the dialog waiting.
            if (::testing::Test::HasFatalFailure() && FrontOptions() == pane)
                ClickCancel(pane);
        });
        // The owner is kept and put back after the dialog, so the next Run, or the rest of the
        // test, finds the window state it had before.
        V_WindowOwner* owner = GetActiveOwner();
        SetActiveOwner(nullptr);
        // Gives 1 after OK and 0 after Cancel. Mode 1 asks for the export panel and 0 for the
        // import panel of the same format; format 1 has both.
        const int32_t result = RunExportOptionsDialog(design, format, mode);
        SetActiveOwner(owner);
        return result;
    }
    template <class T>
    static T* PanelOf(V_ExportOptionsPane* pane)
    {
        // Null when the panel is of another class, which most callers check before use. One panel
        // can answer to more than one class: the kExportFlc panel is asked for as
        // V_MovieExportPanel for its frames and as V_BitmapExportPanel for its colour radios.
        return dynamic_cast<T*>(pane->panel);
    }

    V_DesignDocWindow* frame = nullptr;
    V_DesignDocument* design = nullptr;
    V_PrefTransfer* options = nullptr;
};

// What a panel shows: its caption, heading and size, and its controls by kind: the titles
// of its check boxes and radio buttons in order, how many edit fields and lists.
struct PanelLook {
    std::string title, heading;
    int32_t width = 0, height = 0;
    // The order counts in the comparison, so two radio buttons that changed places make a mismatch
    // even though the same titles are there.
    std::vector<std::string> buttons;
    int32_t edits = 0, lists = 0;
    // Compares member by member, which lets a whole panel be checked with a single EXPECT_EQ.
    bool operator==(const PanelLook&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it when a comparison
// fails. Without it, a mismatch would be printed as raw bytes and not as titles and counts.
void PrintTo(const PanelLook& l, std::ostream* os)
{
    *os << "\"" << l.title << "\" \"" << l.heading << "\" " << l.width << "x" << l.height << " edits " << l.edits
        << " lists " << l.lists << " [";
    for (const std::string& b : l.buttons)
        *os << b << "; ";
    *os << "]";
}

// The dialog's client area on the screen.
plat::Rect ClientOnScreenRect(V_ExportOptionsPane* pane)
{
    plat::HWND window = pane->DialogWindow()->GetHwnd();
    plat::Rect r{};
    plat::GetClientRect(window, &r);
    plat::Point origin{0, 0};
    plat::ClientToScreen(window, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height. A 287 x
    // 184 client area whose corner lies at 100, 50 on the screen becomes 100, 50, 387, 234.
    return plat::Rect{origin.x, origin.y, origin.x + r.right, origin.y + r.bottom};
}

// Reads the live window and items, so it has to be called from within the answer, before the click
// that ends the dialog.
PanelLook Look(V_ExportOptionsPane* pane)
{
    PanelLook look;
    look.title = pane->Title();
    look.heading = pane->panel->heading->Text();
    plat::Rect client{};
    plat::GetClientRect(pane->DialogWindow()->GetHwnd(), &client);
    look.width = client.right;
    look.height = client.bottom;
    V_ItemList* items = pane->GetItems();
    for (int32_t i = 0; i < items->Count(); ++i) {
        V_Item* item = items->Item(i);
        // Leaves out OK and Cancel, whose places are checked on their own. This test has to
        // precede the one for V_ButtonItem, or the pair could turn up among the titles; the JPEG
        // row expects no titles at all.
        if (dynamic_cast<V_PushButton*>(item) != nullptr)
            continue;
        // The kinds are tried in a fixed order and the first match wins, so an item is counted
        // once even if it belongs to more than one of these classes. Items of no listed kind, such
        // as plain text, add nothing.
        if (dynamic_cast<V_ComboItem*>(item) != nullptr)
            ++look.lists;
        else if (auto* b = dynamic_cast<V_ButtonItem*>(item))
            look.buttons.emplace_back(b->Title());
        else if (dynamic_cast<V_EditItem*>(item) != nullptr)
            ++look.edits;
    }
    return look;
}

TEST_F(ExportOptionsTest, EachFormatShowsItsPanelAndOkAndCancelAtTheBottom)
{
    using B = std::vector<std::string>;
    // Format and mode together pick the panel: format 1 appears twice, with the export panel for
    // mode 1 and the import panel for mode 0. The two numbers at the end of a look are the edit
    // fields and the lists, in that order.
    struct Case {
        int32_t format, mode;
        PanelLook look;
    } const cases[] = {
        {1, 1, {"Export Options", "Export Options: DXF 3D...", 263, 211,
                B{"Macintosh", "PC", "Unix", "Object", "Layer", "POLYLINE", "3DFACE", "Use Extrusions"}, 0, 0}},
        {1, 0, {"Import Options", "Import Options: DXF 3D...", 240, 163,
                B{"Patch Non-planar Holes", "Discard Non-convex Objects", "Discard Degenerate Objects",
                  "Discard Orphan Surfaces"}, 0, 0}},
        {2, 1, {"Export Options", "Export Options: DXF 2D...", 263, 211, B{"Macintosh", "PC", "Unix", "Object", "Layer"}, 0, 1}},
        {3, 1, {"Export Options", "Export Options: PICT...", 287, 184, B{"Bitmap", "Object"}, 2, 2}},
        {4, 1, {"Snapshot Options", "Snapshot Options: PICS...", 287, 184, B{"Smooth Path"}, 4, 2}},
        {5, 1, {"Export Options", "QuickTime Options", 287, 211, B{"Smooth Path"}, 4, 2}},
        {6, 1, {"Export Options", "Export Options: MacDraw II", 217, 146, B{"Black Frame"}, 0, 2}},
        {7, 1, {"Export Options", "Export Options: Claris CAD", 217, 146, B{"Black Frame"}, 0, 2}},
        {8, 1, {"Snapshot Options", "Snapshot Options: EPS...", 287, 184, B{"Color", "Grayscale", "Include Preview"}, 2, 1}},
        {11, 1, {"Export Options", "JPEG Options", 287, 184, B{}, 2, 1}},
        {12, 1, {"Export Options", "BMP Options", 287, 184, B{"Grayscale", "On", "Off"}, 2, 2}},
        {13, 1, {"Snapshot Options", "Snapshot Options: TIFF...", 287, 184,
                 B{"Color", "Grayscale", "B && W", "LZW", "PackBits", "None"}, 2, 1}},
        {14, 1, {"Export Options", "Animator Pro Options", 287, 211, B{"Color", "Grayscale", "Smooth Path"}, 5, 1}},
        {15, 1, {"Snapshot Options", "Snapshot Options: Illustrator...", 287, 184,
                 B{"Color", "Grayscale", "Include Preview"}, 2, 1}},
        {16, 1, {"Export Options", "Video for Windows Options", 287, 211, B{"Smooth Path"}, 5, 2}},
    };
    plat::Rect screen{};
    GetScreenRect(screen);
    for (const Case& c : cases) {
        // Packs both numbers into one for the failure message: format 14 in mode 1 reads 141.
        SCOPED_TRACE(c.format * 10 + c.mode);
        PanelLook seen;
        plat::Rect placed{}, ok{}, cancel{};
        int32_t okDefault = 0;
        EXPECT_EQ(Run(
                      c.format,
                      [&](V_ExportOptionsPane* pane) {
                          // Everything is copied out while the dialog is up, since the pane and
                          // its buttons are not to be read once Cancel has ended it. The
                          // comparisons wait until Run has returned.
                          seen = Look(pane);
                          placed = ClientOnScreenRect(pane);
                          ok = pane->panel->okButton->bounds;
                          cancel = pane->panel->cancelButton->bounds;
                          // Records whether OK has the focus as the dialog opens, before any input
                          // has moved it.
                          okDefault = pane->focusItem == pane->panel->okButton ? 1 : 0;
                          ClickCancel(pane);
                      },
                      c.mode),
                  0);
        EXPECT_EQ(seen, c.look);
        // Centred on the screen by integer halves.
        EXPECT_EQ(placed.left, (screen.right - screen.left) / 2 - c.look.width / 2);
        // Both halves are cut to whole numbers before the subtraction, and that matters for odd
        // sizes. On a screen 1024 wide, a panel of 263 starts at 512 - 131 = 381, while halving
        // the difference of 761 would give 380.
        EXPECT_EQ(placed.top, (screen.bottom - screen.top) / 2 - c.look.height / 2);
        // OK and Cancel: 61 x 28, 20 apart, centred as a pair, 13 above the bottom.
        const int32_t left = (c.look.width - 142) / 2;
        // The 142 is 61 + 20 + 61. In a panel of 287 x 184, left is 145 / 2 = 72, so OK spans 72
        // to 133 and Cancel 153 to 214, both from 143 down to 171.
        EXPECT_EQ(ok, (plat::Rect{left, c.look.height - 41, left + 61, c.look.height - 13}));
        EXPECT_EQ(cancel, (plat::Rect{left + 81, c.look.height - 41, left + 142, c.look.height - 13}));
        EXPECT_EQ(okDefault, 1);
    }
}

TEST_F(ExportOptionsTest, FormatsWithoutAPanelAnswer0WithoutADialog)
{
    // Takes the gaps in the numbering, the numbers just outside it at both ends, a negative one
    // and a very large one.
    for (int32_t format : {0, 9, 10, 17, -3, 32767}) {
        SCOPED_TRACE(format);
        options->lastFormat = 12;
        // Called directly and not through Run: Run would queue an answer that no dialog takes, and
        // RemoveHooks would then report it as a failure.
        EXPECT_EQ(RunExportOptionsDialog(design, format, 1), 0);
        EXPECT_EQ(FrontOptions(), nullptr);
    }
}

// The size row: presets, typed sizes and sizes no picture can have.
TEST_F(ExportOptionsTest, TypedSizesMakeACustomSizeAndPresetsKeepTheirNumber)
{
    // List items count from 1 and are not the stored presets: items 1, 2 and 3 store 6, 7 and 8.
    // Typing into a field turns any preset back into 0. Each field is judged alone, so with "-5"
    // and "16384" the width stays 48 while the height is taken. In the row typed over a preset,
    // 480 comes from the 640x480 chosen first.
    struct Case {
        const char* name;
        int16_t preset;   // stored before the dialog
        int32_t choose;   // item chosen first (0: none)
        const char *width, *height;  // typed (null: left)
        int16_t wantPreset;
        plat::Rect wantRect;
        plat::Rect stored = {0, 0, 48, 32};  // the record's custom rectangle before
    } const cases[] = {
        {"800 x 600 typed under Window", 5, 0, "800", "600", 0, {0, 0, 800, 600}},
        {"800x600 chosen", 0, 3, nullptr, nullptr, 8, {0, 0, 48, 32}},
        {"320x200 chosen", 0, 1, nullptr, nullptr, 6, {0, 0, 48, 32}},
        {"Custom kept", 0, 0, "640", "480", 0, {0, 0, 640, 480}},
        {"0 and too large keep the stored size", 0, 0, "0", "20000", 0, {0, 0, 48, 32}},
        {"negative kept, the largest taken", 0, 0, "-5", "16384", 0, {0, 0, 48, 16384}},
        {"a preset then typed over", 0, 2, "641", nullptr, 0, {0, 0, 641, 480}},
        // A garden file's record beyond the fields' limits: OK as it stands stores the
        // largest size the fields accept.
        {"a stored size too large", 0, 0, nullptr, nullptr, 0, {0, 0, 16384, 16384}, {0, 0, 30000, 20000}},
        {"a stored size of none", 0, 0, nullptr, nullptr, 0, {0, 0, 1, 1}, {0, 0, 0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record has to be filled before Run, because the dialog takes its first field values
        // from it on opening.
        options->sizePreset = c.preset;
        options->customRect = c.stored;
        EXPECT_EQ(Run(kExportBmp,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_BitmapExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          // Choosing comes before typing, since a chosen size fills both fields
                          // and would overwrite what had been typed.
                          if (c.choose != 0)
                              Choose(panel->sizePopup, c.choose);
                          if (c.width != nullptr)
                              Type(panel->widthField, c.width);
                          if (c.height != nullptr)
                              Type(panel->heightField, c.height);
                          ClickOk(pane);
                      }),
                  1);
        // The preset and the rectangle are checked together because a chosen preset changes only
        // the number: the custom rectangle keeps its 48 x 32 for a later return to Custom.
        EXPECT_EQ(options->sizePreset, c.wantPreset);
        EXPECT_EQ(options->customRect, c.wantRect);
    }
}

TEST_F(ExportOptionsTest, ChoosingASizeFillsTheFieldsCustomLeavesThemAsTyped)
{
    plat::Rect screen{};
    // The Screen entry depends on the machine, so its expected text is built from the real screen
    // size and not written out.
    GetScreenRect(screen);
    std::vector<std::string> seen;
    EXPECT_EQ(Run(kExportJpeg,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_BitmapExportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      EXPECT_EQ(Entries(panel->sizePopup),
                                (std::vector<std::string>{"320x200", "640x480", "800x600", "1024x768", "Screen",
                                                          "Window", "Custom"}));
                      auto fields = [&] {
                          return FieldText(panel->widthField) + "x" + FieldText(panel->heightField);
                      };
                      seen.push_back(fields());  // Custom, from the record
                      Choose(panel->sizePopup, 4);
                      seen.push_back(fields());
                      Choose(panel->sizePopup, 5);
                      seen.push_back(fields());
                      // The leading zero shows whether the field is left as typed: had choosing
                      // Custom written the number back, the field would read "77".
                      Type(panel->widthField, "077");
                      Choose(panel->sizePopup, 7);
                      seen.push_back(fields());
                      ClickCancel(pane);
                  }),
              0);
    const std::string screenSize =
        std::to_string(screen.right - screen.left) + "x" + std::to_string(screen.bottom - screen.top);
    // The last entry joins the typed width with the height that the Screen choice had filled in.
    // On a screen of 1024 x 768 it is "077x768".
    EXPECT_EQ(seen, (std::vector<std::string>{"48x32", "1024x768", screenSize, "077x" + screenSize.substr(screenSize.find('x') + 1)}));
    EXPECT_EQ(options->customRect, (plat::Rect{0, 0, 48, 32})) << "Cancel stores nothing";
    EXPECT_EQ(options->sizePreset, 0);
}

// Frames and rate: the range clamped to the recorded path, the rate kept above 0, the
// duration beside the rate.
TEST_F(ExportOptionsTest, FramesAreClampedToThePathAndTheRateIsAtLeastOne)
{
    // Ten viewpoints allow 1 to 10 in the fields and 0 to 9 in the record.
    Record(10);
    // The fields count from 1 and the record from 0, so 3 to 7 is stored as 2 to 6. Both ends are
    // brought into the path first, and an end before the start becomes the start: 5 to 2 gives 4
    // and 4. A rate below 1 becomes 1, and 99999 becomes 32767, the most a 16-bit field holds.
    struct Case {
        const char *from, *to, *rate;
        int16_t wantFirst, wantLast, wantRate;
    } const cases[] = {
        {"0", "99", "10", 0, 9, 10},
        {"5", "2", "10", 4, 4, 10},
        {"3", "7", "0", 2, 6, 1},
        {"-4", "-9", "-2", 0, 0, 1},
        {"11", "12", "30", 9, 9, 30},
        {"2", "4", "99999", 1, 3, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + " at " + c.rate);
        EXPECT_EQ(Run(kExportFlc,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_MovieExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          Type(panel->fromField, c.from);
                          Type(panel->toField, c.to);
                          Type(panel->rateField, c.rate);
                          ClickOk(pane);
                      }),
                  1);
        EXPECT_EQ(options->firstFrame, c.wantFirst);
        EXPECT_EQ(options->lastFrame, c.wantLast);
        EXPECT_EQ(options->frameRate, c.wantRate);
    }
}

TEST_F(ExportOptionsTest, TheDurationFollowsFramesAndRateAndAFileRateOf0ShowsNone)
{
    Record(100);
    // The length is (last - first + 1) / rate. Frames 0 to 44 at 10 give 4.5 seconds; 0 to 98 at
    // 20 give 4.95, shown as 5.0; 0 to 1798 at 30 give 59.97, which rounds up to a full minute.
    // Some ranges run past the 100 recorded frames and are still shown at full length, because
    // opening the dialog does not clamp them.
    struct Case {
        int16_t first, last, rate;
        const char* text;
    } const cases[] = {
        {0, 44, 10, "/sec   (4.5 seconds)"},
        {0, 99, 1, "/sec   (1:40.0 minutes)"},
        {10, 10, 3, "/sec   (0.3 seconds)"},
        {5, 2, 10, "/sec   (0.0 seconds)"},  // from a file: fewer than one frame
        // Rounded up to the next whole second or minute: never ".10" or ":60".
        {0, 98, 20, "/sec   (5.0 seconds)"},
        {0, 148, 30, "/sec   (5.0 seconds)"},
        {0, 1798, 30, "/sec   (1:00.0 minutes)"},
        // A length under a minute reads in seconds (12.5 s is not "0:12.5 minutes").
        {0, 124, 10, "/sec   (12.5 seconds)"},
        {0, 598, 10, "/sec   (59.9 seconds)"},
        {0, 604, 10, "/sec   (1:00.5 minutes)"},
        {0, 44, 0, "/sec"},                     // from a file: no rate, no duration
        {0, 44, -7, "/sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Written straight into the record, as a loaded file could do. Typed values would be
        // clamped, so ranges and rates like some of these could not be reached through the fields.
        options->firstFrame = c.first;
        options->lastFrame = c.last;
        options->frameRate = c.rate;
        std::string shown;
        EXPECT_EQ(Run(kExportAvi,
                      [&](V_ExportOptionsPane* pane) {
                          shown = PanelOf<V_MovieExportPanel>(pane)->rateText->Text();
                          ClickCancel(pane);
                      }),
                  0);
        EXPECT_EQ(shown, c.text);
    }
}

// The length beside the rate follows the frames and the rate as they are typed, clamped to
// the path as they would be stored; nothing is stored until OK or '+'.
TEST_F(ExportOptionsTest, TheLengthFollowsWhatIsTypedBeforeItIsStored)
{
    Record(45);
    options->firstFrame = 0;
    options->lastFrame = 44;
    options->frameRate = 10;
    std::vector<std::string> shown;
    EXPECT_EQ(Run(kExportAvi,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_MovieExportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      // The text is read after every single change, so each entry of the list
                      // belongs to one keystroke group and shows which field the length followed.
                      shown.push_back(panel->rateText->Text());
                      Type(panel->toField, "20");
                      shown.push_back(panel->rateText->Text());
                      Type(panel->fromField, "11");
                      shown.push_back(panel->rateText->Text());
                      Type(panel->rateField, "4");
                      shown.push_back(panel->rateText->Text());
                      Type(panel->toField, "90");  // past the path: its last frame
                      shown.push_back(panel->rateText->Text());
                      Type(panel->toField, "");  // no number: the range loaded
                      shown.push_back(panel->rateText->Text());
                      ClickCancel(pane);
                  }),
              0);
    // At 10 a second, 45 frames give 4.5, 20 give 2.0, and frames 11 to 20 give 1.0. At rate 4
    // those ten frames give 2.5. A last frame of 90 counts as 45, so 35 / 4 = 8.75 is shown as
    // 8.8. The emptied field falls back to the loaded last frame, also 45, and the text stays the
    // same.
    EXPECT_EQ(shown, (std::vector<std::string>{"/sec   (4.5 seconds)", "/sec   (2.0 seconds)",
                                               "/sec   (1.0 seconds)", "/sec   (2.5 seconds)",
                                               "/sec   (8.8 seconds)", "/sec   (8.8 seconds)"}));
    EXPECT_EQ(options->lastFrame, 44) << "Cancel stored nothing";
    EXPECT_EQ(options->frameRate, 10);
}

// '+' in a number field stores the panel at once and shows it as stored; Cancel afterwards
// keeps what '+' stored.
TEST_F(ExportOptionsTest, PlusAppliesAtOnceAndCancelKeepsIt)
{
    Record(45);
    options->firstFrame = 0;
    options->lastFrame = 44;
    std::string textAfter, toAfter;
    EXPECT_EQ(Run(kExportAvi,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_MovieExportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      Type(panel->toField, "90");
                      // The '+' goes into the rate field but stores the whole panel, including the
                      // 90 typed before it into another field. That is why the last frame is
                      // checked as well.
                      Type(panel->rateField, "5+");
                      textAfter = panel->rateText->Text();
                      toAfter = FieldText(panel->toField);
                      EXPECT_EQ(FieldText(panel->rateField), "5") << "'+' is not typed into the field";
                      ClickCancel(pane);
                  }),
              0);
    // Run gave 0 for Cancel, yet the new rate is in the record. The 90 was clamped to frame 45,
    // stored as 44, and 45 frames at 5 a second make the 9.0 seconds shown.
    EXPECT_EQ(options->frameRate, 5);
    EXPECT_EQ(options->lastFrame, 44);
    EXPECT_EQ(toAfter, "45") << "the field shows the clamped value";
    EXPECT_EQ(textAfter, "/sec   (9.0 seconds)");
}

TEST_F(ExportOptionsTest, ColourRadiosSetDepthAndColour)
{
    // With three radios the choice also sets the depth: "B && W" makes it 1, and the other two
    // raise a depth of 1 to 8 but leave 24 alone. With two radios the depth is left as it was.
    struct Step {
        int32_t format;
        int32_t radio;  // 0 Color, 1 Grayscale, 2 "B && W"
        int16_t depthBefore;
        int16_t wantDepth;
        uint8_t wantColour;
    } const steps[] = {
        {kExportTiff, 2, 24, 1, 0},  // "B && W"
        {kExportTiff, 0, 1, 8, 1},   // Color after "B && W": 8 bits
        {kExportTiff, 1, 1, 8, 0},
        {kExportTiff, 1, 24, 24, 0},  // more than 1 bit stays
        {kExportFlc, 1, 24, 24, 0},   // two radios: the colour only
        {kExportFlc, 0, 24, 24, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.format * 100 + s.radio * 10);
        // Only the depth is reset for each step. The colour flag carries over from the step
        // before, so the order of the table is part of the test: Color is first clicked when the
        // flag is 0.
        options->depth = s.depthBefore;
        EXPECT_EQ(Run(s.format,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_BitmapExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          // The index is the step's `radio`. Only the TIFF steps use 2, because
                          // the kExportFlc panel offers just Color and Grayscale.
                          V_RadioButtonItem* radios[] = {panel->colourRadio, panel->grayRadio, panel->blackWhiteRadio};
                          Click(radios[s.radio]);
                          ClickOk(pane);
                      }),
                  1);
        EXPECT_EQ(options->depth, s.wantDepth);
        EXPECT_EQ(options->colourFlag, s.wantColour);
    }
}

TEST_F(ExportOptionsTest, BmpDepthListGrayscaleBoxAndCompression)
{
    // The list has four entries for more depths than that: a stored 16 shows as "256", and both 24
    // and 32 show as "Millions".
    struct Case {
        int16_t depth;
        uint8_t colour;
        int16_t compression;
        const char* shown;
    } const cases[] = {{16, 1, 0, "256"}, {1, 0, 1, "B & W"}, {4, 1, 0, "16"}, {32, 1, 1, "Millions"}, {24, 0, 0, "Millions"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        options->depth = c.depth;
        options->colourFlag = c.colour;
        options->compression = c.compression;
        std::string shown;
        // Neither control is expected to answer -1, so a value still at -1 afterwards means that
        // the answer did not get as far as reading it.
        int32_t gray = -1, on = -1;
        EXPECT_EQ(Run(kExportBmp,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_BitmapExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          EXPECT_EQ(Entries(panel->depthPopup),
                                    (std::vector<std::string>{"B & W", "16", "256", "Millions"}));
                          const std::vector<std::string> entries = Entries(panel->depthPopup);
                          const int32_t at = panel->depthPopup->GetValue();
                          // List values count from 1, so the text is one place lower in the
                          // vector. A value outside the list gives an empty string, which fails
                          // the comparison below without reading past the vector.
                          shown = at >= 1 && at <= static_cast<int32_t>(entries.size()) ? entries[at - 1] : "";
                          gray = panel->grayBox->GetValue();
                          on = panel->onRadio->GetValue();
                          // Turned over and stored.
                          Click(panel->grayBox);
                          // Clicks the radio that is not set, so the stored compression has to
                          // change in every row. The cast gives both branches of the conditional a
                          // common pointer type.
                          Click(c.compression != 0 ? static_cast<V_ButtonItem*>(panel->offRadio) : panel->onRadio);
                          Choose(panel->depthPopup, 2);
                          ClickOk(pane);
                      }),
                  1);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(gray, c.colour == 0 ? 1 : 0);
        EXPECT_EQ(on, c.compression != 0 ? 1 : 0);
        // One click turned the box over, so the flag is the opposite of the one loaded. The second
        // list entry, "16", is stored as a depth of 4 bits.
        EXPECT_EQ(options->colourFlag, c.colour == 0 ? 1 : 0);
        EXPECT_EQ(options->compression, c.compression != 0 ? 0 : 1);
        EXPECT_EQ(options->depth, 4);
    }
}

TEST_F(ExportOptionsTest, ViewVectorsSelectTheirSideAndChoicesStoreTheVector)
{
    constexpr int32_t k1 = 0x10000;
    // Only signs matter, and the axes are asked in the order x, y, z. So k1, k1, k1 is "Right",
    // and 0, -k1, k1 is "Front" although z points up. With x and y at zero, a z above zero is
    // "Top" and anything else, zero included, is "Bottom".
    struct Case {
        int32_t x, y, z;
        const char* side;
    } const cases[] = {
        {0, 0, k1, "Top"},     {0, 0, -k1, "Bottom"}, {0, 0, 0, "Bottom"},  {0, -k1, 0, "Front"},
        {0, 5, 0, "Back"},     {-3, 0, 0, "Left"},    {k1, k1, k1, "Right"}, {0, -k1, k1, "Front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        options->viewDirection[0] = c.x;
        options->viewDirection[1] = c.y;
        options->viewDirection[2] = c.z;
        std::string shown;
        EXPECT_EQ(Run(6,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_VectorExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          const std::vector<std::string> entries = Entries(panel->viewPopup);
                          const int32_t at = panel->viewPopup->GetValue();
                          shown = at >= 1 && at <= static_cast<int32_t>(entries.size()) ? entries[at - 1] : "";
                          ClickOk(pane);
                      }),
                  1);
        EXPECT_EQ(shown, c.side);
    }
    // Each choice stores its vector.
    const int32_t want[6][3] = {{0, 0, k1}, {0, 0, -k1}, {0, -k1, 0}, {0, k1, 0}, {-k1, 0, 0}, {k1, 0, 0}};
    for (int32_t item = 1; item <= 6; ++item) {
        SCOPED_TRACE(item);
        EXPECT_EQ(Run(7,
                      [&](V_ExportOptionsPane* pane) {
                          Choose(PanelOf<V_VectorExportPanel>(pane)->viewPopup, item);
                          ClickOk(pane);
                      }),
                  1);
        // Copies the three numbers into vectors so that their values are compared and printed;
        // comparing the arrays themselves would compare addresses.
        EXPECT_EQ(std::vector<int32_t>(options->viewDirection, options->viewDirection + 3),
                  std::vector<int32_t>(want[item - 1], want[item - 1] + 3));
    }
}

// Fakes a compressor that takes only widths divisible by 8, beside the shipped one.
TEST_F(ExportOptionsTest, ACompressorThatRejectsTheSizeIsReportedOnceAndReplaced)
{
    plat::test::AddVideoCompressor(Eights());
    const uint32_t eights = plat::MakeFourCC('E', 'I', 'G', 'H');
    const std::string rejected =
        "The Eights driver does not support this size.  Try a different size, or a different compression.";
    // The full list is "No compression", the shipped compressor and Eights, so 3 entries. At width
    // 60 Eights drops out and 2 remain. A stored compressor that is not installed is replaced
    // without a message; only one that is installed but refuses the size is reported.
    struct Case {
        const char* name;
        int32_t width;
        uint32_t stored;
        std::vector<std::string> messages;
        size_t entries;           // listed, with "No compression"
        std::string selected;
    } const cases[] = {
        {"takes the size", 64, eights, {}, 3, "Eights"},
        {"rejects the size", 60, eights, {rejected}, 2, "No compression"},
        {"not installed", 64, plat::MakeFourCC('N', 'O', 'N', 'E'), {}, 3, "No compression"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        options->customRect = plat::Rect{0, 0, c.width, 48};
        options->compressor = static_cast<int32_t>(c.stored);
        // Neither possible result is 1234, so both 6000 and -1 prove that OK wrote the quality
        // anew.
        options->quality = 1234;
        std::string selected;
        size_t entries = 0;
        EXPECT_EQ(Run(kExportAvi,
                      [&](V_ExportOptionsPane* pane) {
                          auto* panel = PanelOf<V_MovieExportPanel>(pane);
                          ASSERT_NE(panel, nullptr);
                          const std::vector<std::string> list = Entries(panel->codecPopup);
                          entries = list.size();
                          // Must be fatal: the next check reads the first entry, which an empty
                          // list does not have. Run then cancels the dialog.
                          ASSERT_FALSE(list.empty());
                          EXPECT_EQ(list.front(), "No compression");
                          selected = list.at(static_cast<size_t>(panel->codecPopup->GetValue() - 1));
                          ClickOk(pane);
                      }),
                  1);
        EXPECT_EQ(g_messages, c.messages);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(options->compressor, selected == "Eights" ? static_cast<int32_t>(eights) : 0);
        EXPECT_EQ(options->quality, selected == "Eights" ? 6000 : -1);
    }
}

TEST_F(ExportOptionsTest, ANewSizeChecksTheCompressorsAgain)
{
    plat::test::AddVideoCompressor(Eights());
    const uint32_t eights = plat::MakeFourCC('E', 'I', 'G', 'H');
    // Eights refuses 60, so the first list has 2 entries. Nothing is reported, because the stored
    // compressor is 0 and not Eights.
    options->customRect = plat::Rect{0, 0, 60, 48};
    std::vector<size_t> counts;
    EXPECT_EQ(Run(kExportAvi,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_MovieExportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      counts.push_back(Entries(panel->codecPopup).size());
                      Choose(panel->sizePopup, 2);  // 640x480: Eights takes it
                      counts.push_back(Entries(panel->codecPopup).size());
                      // Entry 3 exists only since the size changed to 640x480; before that the
                      // list ended at 2.
                      Choose(panel->codecPopup, 3);
                      ClickOk(pane);
                  }),
              1);
    EXPECT_EQ(counts, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(options->compressor, static_cast<int32_t>(eights));
    EXPECT_EQ(options->quality, 6000);
    EXPECT_EQ(options->sizePreset, 7);
    EXPECT_TRUE(g_messages.empty());

    // Chosen, then a size it does not take: one message, and "No compression" stored.
    EXPECT_EQ(Run(kExportAvi,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_MovieExportPanel>(pane);
                      Choose(panel->sizePopup, 7);  // Custom: the fields as they are
                      Type(panel->widthField, "100");
                      // The '+' applies the panel with the new width of 100, which Eights refuses,
                      // so the message comes here. The OK that follows applies it again, but by
                      // then the compressor has been replaced and there is nothing more to report.
                      Type(panel->rateField, "12+");
                      ClickOk(pane);
                  }),
              1);
    EXPECT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(options->compressor, 0);
    EXPECT_EQ(options->quality, -1);
    // The height is the 480 that the preset of the first dialog left in the field; only the width
    // was typed.
    EXPECT_EQ(options->customRect, (plat::Rect{0, 0, 100, 480}));
}

TEST_F(ExportOptionsTest, TextAndImportPanelsStoreTheirChoices)
{
    // The stored numbers do not all follow the radios' order. Line termination counts from 1, so 2
    // selects lineRadios[1]; surface type runs backwards, with 2 for surfaceRadios[0] and 1 for
    // surfaceRadios[1].
    options->lineTermination = 2;
    options->colourByObject = 1;
    options->surfaceType = 2;
    options->extrusions = 1;
    // All four boxes start checked, and two higher bits that belong to no box are set to see
    // whether they survive.
    options->importFlags = 0x30 | 15;
    EXPECT_EQ(Run(1,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_Dxf3DExportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      EXPECT_EQ(panel->lineRadios[1]->GetValue(), 1);
                      EXPECT_EQ(panel->surfaceRadios[0]->GetValue(), 1);
                      Click(panel->lineRadios[2]);
                      Click(panel->colourByRadios[1]);
                      Click(panel->surfaceRadios[1]);
                      Click(panel->extrusionsBox);
                      ClickOk(pane);
                  }),
              1);
    EXPECT_EQ(options->lineTermination, 3);
    EXPECT_EQ(options->colourByObject, 0);
    EXPECT_EQ(options->surfaceType, 1);
    EXPECT_EQ(options->extrusions, 0);

    EXPECT_EQ(Run(
                  1,
                  [&](V_ExportOptionsPane* pane) {
                      auto* panel = PanelOf<V_Dxf3DImportPanel>(pane);
                      ASSERT_NE(panel, nullptr);
                      Click(panel->importBoxes[1]);
                      Click(panel->importBoxes[3]);
                      ClickOk(pane);
                  },
                  0),
              1);
    // Box i stands for bit 1 << i. Clicking boxes 1 and 3 clears 2 and 8 from 15, which leaves 5,
    // and with the upper bits the result is 0x35.
    EXPECT_EQ(options->importFlags, 0x30 | 0x5) << "bits above the four boxes stay";
}

// ---- Golden pictures --------------------------------------------------------------------
// Binary PPM (P6) pictures of a panel's client area in tests/data/. YD_UPDATE_GOLDEN=1
// rewrites them from what is drawn now; look at them before committing.

// The panel's client area, redrawn, read from the screen so that the controls over the
// pane show.
dialog_testing::Picture GrabClient(plat::HWND window)
{
    // The window and its child controls are drawn at once, before the call returns. Otherwise the
    // grab could catch a panel that is still waiting to be painted.
    plat::RedrawWindow(window, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    plat::Rect r{};
    plat::GetClientRect(window, &r);
    return dialog_testing::Grab(window, r);
}

// The BMP panel with a 640 x 480 custom size, 256 colours in grey, compression on; the
// Video for Windows panel over 45 recorded viewpoints at 15 a second.
TEST_F(ExportOptionsTest, PanelsLookAsTheirGoldenPictures)
{
    // Recorded frames and fixed settings keep the picture the same from run to run: 45 frames at
    // 15 a second show a length of 3.0 seconds.
    Record(45);
    options->customRect = plat::Rect{0, 0, 640, 480};
    options->depth = 8;
    options->colourFlag = 0;
    options->compression = 1;
    options->firstFrame = 0;
    options->lastFrame = 44;
    options->frameRate = 15;
    options->smoothPath = 1;
    struct Case {
        int32_t format;
        const char* golden;
    } const cases[] = {{kExportBmp, "export_options_bmp.ppm"}, {kExportAvi, "export_options_avi.ppm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        dialog_testing::Picture shot;
        EXPECT_EQ(Run(c.format,
                      [&](V_ExportOptionsPane* pane) {
                          // Taken while the dialog is still on the screen; the comparison with the
                          // stored picture can wait until it has closed.
                          shot = GrabClient(pane->DialogWindow()->GetHwnd());
                          ClickCancel(pane);
                      }),
                  0);
        dialog_testing::ExpectPictureGolden(shot, c.golden);
    }
}

}  // namespace
