// Choosing a file object's file: which kinds run which dialog, the filters offered, the
// chosen path split into folder, name and extension, the "New" button, an open file
// refused, and the start-up probe.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/file_dialog.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "plat/clock.h"
#include "plat/controls.h"
#include "plat/file_dialog.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "plat/window.h"

namespace {

namespace fs = std::filesystem;

// The running test's script for the dialog. Most scripts capture the test's locals by reference,
// so TearDown empties it before another test can call it with dead references.
std::function<void(plat::HWND)> g_onShown;
// Counts dialogs even when no script is set, which is how a test shows that none came up.
int32_t g_shownCount = 0;
void OnShown(plat::HWND dialog)
{
    ++g_shownCount;
    if (g_onShown) g_onShown(dialog);
}

std::vector<std::string> g_alerts;
// Stands where the caller's document frame would show the alerts.
struct RecordingReporter : V_AlertReporter {
    // Copies the text into a string, so the record does not depend on the caller's buffer after
    // the call.
    void ShowAlert(const char* message) override { g_alerts.emplace_back(message); }
};

// Pairs of label and pattern, with a bar after each part: the labels fill the type list, and the
// patterns choose the files. These are three pairs.
constexpr char kPlanFilter[] = "Plans (*.RUR)|*.RUR|Models (*.MVR)|*.MVR|All Files (*.*)|*.*|";

// Gives the tests a headless 800 by 600 screen, a fake clock and an empty working folder, and puts
// back the process-wide state they change: the working folder and the two name limits.
class ChooseFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::test::UseFakeClock(1000);
        plat::StartupOptions o;
        o.backend = plat::BackendChoice::Headless;
        o.screenSize = {800, 600};
        ASSERT_TRUE(plat::Startup(o));
        std::string templ = (fs::temp_directory_path() / "yd_choose_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and templ
        // holds the real folder name only after this call.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        // Resolves symbolic links, so that comparing with Folder() does not fail over two
        // spellings of one place. The slash at the end is part of what Folder() returns, and Touch
        // relies on it too.
        dir = fs::canonical(templ).string() + "/";
        // Dialogs of objects without a folder start in the working folder.
        savedFolder = fs::current_path();
        fs::current_path(dir);
        // The probe tests overwrite these globals. They are saved here and set to 255, so that no
        // test depends on the limits an earlier one left.
        savedName = gMaxNameLength;
        savedSuffix = gMaxSuffixLength;
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
        plat::test::SetFileDialogShownHook(OnShown);
        g_shownCount = 0;
        g_alerts.clear();
        // Message boxes are recorded in the same list as the reporter's alerts, so a test that
        // compares the whole list also notices a box it did not expect.
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) {
            g_alerts.emplace_back(text);
            return int32_t{plat::IDNO};
        });
    }
    void TearDown() override
    {
        plat::test::SetFileDialogShownHook(nullptr);
        plat::test::SetMessageBoxObserver(nullptr);
        g_onShown = nullptr;
        gMaxNameLength = savedName;
        gMaxSuffixLength = savedSuffix;
        plat::Shutdown();
        plat::test::UseRealClock();
        // The working folder has to be left before it is deleted. Otherwise the process would
        // stand in a folder that is gone, and asking for the current path in the next SetUp would
        // fail.
        fs::current_path(savedFolder);
        fs::remove_all(dir);
    }

    // The temporary stream closes at the end of the statement, so the one-byte file is complete on
    // disk before the dialog lists the folder.
    void Touch(const std::string& name) { std::ofstream(dir + name) << "x"; }
    static void Press(int32_t vk)
    {
        plat::test::KeyDown(vk);
        plat::test::KeyUp(vk);
    }
    static std::string Text(plat::HWND h)
    {
        // Zero-filled, so a window without text gives an empty string.
        char buf[1024] = {};
        plat::GetWindowText(h, buf, sizeof buf);
        return buf;
    }
    static std::vector<std::string> Types(plat::HWND dialog)
    {
        plat::HWND combo = plat::GetDlgItem(dialog, plat::test::kFileTypeChoice);
        std::vector<std::string> out;
        const auto n = static_cast<int32_t>(plat::SendMessage(combo, plat::CB_GETCOUNT, 0, 0));
        for (int32_t i = 0; i < n; ++i) {
            // CB_GETLBTEXT is given no buffer size, so a label in these tests must stay under 256
            // bytes with its terminator.
            char buf[256] = {};
            plat::SendMessage(combo, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i), reinterpret_cast<plat::LPARAM>(buf));
            out.emplace_back(buf);
        }
        return out;
    }
    // Types a whole name into the dialog's name field and confirms it.
    static void Enter(plat::HWND dialog, const std::string& name)
    {
        // Replaces the whole field, including a starting pattern such as "*.RUR", so the typed
        // name is not appended to it.
        plat::SetWindowText(plat::GetDlgItem(dialog, plat::test::kFileNameField), name.c_str());
        Press(plat::VK_RETURN);
    }
    // A plan file object of the given kind, never named.
    static void MakePlan(V_FileStream& f, int32_t kind, std::string_view filter = kPlanFilter)
    {
        // A failed ASSERT leaves only this helper, and the calling test runs on with an object
        // that was not set up. The \0 in the type pads three letters to the four that FourCC
        // takes.
        ASSERT_EQ(f.Init(kind, FourCC("RUR\0"), FourCC("YDWR"), filter, "Open Plan"), 0);
    }

    std::string dir;
    fs::path savedFolder;
    int16_t savedName = 0;
    int16_t savedSuffix = 0;
};

TEST_F(ChooseFileTest, KindsWithoutADialogAnswerAtOnce)
{
    // Objects given a path count as named before: kinds 1 and 5 need no dialog either.
    struct Case {
        int32_t kind;
        uint32_t typeAfter;  // from the extension "bmp" for the reading kinds
    };
    // The file is "pic.bmp" and the expected type is in capitals: the reading kinds 5, 9, 10 and
    // 11 derive it from the extension, while the others keep the 0 given to Init.
    const Case cases[] = {
        {1, 0}, {4, 0}, {5, FourCC("BMP\0")}, {7, 0}, {9, FourCC("BMP\0")}, {10, FourCC("BMP\0")},
        {11, FourCC("BMP\0")}, {12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        V_FileStream f;
        ASSERT_EQ(f.Init(c.kind, 0, 0, "", ""), 0);
        V_PathRecord r;
        ASSERT_EQ(r.SetPath(dir + "pic.bmp"), 0);
        ASSERT_EQ(f.SetPathRecord(r), 0);
        EXPECT_EQ(f.ChooseFile(), 0);
        EXPECT_EQ(f.DialogKind(), c.kind);
        EXPECT_EQ(f.FileType(), c.typeAfter);
    }
    // Checked once after the loop, since the counter runs on through all the cases.
    EXPECT_EQ(g_shownCount, 0);
}

TEST_F(ChooseFileTest, SaveNeverNamedShowsSaveAsAndTakesTheChosenPath)
{
    V_FileStream f;
    MakePlan(f, 1);
    ASSERT_EQ(f.NamedBefore(), 0);
    std::vector<std::string> types;
    std::string initialName, title;
    // Runs while ChooseFile is still waiting. The texts must be read before Enter, because
    // confirming closes the dialog and its controls with it.
    g_onShown = [&](plat::HWND d) {
        types = Types(d);
        initialName = Text(plat::GetDlgItem(d, plat::test::kFileNameField));
        title = Text(d);
        Enter(d, "garden");
    };
    EXPECT_EQ(f.ChooseFile(), 0);
    // Kind 1 saves under the known name. With no name yet it turns into kind 2, which asks for
    // one, and the object keeps that kind.
    EXPECT_EQ(f.DialogKind(), 2);
    // The Save dialog offers the first filter text only: here all three of its types.
    EXPECT_EQ(types, (std::vector<std::string>{"Plans (*.RUR)", "Models (*.MVR)", "All Files (*.*)"}));
    EXPECT_EQ(initialName, "*.RUR");
    EXPECT_EQ(title, "Open Plan");
    EXPECT_STREQ(f.Folder(), dir.c_str());
    // Only "garden" was typed; the extension was added from the plan type.
    EXPECT_EQ(f.GetFileName(), "garden.RUR");
    EXPECT_EQ(f.Flags(), kFileHasName | kFileHasExtension);
    EXPECT_EQ(f.Mode(), kStreamWriting);
    // The file can now be written where the user said.
    ASSERT_EQ(f.Open(), 0);
    EXPECT_EQ(f.CloseFile(), 0);
    EXPECT_TRUE(fs::exists(dir + "garden.RUR"));
    // Replaces the first script, whose Enter would otherwise choose the file again.
    g_onShown = [](plat::HWND) { Press(plat::VK_ESCAPE); };
    EXPECT_EQ(f.ChooseFile(), 1);  // kind 2 always asks
    EXPECT_EQ(g_shownCount, 2);
    EXPECT_EQ(f.GetFileName(), "garden.RUR");
}

TEST_F(ChooseFileTest, SaveOffersTheNameAndOnlyTheFirstFilterText)
{
    V_FileStream f;
    MakePlan(f, 3, "Plans (*.RUR)|*.RUR|");
    // Adds a second filter text beside the one from Init. A Save dialog must leave it out, so
    // "Models" may not appear in the list below.
    ASSERT_EQ(f.AddFilter(FourCC("MVR\0"), "Models (*.MVR)|*.MVR|"), 0);
    // A name without an extension: the dialog offers it as "Backyard.RUR", with the extension that
    // comes from the type given to Init.
    f.SetName("Backyard");
    std::vector<std::string> types;
    std::string initialName;
    g_onShown = [&](plat::HWND d) {
        types = Types(d);
        initialName = Text(plat::GetDlgItem(d, plat::test::kFileNameField));
        Press(plat::VK_ESCAPE);
    };
    EXPECT_EQ(f.ChooseFile(), 1);
    EXPECT_EQ(types, std::vector<std::string>{"Plans (*.RUR)"});
    EXPECT_EQ(initialName, "Backyard.RUR");
    EXPECT_EQ(f.GetFileName(), "Backyard.RUR");  // a cancel changes nothing
    // The dialog opened in the working folder, but a cancelled choice must not store that folder
    // in the object.
    EXPECT_STREQ(f.Folder(), "");
}

TEST_F(ChooseFileTest, WithoutAFilterFromInitTheFirstAddedOneIsTheSaveFilter)
{
    V_FileStream f;
    // Type 0 and an empty filter leave both open, so the first AddFilter supplies the extension,
    // the starting pattern and the one type offered. The JPEG filter added after it changes none
    // of these.
    ASSERT_EQ(f.Init(2, 0, 0, "", "Export"), 0);
    ASSERT_EQ(f.AddFilter(FourCC("BMP\0"), "Bitmaps (*.BMP)|*.BMP|"), 0);
    ASSERT_EQ(f.AddFilter(FourCC("JPG\0"), "JPEG (*.JPG)|*.JPG|"), 0);
    std::vector<std::string> types;
    std::string initialName;
    g_onShown = [&](plat::HWND d) {
        types = Types(d);
        initialName = Text(plat::GetDlgItem(d, plat::test::kFileNameField));
        Enter(d, "shot");
    };
    EXPECT_EQ(f.ChooseFile(), 0);
    EXPECT_EQ(types, std::vector<std::string>{"Bitmaps (*.BMP)"});
    EXPECT_EQ(initialName, "*.BMP");
    EXPECT_EQ(f.GetFileName(), "shot.BMP");
}

TEST_F(ChooseFileTest, OpenOffersAllSupportedTypesFirst)
{
    struct Case {
        const char* filter;
        std::vector<std::string> types;
        const char* initialName;
    };
    // Two types besides "All Files" bring a combined entry at the top, whose patterns "*.A;*.B"
    // become the starting name without "*.*". With a single such type there is nothing to combine,
    // and the starting name comes from the object's own type, RUR, not from the filter.
    const Case cases[] = {
        {"A files|*.A|B files|*.B|All Files (*.*)|*.*|",
         {"All Supported File Types", "A files", "B files", "All Files (*.*)"},
         "*.A;*.B"},
        {"A files|*.A|All Files (*.*)|*.*|", {"A files", "All Files (*.*)"}, "*.RUR"},
        {"A files|*.A|", {"A files"}, "*.RUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        V_FileStream f;
        MakePlan(f, 6, c.filter);
        std::vector<std::string> types;
        std::string initialName;
        g_onShown = [&](plat::HWND d) {
            types = Types(d);
            initialName = Text(plat::GetDlgItem(d, plat::test::kFileNameField));
            Press(plat::VK_ESCAPE);
        };
        EXPECT_EQ(f.ChooseFile(), 1);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(initialName, c.initialName);
    }
}

TEST_F(ChooseFileTest, OpenTakesTheChosenFileWithItsWholeExtension)
{
    Touch("PLAN.RUR");
    Touch("photo.jpeg");
    Touch("README");
    struct Case {
        const char* typed;
        const char* name;
        const char* extension;
        int32_t flags;
        uint32_t type;
    };
    // "plan.rur" is typed in small letters, yet the object takes the spelling on disk, "PLAN.RUR".
    // "jpeg" keeps its four letters and gives the type "JPEG". The dot at the end of "README."
    // stands for no extension, so neither the extension flag nor a type is set.
    const Case cases[] = {
        {"plan.rur", "PLAN", "RUR", kFileHasName | kFileHasExtension, FourCC("RUR\0")},
        {"photo.jpeg", "photo", "jpeg", kFileHasName | kFileHasExtension, FourCC("JPEG")},
        {"README.", "README", "", kFileHasName, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        V_FileStream f;
        ASSERT_EQ(f.Init(5, 0, 0, "Everything|*.*|", ""), 0);
        // Init was given an empty title, and this call supplies one. Kind 5 opens the known file,
        // but the object has no name yet, so ChooseFile turns it into kind 6 and asks.
        ASSERT_EQ(f.SetDialog(5, "Open"), 0);
        g_onShown = [&](plat::HWND d) { Enter(d, c.typed); };
        EXPECT_EQ(f.ChooseFile(), 0);
        EXPECT_EQ(f.DialogKind(), 6);
        EXPECT_STREQ(f.Folder(), dir.c_str());
        EXPECT_EQ(f.GetName(), c.name);
        EXPECT_STREQ(f.Extension(), c.extension);
        EXPECT_EQ(f.Flags(), c.flags);
        EXPECT_EQ(f.FileType(), c.type);
        EXPECT_EQ(f.Exists(), 0);  // the object names the very file chosen
    }
}

TEST_F(ChooseFileTest, Utf8NamesAreChosenOpenedAndSavedByTheirTrueNames)
{
    // "plan ✓.rur" shows as "plan ?.rur": picked from the list, the object still names
    // the file on disk and reads it.
    const std::string check = "plan \xE2\x9C\x93";
    std::ofstream(dir + check + ".rur") << "check";
    V_FileStream f;
    MakePlan(f, 6);
    g_onShown = [](plat::HWND d) {
        plat::HWND list = plat::GetDlgItem(d, plat::test::kFileList);
        // A failed ASSERT returns from this lambda only, before the clicks that would close the
        // dialog.
        ASSERT_EQ(plat::test::FileListCount(list), 1);
        char shown[64] = {};
        plat::test::FileListEntry(list, 0, shown, sizeof shown);
        // The check mark is three bytes in UTF-8 but one character, and the code page has none for
        // it, so a single question mark stands in its place. The object must therefore not build
        // the name from the shown text.
        EXPECT_STREQ(shown, "plan ?.rur");
        plat::Rect r{};
        ASSERT_TRUE(plat::test::FileListEntryRect(list, 0, &r));
        const plat::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        // Two clicks at one point make a double click, which picks the entry and confirms the
        // dialog in one go.
        plat::test::MouseDown(p);
        plat::test::MouseUp(p);
        plat::test::MouseDown(p);
        plat::test::MouseUp(p);
    };
    ASSERT_EQ(f.ChooseFile(), 0);
    EXPECT_EQ(f.GetName(), check);
    ASSERT_EQ(f.Open(), 0);
    char bytes[5] = {};
    EXPECT_EQ(f.ReadWrite(bytes, 5), 0);
    // Built with an explicit length, because the five bytes fill the buffer and leave no room for
    // a terminator.
    EXPECT_EQ(std::string(bytes, 5), "check");
    EXPECT_EQ(f.CloseFile(), 0);

    // A name typed in the code page ("été") is saved under its UTF-8 spelling.
    V_FileStream save;
    MakePlan(save, 2);
    // 0xE9 is "é" in the code page and becomes the two bytes C3 A9 in UTF-8. A hex escape swallows
    // all hex digits after it, so a letter from a to f could not directly follow one here.
    g_onShown = [](plat::HWND d) { Enter(d, "\xE9t\xE9"); };
    ASSERT_EQ(save.ChooseFile(), 0);
    EXPECT_EQ(save.GetFileName(), "\xC3\xA9t\xC3\xA9.RUR");
    ASSERT_EQ(save.Open(), 0);
    EXPECT_EQ(save.CloseFile(), 0);
    EXPECT_TRUE(fs::exists(dir + "\xC3\xA9t\xC3\xA9.RUR"));
}

TEST_F(ChooseFileTest, NewClosesTheOpenDialogAsCancelledAndIsReported)
{
    Touch("a.rur");
    V_FileStream f;
    // The 0x10 bit asks for the "New" button on top of kind 6. The same field later reports
    // whether it was pressed, which is why it is already set before the dialog runs.
    MakePlan(f, 6 | 0x10);
    EXPECT_NE(f.NewButtonPressed(), 0);  // asked for
    // Kept outside the script, because the dialog's windows are gone by the time the positions are
    // compared.
    plat::Rect newRect{}, cancelRect{}, okRect{};
    g_onShown = [&](plat::HWND d) {
        plat::HWND button = plat::GetDlgItem(d, kNewButtonId);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(Text(button), "New");
        plat::GetWindowRect(button, &newRect);
        plat::GetWindowRect(plat::GetDlgItem(d, plat::IDCANCEL), &cancelRect);
        plat::GetWindowRect(plat::GetDlgItem(d, plat::IDOK), &okRect);
        const plat::Point p{(newRect.left + newRect.right) / 2, (newRect.top + newRect.bottom) / 2};
        plat::test::MouseDown(p);
        plat::test::MouseUp(p);
    };
    // "New" gives the same answer as a cancel, so a caller has to look at NewButtonPressed to tell
    // the two apart.
    EXPECT_EQ(f.ChooseFile(), 1);
    EXPECT_NE(f.NewButtonPressed(), 0);
    EXPECT_EQ(newRect.left, okRect.left);
    // The three buttons stand in one column at equal steps: tops of 10, 40 and 70 for OK, Cancel
    // and New would pass.
    EXPECT_EQ(newRect.top - cancelRect.top, cancelRect.top - okRect.top);
    EXPECT_EQ(newRect.Width(), cancelRect.Width());
    EXPECT_EQ(f.GetName(), "");  // still no file

    // A plain cancel, and a chosen file, both clear the field.
    for (const char* how : {"cancel", "choose"}) {
        SCOPED_TRACE(how);
        // Asks for the button again in each round, since the dialog before may have cleared the
        // field.
        f.SetNewButton(1);
        g_onShown = [&](plat::HWND d) {
            if (std::string(how) == "cancel") Press(plat::VK_ESCAPE);
            else Enter(d, "a");
        };
        EXPECT_EQ(f.ChooseFile(), std::string(how) == "cancel" ? 1 : 0);
        EXPECT_EQ(f.NewButtonPressed(), 0);
    }
}

TEST_F(ChooseFileTest, TheDialogIsCentredOnTheScreen)
{
    V_FileStream f;
    MakePlan(f, 6);
    plat::Rect r{};
    g_onShown = [&](plat::HWND d) {
        plat::GetWindowRect(d, &r);
        Press(plat::VK_ESCAPE);
    };
    EXPECT_EQ(f.ChooseFile(), 1);
    // 800 and 600 are the screen size set in SetUp. A dialog 400 wide would have its left edge at
    // 200.
    EXPECT_EQ(r.left, (800 - r.Width()) / 2);
    EXPECT_EQ(r.top, (600 - r.Height()) / 2);
}

TEST_F(ChooseFileTest, AnOpenFileIsRefused)
{
    Touch("a.rur");
    V_FileStream f;
    ASSERT_EQ(f.InitFromPath(dir + "a.rur"), 0);
    ASSERT_EQ(f.Open(), 0);
    // Kind 6 would show a dialog for a closed file, so the refusal can only come from the file
    // being open.
    ASSERT_EQ(f.SetDialog(6, "Open"), 0);
    RecordingReporter reporter;
    EXPECT_EQ(f.ChooseFile(&reporter), 1);
    EXPECT_EQ(g_alerts, std::vector<std::string>{"File problem! File already open!"});
    // Without a reporter the refusal stands, shown to nobody.
    EXPECT_EQ(f.ChooseFile(), 1);
    EXPECT_EQ(g_alerts.size(), 1u);
    EXPECT_EQ(g_shownCount, 0);
    EXPECT_EQ(f.GetFileName(), "a.rur");
    EXPECT_EQ(f.CloseFile(), 0);
}

TEST_F(ChooseFileTest, SetDialogSetsTheModeAndAddFilterTheMissingType)
{
    struct Case {
        int32_t kind;
        int32_t mode;
    };
    // A mode of -1 marks a kind that leaves the mode as it was.
    const Case cases[] = {{1, kStreamWriting}, {4, kStreamWriting}, {5, kStreamReading}, {7, -1},
                          {10, kStreamReading}, {11, -1}, {12, kStreamWriting}, {13, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both starting modes are tried, because with one alone a kind that sets that very mode
        // would look the same as a kind that changes nothing.
        for (int32_t before : {kStreamReading, kStreamWriting}) {
            V_FileStream f;
            // Kind 8 is not in the table, so the check of DialogKind cannot pass on the value from
            // Init.
            ASSERT_EQ(f.Init(8, 0, 0, "", ""), 0);
            ASSERT_EQ(f.SetMode(before), 0);
            ASSERT_EQ(f.SetDialog(c.kind, "T"), 0);
            EXPECT_EQ(f.Mode(), c.mode < 0 ? before : c.mode);
            EXPECT_EQ(f.DialogKind(), c.kind);
            EXPECT_STREQ(f.DialogTitle(), "T");
        }
    }
    V_FileStream f;
    ASSERT_EQ(f.Init(6, 0, 0, "", ""), 0);
    ASSERT_EQ(f.AddFilter(FourCC("BMP\0"), "Bitmaps|*.BMP|"), 0);
    // The type is already filled by now, so this filter must not replace BMP.
    ASSERT_EQ(f.AddFilter(FourCC("JPG\0"), "JPEG|*.JPG|"), 0);
    EXPECT_STREQ(f.Extension(), "BMP");  // the first type registered
    EXPECT_EQ(f.FileType(), FourCC("BMP\0"));
}

TEST_F(ChooseFileTest, TheProbeRaisesTheNameLimitsAndSetsThePlatform)
{
    // Starts from the short limits, because SetUp's 255 would hide a probe that does nothing.
    // TearDown restores the real values.
    gMaxNameLength = 8;
    gMaxSuffixLength = 3;
    ProbeFileSystem();
    EXPECT_EQ(gMaxNameLength, 255);
    EXPECT_EQ(gMaxSuffixLength, 255);
    EXPECT_EQ(gPlatformId, 2);
}

// A folder the file system cannot be asked about still gets long names, not the 8 and 3
// (with which no ".TMP" save name would fit).
TEST_F(ChooseFileTest, AProbeThatCannotAskStillAllowsLongNames)
{
    gMaxNameLength = 8;
    gMaxSuffixLength = 3;
    ProbeFileSystem("/no/such/folder/for/the/probe");
    EXPECT_EQ(gMaxNameLength, 255);
    EXPECT_EQ(gMaxSuffixLength, 255);
    V_FileStream f;
    // "GARDEN.RUR" before the last dot is already ten characters, so the path is accepted only if
    // the limit of eight was raised.
    EXPECT_EQ(f.InitFromPath("/tmp/GARDEN.RUR.TMP"), 0);
    EXPECT_EQ(f.GetFileName(), "GARDEN.RUR.TMP");
}

}  // namespace
