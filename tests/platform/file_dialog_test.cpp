// The Open and Save dialogs on the headless screen: what the lists show, choosing by
// mouse and keyboard, the lists' scroll bars, folder navigation, types, names typed with
// and without extension, the refusals and prompts, cancelling, and the hook.
#include "window_testing.h"

#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/file_dialog.h"
#include "plat/keys.h"
#include "plat/menu.h"
#include "plat/metrics.h"
#include "plat/msgbox.h"
#include "plat/screen.h"
#include "plat/scrollbar.h"
#include "tests/framework/write_rights.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::testing {
namespace {

namespace fs = std::filesystem;

std::function<void(HWND)> g_onShown;
void OnShown(HWND dialog)
{
    if (g_onShown) g_onShown(dialog);
}

std::vector<std::string> g_boxes;
int32_t g_boxAnswer = IDOK;
int32_t RecordBox(const char* text, const char*, uint32_t)
{
    g_boxes.emplace_back(text);
    return g_boxAnswer;
}

class FileDialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        std::string templ = (fs::temp_directory_path() / "yd_dlg_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir = fs::canonical(templ).string() + "/";
        frame = MakeTopLevel("F", {10, 10, 600, 440}, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        test::RunUntilIdle();
        test::SetFileDialogShownHook(OnShown);
        test::SetMessageBoxObserver(RecordBox);
        g_boxes.clear();
        g_boxAnswer = IDOK;
    }
    void TearDown() override
    {
        test::SetFileDialogShownHook(nullptr);
        test::SetMessageBoxObserver(nullptr);
        g_onShown = nullptr;
        WindowTest::TearDown();
        fs::remove_all(dir);
    }

    void Touch(const std::string& relative) { std::ofstream(dir + relative) << "x"; }
    void Folder(const std::string& relative) { fs::create_directories(dir + relative); }

    static void Press(int32_t vk)
    {
        test::KeyDown(vk);
        test::KeyUp(vk);
    }
    // Letters (typed in lower case), digits and dots.
    static void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == '.') Press(VK_OEM_PERIOD);
            else if (c >= 'a' && c <= 'z') Press(c - 'a' + 'A');
            else Press(c);
        }
    }
    // Runs what is queued as the dialog's own loop would, dialog navigation included.
    static void Pump(HWND dialog)
    {
        MSG m;
        while (IsWindow(dialog) && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    static void Click(Point p)
    {
        test::MouseDown(p);
        test::MouseUp(p);
    }
    static Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    static Point CentreOf(HWND h)
    {
        Rect r{};
        GetWindowRect(h, &r);
        return Centre(r);
    }
    static Point EntryPoint(HWND list, int32_t index)
    {
        Rect r{};
        EXPECT_TRUE(test::FileListEntryRect(list, index, &r));
        return Centre(r);
    }
    static std::vector<std::string> Entries(HWND list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < test::FileListCount(list); ++i) {
            char buf[256] = {};
            test::FileListEntry(list, i, buf, sizeof buf);
            out.emplace_back(buf);
        }
        return out;
    }
    static std::string Text(HWND h)
    {
        char buf[1024] = {};
        GetWindowText(h, buf, sizeof buf);
        return buf;
    }
    // The index of the entry that reads `name`, -1 for none.
    static int32_t IndexOf(HWND list, const std::string& name)
    {
        const auto all = Entries(list);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == name) return static_cast<int32_t>(i);
        return -1;
    }

    static bool HasBar(HWND list) { return (GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL) != 0; }
    static Rect Bar(HWND list) { return ListBarOnScreen(list); }
    static std::pair<int32_t, int32_t> ThumbOnScreen(HWND list) { return ThumbRowsOnScreen(list); }
    static constexpr int32_t kBar = metrics::kScrollBar;

    OPENFILENAME Request(const char* filter, const char* initialName, uint32_t flags)
    {
        std::snprintf(file, sizeof file, "%s", initialName);
        title[0] = '\0';
        OPENFILENAME o;
        o.lStructSize = sizeof o;
        o.hwndOwner = frame;
        o.lpstrFilter = filter;
        o.nFilterIndex = 1;
        o.lpstrFile = file;
        o.nMaxFile = sizeof file;
        o.lpstrFileTitle = title;
        o.nMaxFileTitle = sizeof title;
        o.lpstrInitialDir = dir.c_str();
        o.Flags = flags;
        o.lpstrDefExt = "RUR";
        return o;
    }

    static constexpr char kFilter[] = "Plans (*.RUR)\0*.RUR\0Pictures\0*.BMP;*.JPG\0All Files (*.*)\0*.*\0";
    static constexpr uint32_t kOpenFlags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    static constexpr uint32_t kSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                                           OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN;

    std::string dir;
    HWND frame = nullptr;
    char file[1024] = {};
    char title[256] = {};
};

TEST_F(FileDialogTest, ListsShowSubfoldersAndMatchingFilesInByteOrderWhateverTheirCase)
{
    Touch("b.rur");
    Touch("A.RUR");
    Touch("C.Rur");
    Touch("notes.txt");
    Touch("pic.bmp");
    Touch(".hidden.rur");
    Folder("zeta");
    Folder("Alpha");
    std::vector<std::string> files, folders, pictures, shown;
    g_onShown = [&](HWND d) {
        files = Entries(GetDlgItem(d, test::kFileList));
        folders = Entries(GetDlgItem(d, test::kFileFolderList));
        shown = {Text(GetDlgItem(d, test::kFileFolderText)), Text(d), Text(GetDlgItem(d, test::kFileNameField))};
        // A type chosen from the list (keyboard on the closed drop-down) relists the files.
        SetFocus(GetDlgItem(d, test::kFileTypeChoice));
        Press(VK_DOWN);
        Pump(d);
        pictures = Entries(GetDlgItem(d, test::kFileList));
        Press(VK_ESCAPE);
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    o.lpstrTitle = "Open Plan";
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(files, (std::vector<std::string>{"A.RUR", "C.Rur", "b.rur"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"..", "Alpha", "zeta"}));
    EXPECT_EQ(pictures, (std::vector<std::string>{"pic.bmp"}));
    EXPECT_EQ(shown, (std::vector<std::string>{dir, "Open Plan", ""}));
}

TEST_F(FileDialogTest, AFileIsChosenByMouseOrKeyboard)
{
    Touch("alpha.rur");
    Touch("beta.rur");
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
        const char* chosen;
    };
    const Case cases[] = {
        {"press then Open",
         [](HWND d) {
             HWND list = GetDlgItem(d, test::kFileList);
             Click(EntryPoint(list, 1));
             Pump(d);
             EXPECT_EQ(Text(GetDlgItem(d, test::kFileNameField)), "beta.rur");
             Click(CentreOf(GetDlgItem(d, IDOK)));
         },
         "beta.rur"},
        {"double click",
         [](HWND d) {
             const Point p = EntryPoint(GetDlgItem(d, test::kFileList), 0);
             Click(p);
             Click(p);
         },
         "alpha.rur"},
        {"Tab to the list, Down, Down, Return",
         [](HWND) {
             Press(VK_TAB);
             Press(VK_DOWN);
             Press(VK_DOWN);
             Press(VK_RETURN);
         },
         "beta.rur"},
        {"name typed, Return", [](HWND) { Type("alpha.rur"); Press(VK_RETURN); }, "alpha.rur"},
        {"name in another case finds the file",
         [](HWND d) {
             SetWindowText(GetDlgItem(d, test::kFileNameField), "BETA.RUR");
             Press(VK_RETURN);
         },
         "beta.rur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_onShown = c.act;
        OPENFILENAME o = Request(kFilter, "", kOpenFlags);
        o.nFilterIndex = 3;
        ASSERT_TRUE(GetOpenFileName(&o));
        EXPECT_EQ(std::string(file), dir + c.chosen);
        EXPECT_STREQ(title, c.chosen);
        EXPECT_EQ(o.nFileOffset, dir.size());
        EXPECT_EQ(o.nFileExtension, std::string(file).size() - 3);
        EXPECT_EQ(o.nFilterIndex, 3u);
        EXPECT_TRUE(g_boxes.empty());
    }
}

TEST_F(FileDialogTest, ALongListScrollsByItsBarInStepWithKeysAndChoices)
{
    for (int i = 0; i < 30; ++i) Touch((i < 10 ? "f0" : "f") + std::to_string(i) + ".rur");
    g_onShown = [&](HWND d) {
        HWND files = GetDlgItem(d, test::kFileList);
        HWND folders = GetDlgItem(d, test::kFileFolderList);
        Pump(d);
        // The folder list (".." alone) fits: no bar, its rows as wide as inside its border.
        Rect outer{};
        GetWindowRect(folders, &outer);
        EXPECT_FALSE(HasBar(folders));
        EXPECT_EQ(ClientOnScreen(folders).Width(), outer.Width() - 2);
        // Nine of thirty files show: a bar inside the border, the rows narrowed by it.
        GetWindowRect(files, &outer);
        ASSERT_TRUE(HasBar(files));
        EXPECT_EQ(ClientOnScreen(files).Width(), outer.Width() - 2 - kBar);
        const Rect bar = Bar(files);
        EXPECT_EQ(bar.right, outer.right - 1);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(files, SB_VERT, &si));
        EXPECT_EQ(si.nMax - si.nMin, 21);
        EXPECT_EQ(si.nPage, 9u);
        const int32_t track = bar.Height() - 2 * kBar;
        const int32_t length = (track * 9 * 2 + 30) / 60;
        const auto atTop = ThumbOnScreen(files);
        EXPECT_EQ(atTop, std::make_pair(bar.top + kBar, bar.top + kBar + length - 1));

        // A click on the down arrow: one row.
        const int32_t mid = bar.left + kBar / 2;
        Click({mid, bar.bottom - kBar / 2});
        Pump(d);
        EXPECT_EQ(GetScrollPos(files, SB_VERT), 1);
        Rect row{};
        EXPECT_FALSE(test::FileListEntryRect(files, 0, &row));
        ASSERT_TRUE(test::FileListEntryRect(files, 1, &row));
        EXPECT_EQ(row.top, bar.top);
        // In the track below the thumb: a page of nine rows.
        Click({mid, ThumbOnScreen(files).second + 4});
        Pump(d);
        EXPECT_EQ(GetScrollPos(files, SB_VERT), 10);
        EXPECT_TRUE(test::FileListEntryRect(files, 18, &row));
        // The thumb dragged to the bottom shows the last file.
        const int32_t grab = (ThumbOnScreen(files).first + ThumbOnScreen(files).second) / 2;
        test::MouseDown({mid, grab});
        test::MouseMoveTo({mid, bar.bottom + 50});
        test::MouseUp({mid, bar.bottom + 50});
        Pump(d);
        EXPECT_EQ(GetScrollPos(files, SB_VERT), 21);
        EXPECT_EQ(ThumbOnScreen(files).second, bar.bottom - kBar - 1);
        EXPECT_EQ(test::FileListSelection(files), -1);  // scrolling chose nothing
        Click(EntryPoint(files, 29));
        Pump(d);
        EXPECT_EQ(test::FileListSelection(files), 29);
        EXPECT_EQ(Text(GetDlgItem(d, test::kFileNameField)), "f29.rur");

        // Keys move the selection into view and the thumb with it.
        Press(VK_HOME);
        Pump(d);
        EXPECT_EQ(GetScrollPos(files, SB_VERT), 0);
        EXPECT_EQ(ThumbOnScreen(files), atTop);
        Press(VK_END);
        Pump(d);
        EXPECT_EQ(GetScrollPos(files, SB_VERT), 21);
        EXPECT_EQ(ThumbOnScreen(files).second, bar.bottom - kBar - 1);

        // A type that matches nothing empties the list, and the bar goes with the rows.
        HWND type = GetDlgItem(d, test::kFileTypeChoice);
        for (int32_t choice : {1, 2}) {
            SendMessage(type, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
            SendMessage(d, WM_COMMAND, MAKEWPARAM(test::kFileTypeChoice, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(type));
            Pump(d);
            EXPECT_EQ(HasBar(files), choice == 2);
        }
        EXPECT_EQ(ThumbOnScreen(files), atTop);
        Press(VK_END);  // the list kept the focus
        Pump(d);
        Click(CentreOf(GetDlgItem(d, IDOK)));
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_EQ(std::string(file), dir + "f29.rur");
}

TEST_F(FileDialogTest, FoldersAreEnteredAndLeft)
{
    Folder("sub/deeper");
    Touch("sub/deeper/x.rur");
    Touch("sub/y.rur");
    g_onShown = [&](HWND d) {
        HWND folders = GetDlgItem(d, test::kFileFolderList);
        HWND files = GetDlgItem(d, test::kFileList);
        // Double click on "sub".
        const Point p = EntryPoint(folders, IndexOf(folders, "sub"));
        Click(p);
        Click(p);
        Pump(d);
        EXPECT_EQ(Text(GetDlgItem(d, test::kFileFolderText)), dir + "sub/");
        EXPECT_EQ(Entries(files), std::vector<std::string>{"y.rur"});
        // Keyboard: the folder list, "deeper" (after ".."), Return.
        SetFocus(folders);
        Press(VK_HOME);
        Press(VK_DOWN);
        Press(VK_RETURN);
        Pump(d);
        EXPECT_EQ(Entries(files), std::vector<std::string>{"x.rur"});
        // ".." twice leads back; a folder typed in the name field opens too.
        for (int i = 0; i < 2; ++i) {
            SetFocus(folders);
            Press(VK_HOME);
            Press(VK_RETURN);
            Pump(d);
        }
        EXPECT_EQ(Text(GetDlgItem(d, test::kFileFolderText)), dir);
        SetFocus(GetDlgItem(d, test::kFileNameField));
        Type("sub");
        Press(VK_RETURN);
        Pump(d);
        EXPECT_EQ(Text(GetDlgItem(d, test::kFileFolderText)), dir + "sub/");
        Type("y");
        Press(VK_RETURN);
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_EQ(std::string(file), dir + "sub/y.rur");  // the default extension completed it
}

TEST_F(FileDialogTest, APatternInTheNameFieldFiltersTheList)
{
    Touch("a.rur");
    Touch("b.mvr");
    Touch("c.txt");
    std::vector<std::string> initial, typed;
    g_onShown = [&](HWND d) {
        HWND files = GetDlgItem(d, test::kFileList);
        initial = Entries(files);
        SendMessage(GetDlgItem(d, test::kFileNameField), EM_SETSEL, 0, -1);
        SetWindowText(GetDlgItem(d, test::kFileNameField), "*.txt");
        Press(VK_RETURN);
        Pump(d);
        typed = Entries(files);
        Press(VK_ESCAPE);
    };
    OPENFILENAME o = Request(kFilter, "*.RUR;*.MVR", kOpenFlags);
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(initial, (std::vector<std::string>{"a.rur", "b.mvr"}));
    EXPECT_EQ(typed, std::vector<std::string>{"c.txt"});
}

TEST_F(FileDialogTest, Utf8NamesShowInTheCodePageAndAreHandedBackAsTheyAre)
{
    // Names on disk are UTF-8: "jardín", "café.rur" and "plan ✓.rur" (no check mark in
    // the code page). The dialog shows them in the code page, '?' for what it lacks, and
    // hands back the true path whichever way the name was chosen.
    const std::string folder = "jard\xC3\xADn";
    const std::string cafe = "caf\xC3\xA9.rur";
    const std::string check = "plan \xE2\x9C\x93.rur";
    Folder(folder);
    Touch(folder + "/" + cafe);
    Touch(folder + "/" + check);
    std::vector<std::string> folders, files;
    std::string label, field;
    g_onShown = [&](HWND d) {
        HWND folderList = GetDlgItem(d, test::kFileFolderList);
        folders = Entries(folderList);
        const Point p = EntryPoint(folderList, IndexOf(folderList, "jard\xEDn"));
        Click(p);
        Click(p);
        Pump(d);
        label = Text(GetDlgItem(d, test::kFileFolderText));
        HWND list = GetDlgItem(d, test::kFileList);
        files = Entries(list);
        Click(EntryPoint(list, IndexOf(list, "plan ?.rur")));
        Pump(d);
        field = Text(GetDlgItem(d, test::kFileNameField));
        Click(CentreOf(GetDlgItem(d, IDOK)));
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_EQ(folders, (std::vector<std::string>{"..", "jard\xEDn"}));
    EXPECT_EQ(label, dir + "jard\xEDn/");
    EXPECT_EQ(files, (std::vector<std::string>{"caf\xE9.rur", "plan ?.rur"}));
    EXPECT_EQ(field, "plan ?.rur");
    EXPECT_EQ(std::string(file), dir + folder + "/" + check);
    EXPECT_EQ(std::string(title), check);
    EXPECT_EQ(o.nFileOffset, dir.size() + folder.size() + 1);

    struct Case {
        const char* how;
        const char* initial;
        std::function<void(HWND)> act;
        std::string chosen;
        std::vector<std::string> boxes;
    };
    const Case saves[] = {
        {"a code-page name typed is written in UTF-8", "",
         [](HWND d) {
             SetWindowText(GetDlgItem(d, test::kFileNameField), "\xE9t\xE9 \x80");  // été €
             Press(VK_RETURN);
         },
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC.RUR", {}},
        {"an existing name offered first keeps its letters", check.c_str(), [](HWND) { Press(VK_RETURN); }, check,
         {"plan ?.rur already exists.\nDo you want to replace it?"}},
        {"a name picked from the list keeps its letters", "",
         [&](HWND d) {
             HWND list = GetDlgItem(d, test::kFileList);
             Click(EntryPoint(list, IndexOf(list, "plan ?.rur")));
             Pump(d);
             Click(CentreOf(GetDlgItem(d, IDOK)));
         },
         check, {"plan ?.rur already exists.\nDo you want to replace it?"}},
    };
    const std::string inFolder = dir + folder + "/";
    for (const Case& c : saves) {
        SCOPED_TRACE(c.how);
        g_boxes.clear();
        g_boxAnswer = IDYES;
        g_onShown = c.act;
        OPENFILENAME save = Request(kFilter, c.initial, kSaveFlags);
        save.lpstrInitialDir = inFolder.c_str();
        ASSERT_TRUE(GetSaveFileName(&save));
        EXPECT_EQ(std::string(file), inFolder + c.chosen);
        EXPECT_EQ(g_boxes, c.boxes);
    }
}

TEST_F(FileDialogTest, SaveNamesGetTheDefaultExtensionUnlessTheyEndInADot)
{
    struct Case {
        const char* typed;
        const char* chosen;
        uint16_t extensionAt;  // from the end of the path
    };
    const Case cases[] = {
        {"plan", "plan.RUR", 3},
        {"plan.jpeg", "plan.jpeg", 4},
        {"plan.", "plan", 0},
        {"a.b.c", "a.b.c", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        g_onShown = [&](HWND) { Type(c.typed); Press(VK_RETURN); };
        OPENFILENAME o = Request(kFilter, "*.RUR", kSaveFlags);
        ASSERT_TRUE(GetSaveFileName(&o));
        EXPECT_EQ(std::string(file), dir + c.chosen);
        EXPECT_EQ(o.nFileExtension, std::string(file).size() - c.extensionAt);
        EXPECT_TRUE(g_boxes.empty());  // a save may name a file that is not there yet
    }
}

TEST_F(FileDialogTest, ReplacingAFileIsAskedAndARefusalKeepsTheDialog)
{
    Touch("old.rur");
    int32_t stillUp = 0;
    g_onShown = [&](HWND d) {
        g_boxAnswer = IDNO;
        Type("old");
        Press(VK_RETURN);
        Pump(d);
        stillUp = IsWindow(d) ? 1 : 0;
        g_boxAnswer = IDYES;
        Press(VK_RETURN);
    };
    OPENFILENAME o = Request(kFilter, "", kSaveFlags);
    ASSERT_TRUE(GetSaveFileName(&o));
    EXPECT_EQ(stillUp, 1);
    EXPECT_EQ(std::string(file), dir + "old.rur");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0], "old.rur already exists.\nDo you want to replace it?");
}

// Whatever the alert (a replace answered No, a missing file, a read-only one), the name it
// was about is selected again afterwards, so the next name typed replaces it.
TEST_F(FileDialogTest, AfterAnAlertANewNameReplacesTheOneRefused)
{
    Touch("old.rur");
    Touch("locked.rur");
    ::chmod((dir + "locked.rur").c_str(), 0444);
    ::chmod(dir.c_str(), 0755);
    struct Case {
        const char* refused;
        bool save;
        int32_t answer;
        const char* chosen;
        bool readOnly;  // the refusal needs a user who may not write the file
    };
    const Case cases[] = {
        {"old", true, IDNO, "new.RUR", false},
        {"locked", true, IDOK, "new.RUR", true},
        {"nothere", false, IDOK, "old.rur", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        // One bit for each thing that went wrong, so that a child's exit code can tell it.
        auto run = [&]() {
            g_boxes.clear();
            g_boxAnswer = c.answer;
            HWND field = nullptr;
            int32_t selStart = -1, selEnd = -1;
            g_onShown = [&](HWND d) {
                field = GetDlgItem(d, test::kFileNameField);
                Type(c.refused);
                Press(VK_RETURN);
                Pump(d);
                SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
                Type(c.save ? "new" : "old");
                Press(VK_RETURN);
            };
            OPENFILENAME o = Request(kFilter, "", c.save ? kSaveFlags : kOpenFlags);
            int wrong = 0;
            if (!(c.save ? GetSaveFileName(&o) : GetOpenFileName(&o)))
                wrong |= 1;
            if (g_boxes.size() != 1u)
                wrong |= 2;
            if (selStart != 0 || selEnd != static_cast<int32_t>(std::strlen(c.refused)))
                wrong |= 4;
            if (std::string(file) != dir + c.chosen)
                wrong |= 8;
            return wrong;
        };
        // The superuser may write read-only files: such a case runs in a child that has
        // given the right up.
        const std::optional<int> wrong = c.readOnly ? write_rights::RunWithoutWriteRights(run) : run();
        if (!wrong)
            GTEST_SKIP() << "cannot give up write rights here";
        EXPECT_EQ(*wrong, 0) << "1 not chosen, 2 not one alert, 4 the refused name not selected, 8 another name";
    }
}

TEST_F(FileDialogTest, OpenRefusesAMissingFile)
{
    g_onShown = [&](HWND) {
        Type("nothere");
        Press(VK_RETURN);
        Press(VK_ESCAPE);
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    EXPECT_FALSE(GetOpenFileName(&o));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "nothere.RUR\nFile not found.\nCheck the file name and try again.");

}

TEST_F(FileDialogTest, SaveRefusesAReadOnlyFile)
{
    Touch("locked.rur");
    ::chmod((dir + "locked.rur").c_str(), 0444);
    ::chmod(dir.c_str(), 0755);
    g_onShown = [&](HWND) {
        Type("locked");
        Press(VK_RETURN);
        Press(VK_ESCAPE);
    };
    // The superuser may write read-only files: as the superuser the dialog runs in a child
    // that has given the right up, and answers with a bit for each thing that went wrong.
    const std::optional<int> wrong = write_rights::RunWithoutWriteRights([&]() {
        OPENFILENAME o = Request(kFilter, "", kSaveFlags);
        int out = GetSaveFileName(&o) ? 1 : 0;
        if (g_boxes != std::vector<std::string>{"locked.rur\nThis file is read-only.\nUse a different name."})
            out |= 2;
        return out;
    });
    if (!wrong)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*wrong, 0) << "1 the name was chosen, 2 not the one read-only alert";
}

TEST_F(FileDialogTest, CancelInAnyWayLeavesTheRequestAlone)
{
    Touch("a.rur");
    struct Case {
        const char* how;
        std::function<void(HWND)> act;
    };
    const Case cases[] = {
        {"Escape", [](HWND) { Type("a"); Press(VK_ESCAPE); }},
        {"Cancel button", [](HWND d) { Type("a"); Click(CentreOf(GetDlgItem(d, IDCANCEL))); }},
        {"closed", [](HWND d) { PostMessage(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_onShown = c.act;
        OPENFILENAME o = Request(kFilter, "*.RUR", kOpenFlags);
        EXPECT_FALSE(GetOpenFileName(&o));
        EXPECT_STREQ(file, "*.RUR");
        EXPECT_STREQ(title, "");
        EXPECT_EQ(o.nFilterIndex, 1u);
        EXPECT_TRUE(IsWindowEnabled(frame));
    }
}

TEST_F(FileDialogTest, APathTooLongForTheBufferIsNotChosen)
{
    Touch("a.rur");
    g_onShown = [](HWND) { Type("a"); Press(VK_RETURN); };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags);
    o.nMaxFile = static_cast<uint32_t>(dir.size() + 5);  // one short of dir + "a.rur"
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_STREQ(file, "");
}

// The hook sees the dialog set up, then every command before the dialog does.
std::vector<uint32_t> g_hooked;
uintptr_t SwallowOk(HWND dialog, uint32_t message, WPARAM wParam, LPARAM)
{
    g_hooked.push_back(message);
    if (message == WM_INITDIALOG) {
        EXPECT_NE(GetDlgItem(dialog, IDOK), nullptr);
    }
    return message == WM_COMMAND && LOWORD(wParam) == IDOK ? 1 : 0;
}

TEST_F(FileDialogTest, TheHookSeesInitAndCommandsAndMayTakeThem)
{
    Touch("a.rur");
    g_hooked.clear();
    int32_t stillUp = 0;
    g_onShown = [&](HWND d) {
        Type("a");
        Press(VK_RETURN);  // taken by the hook: nothing chosen
        Pump(d);
        stillUp = IsWindow(d) ? 1 : 0;
        Press(VK_ESCAPE);
    };
    OPENFILENAME o = Request(kFilter, "", kOpenFlags | OFN_ENABLEHOOK);
    o.lpfnHook = SwallowOk;
    EXPECT_FALSE(GetOpenFileName(&o));
    EXPECT_EQ(stillUp, 1);
    ASSERT_FALSE(g_hooked.empty());
    EXPECT_EQ(g_hooked.front(), static_cast<uint32_t>(WM_INITDIALOG));
    EXPECT_EQ(g_hooked.back(), static_cast<uint32_t>(WM_COMMAND));
}

// The real box this time: once it is answered, the dialog under it is the active window
// again with the focus back in its name field, so what is typed next reaches it.
TEST_F(FileDialogTest, AfterTheReplaceBoxTheDialogTakesKeysAgain)
{
    Touch("old.rur");
    test::SetMessageBoxObserver(nullptr);
    HWND activeAfter = nullptr, focusAfter = nullptr, nameField = nullptr;
    g_onShown = [&](HWND d) {
        nameField = GetDlgItem(d, test::kFileNameField);
        Type("old");
        Press(VK_RETURN);
        Press(VK_ESCAPE);  // the box's No
        Pump(d);
        ASSERT_TRUE(IsWindow(d));
        activeAfter = GetActiveWindow();
        focusAfter = GetFocus();
        if (activeAfter != d) {
            // Keys would reach nothing: end the dialog so the failure shows.
            PostMessage(d, WM_CLOSE, 0, 0);
            return;
        }
        Type("new");
        Press(VK_RETURN);
    };
    OPENFILENAME o = Request(kFilter, "", kSaveFlags);
    EXPECT_TRUE(GetSaveFileName(&o));
    EXPECT_NE(activeAfter, nullptr);
    EXPECT_EQ(focusAfter, nameField);
    // The name refused was selected again: what was typed took its place.
    EXPECT_EQ(std::string(file), dir + "new.RUR");
    // The dialog gone, its owner is active again.
    EXPECT_EQ(GetActiveWindow(), frame);
}

// Type-ahead: the menu keys, the name and Return all typed before the menu has even
// opened. The loop of the menu takes only its own keys; the rest wait in the queue and
// reach the Save dialog that the command opens.
TEST_F(FileDialogTest, KeysTypedBeforeTheDialogOpensReachIt)
{
    HMENU bar = CreateMenu();
    HMENU fileMenu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(fileMenu, MF_STRING, 101, "Save &As..."));
    ASSERT_TRUE(AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(fileMenu), "&File"));
    SetMenu(frame, bar);
    SetActiveWindow(frame);
    SetFocus(frame);
    int32_t opened = 0;
    bool chosen = false;
    g_hooks[frame] = [&](HWND, uint32_t m, WPARAM w, LPARAM, LRESULT*) {
        if (m != WM_COMMAND || LOWORD(w) != 101) return false;
        ++opened;
        OPENFILENAME o = Request(kFilter, "", kSaveFlags);
        chosen = GetSaveFileName(&o);
        return true;
    };
    test::KeyDown(VK_MENU);
    Press('F');
    test::KeyUp(VK_MENU);
    Press('A');
    Type("plan");
    Press(VK_RETURN);
    test::RunUntilIdle();
    g_hooks.erase(frame);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::string(file), dir + "plan.RUR");
    EXPECT_EQ(GetActiveWindow(), frame);
}

}  // namespace
}  // namespace plat::testing
