// Printing: the destinations (CUPS through lpstat and lp, or a PDF file), the Print and
// Print Setup dialogs, printer contexts over page sections, and jobs that cairo writes
// as one PDF.
#include "plat/print.h"

#include "control_internal.h"
#include "dc_internal.h"
#include "font_internal.h"

#include "plat/codepage.h"
#include "plat/controls.h"
#include "plat/dialog_nav.h"
#include "plat/file_dialog.h"
#include "plat/file_layer.h"
#include "plat/msgbox.h"
#include "plat/window.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The environment handed to posix_spawnp, so lpstat and lp run with this program's own variables.
extern char** environ;

namespace plat {

// Page contexts are laid out in pixels at this density while cairo works in points, 72 to the
// inch, so each crossing between the two scales by 300/72 or 72/300.
constexpr int kPrinterDpi = 300;
// Doubles as the text shown in the destination list and as the value that StartDoc and MayWritePdf
// compare against to choose the file path over lp.
constexpr const char* kPdfFileDestination = "PDF file";

// One record type stands behind both handles of a PRINTDLG. PrintDlg writes all its fields to both
// blocks, but JoinPrinterBlocks takes destination and file from the names block and the rest from
// the mode block.
struct PrintBlockRec {
    Paper paper = Paper::A4;
    bool landscape = false;
    int32_t copies = 1;
    std::string destination;  // a CUPS printer's name, or kPdfFileDestination
    std::string file;         // the PDF file's path
};

// A line of text drawn on the open page (NotePageText), in page pixels.
struct PageText {
    int32_t x = 0;
    int32_t baseline = 0;
    int32_t charHeight = 0;
    std::string utf8;
};

// The job a printer context carries from StartDoc to EndDoc or AbortDoc.
struct PrintJobState {
    PrintBlockRec setup;
    Size paperPt{};
    // Non-null exactly while a document is open: StartDoc refuses to start a second one, and the
    // page calls and EndDoc refuse to run without it.
    cairo_surface_t* pdf = nullptr;
    // The PDF surface keeps this vector's address as its stream closure, so the vector must stay
    // in place for as long as the surface exists.
    std::vector<unsigned char> bytes;  // the PDF as cairo writes it
    FileReplacement pdfFile;           // a PDF file's new version, from StartDoc on
    std::string tempPath;              // the copy handed to a printer
    std::string name;
    bool pageOpen = false;
    int32_t pages = 0;
    std::vector<PageText> texts;  // the open page's lines
    // Covers a context dropped with its document still open. Destroying the surface finishes the
    // PDF, which can still write into bytes, so it must happen here in the body, before the
    // members are destroyed.
    ~PrintJobState()
    {
        if (pdf != nullptr) cairo_surface_destroy(pdf);
        if (!tempPath.empty()) std::remove(tempPath.c_str());
    }
};

namespace {

// The face the pages' text is written in: DejaVu Sans, read once and kept for the
// program's life (cairo's font caches refer to it). Null when it cannot be read: the pages
// then carry their pictures only. Our own FreeType face, not a fontconfig lookup.
cairo_font_face_t* PageTextFace()
{
    // The initializer runs once, and its result is kept even when it is null, so a font that could
    // not be read is not tried again on later pages.
    static cairo_font_face_t* face = []() -> cairo_font_face_t* {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) return nullptr;
        FT_Face ft = nullptr;
        if (FT_New_Face(library, (std::string(font::kDejaVuDir) + "DejaVuSans.ttf").c_str(), 0, &ft) != 0) {
            FT_Done_FreeType(library);
            return nullptr;
        }
        cairo_font_face_t* made = cairo_ft_font_face_create_for_ft_face(ft, 0);
        // cairo reports failure through the returned face's status. The cleanup goes from user to
        // used: cairo's face, then the FreeType face, then the library that owns it.
        if (cairo_font_face_status(made) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(made);
            FT_Done_Face(ft);
            FT_Done_FreeType(library);
            return nullptr;
        }
        return made;
    }();
    return face;
}

// A handle is the address of its record. Holding the records through unique_ptr keeps those
// addresses fixed when the vector grows or an entry is erased from the middle.
std::vector<std::unique_ptr<PrintBlockRec>> g_blocks;
test::PrintDialogShownHook g_shownHook = nullptr;
int g_technology = -1;
std::string g_failure;  // why the last StartDoc or EndDoc failed (LastPrintFailure)

HPRINTBLOCK NewBlock(const PrintBlockRec& from)
{
    g_blocks.push_back(std::make_unique<PrintBlockRec>(from));
    return g_blocks.back().get();
}

// Looks the handle up by address without reading through it, so null or a handle that is not in
// the list answers null.
PrintBlockRec* BlockOf(HPRINTBLOCK h)
{
    for (auto& b : g_blocks)
        if (b.get() == h) return b.get();
    return nullptr;
}

// Runs argv (found on PATH, no shell) and answers its exit status, or -1 when it could
// not run or did not exit normally. Its standard output goes to *out when out is given.
int RunProgram(const std::vector<std::string>& args, std::string* out)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer. The other entries point
    // into args, which outlives the call.
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) {
        if (pipe(pipeFds) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        // The actions run in the child in the order added: the pipe's write end becomes standard
        // output first, and only then are both original descriptors closed.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    }
    // With an empty standard input the child cannot sit waiting for something to be typed.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", 0, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, with 0 for success, so errno is not consulted
    // here.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out != nullptr) {
        // The parent's copy of the write end must go before reading. While it stays open, read
        // would never report end of file, even after the child has exited.
        close(pipeFds[1]);
        if (spawned == 0) {
            char buffer[512];
            ssize_t n = 0;
            // Output is drained before waitpid: a child that fills the pipe blocks until someone
            // reads, so waiting first could hang both sides. The size test comes after the read,
            // so a block read once 65536 bytes are held is dropped.
            while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 && out->size() < 65536)
                out->append(buffer, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    // A signal arriving during the wait only interrupts it, so EINTR tries again; any other error
    // gives up with -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The printer `lpstat -d` names ("system default destination: NAME"), or empty.
std::string CupsDefaultPrinter()
{
    std::string out;
    if (RunProgram({"lpstat", "-d"}, &out) != 0) return {};
    const std::string key = "system default destination:";
    const size_t at = out.find(key);
    if (at == std::string::npos) return {};
    // For "system default destination: Office" and a newline, the key ends at 27, the blank is
    // skipped to 28, and the name runs from there up to the newline at 34, giving "Office".
    size_t begin = at + key.size();
    while (begin < out.size() && (out[begin] == ' ' || out[begin] == '\t')) ++begin;
    size_t end = begin;
    while (end < out.size() && out[end] != '\n' && out[end] != '\r' && out[end] != ' ') ++end;
    return out.substr(begin, end - begin);
}

std::string DefaultPdfPath()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME puts the file in the current directory, as "./print.pdf".
    return std::string(home != nullptr && *home != '\0' ? home : ".") + "/print.pdf";
}

// The setup a new record gets, sent to `cups` (the default CUPS printer, or empty).
PrintBlockRec DefaultSetup(const std::string& cups)
{
    PrintBlockRec s;
    s.destination = cups.empty() ? kPdfFileDestination : cups;
    s.file = DefaultPdfPath();
    return s;
}

// The paper in points, exactly (A4 is 210 x 297 mm).
void PaperPoints(const PrintBlockRec& s, double& width, double& height)
{
    // A4 is the starting value, and Letter or Legal overwrites it. The swap for landscape comes
    // last so that it applies to whichever paper was chosen.
    width = 595.275591;
    height = 841.889764;
    if (s.paper == Paper::Letter) width = 612, height = 792;
    if (s.paper == Paper::Legal) width = 612, height = 1008;
    if (s.landscape) std::swap(width, height);
}

// Converts points to pixels at the printer's density. A4 portrait gives 595.275591 * 300 / 72 =
// 2480.3, so 2480 wide, and 3507.9, so 3508 high; Letter gives exactly 2550 by 3300.
Size PagePixels(const PrintBlockRec& s)
{
    double w = 0, h = 0;
    PaperPoints(s, w, h);
    return {static_cast<int32_t>(std::lround(w * kPrinterDpi / 72.0)),
            static_cast<int32_t>(std::lround(h * kPrinterDpi / 72.0))};
}

// False when any part of the bytes did not reach the disk.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        g_failure = std::strerror(errno);
        return false;
    }
    // The first error is the one kept, because the later calls can overwrite errno. Flushing and
    // closing are still carried out after a short write, so the stream is released either way.
    const bool all = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int error = all ? 0 : errno;
    // fflush only moves the bytes from the program to the system; fsync then waits for them to
    // reach the device, where a full or failing disk can still show up.
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (error == 0 && !flushed) error = errno;
    const bool closed = std::fclose(f) == 0;
    if (error == 0 && !closed) error = errno;
    if (!(all && flushed && closed)) g_failure = std::strerror(error != 0 ? error : EIO);
    return all && flushed && closed;
}

// The gate for the job calls: the handle is checked before anything is read through it. A context
// made by CreatePrinterIC is given no job, so it answers null and cannot start a document.
PrintJobState* JobOf(HDC hdc)
{
    if (!detail::IsDC(hdc) || hdc->kind != DcKind::Page) return nullptr;
    return static_cast<PrintJobState*>(hdc->job.get());
}

// ---- The dialogs ------------------------------------------------------------------------

constexpr int32_t kClientW = 360;
constexpr int32_t kMargin = 12;
constexpr int32_t kRowH = 24;
constexpr int32_t kLabelW = 90;
constexpr int32_t kButtonW = 75, kButtonH = 26;

// Lives in PrintDlg's frame for the length of the modal loop, which watches done. confirmed is set
// only by OK, so closing or cancelling ends the loop without accepting the values.
struct DialogState {
    bool setup = false;  // Print Setup, else Print
    PrintBlockRec values;
    std::string cups;  // the CUPS printer offered, or empty
    bool done = false;
    bool confirmed = false;
    std::string replaceAsked;  // the PDF the Browse dialog already asked to replace
};

// For a child window the menu parameter carries the control's id, which GetDlgItem and WM_COMMAND
// use later.
HWND MakeControl(HWND dialog, const char* cls, const char* text, uint32_t style, const Rect& r, int32_t id)
{
    return CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                          r.Width(), r.Height(), dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                          nullptr, nullptr);
}

// Rows are 32 pixels apart: row 0 spans 12 to 36, row 1 starts at 44 and row 2 at 76. Fields begin
// at 102, right of the label column, and end at 348 unless a narrower right edge is given.
Rect RowField(int32_t row, int32_t right = kClientW - kMargin)
{
    const int32_t top = kMargin + row * (kRowH + 8);
    return {kMargin + kLabelW, top, right, top + kRowH};
}

void Label(HWND dialog, int32_t row, const char* text)
{
    const Rect f = RowField(row);
    MakeControl(dialog, kStaticClass, text, SS_LEFT, {kMargin, f.top + 4, kMargin + kLabelW - 4, f.bottom}, 0xFFFF);
}

constexpr int32_t kRows = 3;  // both dialogs
// Three rows of 32, a 26 pixel button and a margin of 12 above and below make 146. BuildControls
// counts back from this to place OK and Cancel at 108.
int32_t ClientH(const DialogState&) { return kMargin + kRows * (kRowH + 8) + kButtonH + kMargin; }

// Creates the controls for one of the two dialogs and returns the control in the top row. PrintDlg
// must have filled s.values and s.cups beforehand, since the controls take their first contents
// from them.
HWND BuildControls(HWND dialog, DialogState& s)
{
    HWND first = nullptr;
    auto destinationList = [&](int32_t row) {
        Label(dialog, row, "&Destination:");
        HWND list = MakeControl(dialog, kComboBoxClass, "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, RowField(row),
                                test::kPrintDestinationList);
        // The CUPS printer, when there is one, is always entry 0 and the PDF file comes after it.
        // ReadControls turns the index back into a destination by the same rule, so the two must
        // change together.
        if (!s.cups.empty()) SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.cups.c_str()));
        SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kPdfFileDestination));
        const bool toCups = !s.cups.empty() && s.values.destination == s.cups;
        SendMessage(list, CB_SETCURSEL, toCups ? 0 : (s.cups.empty() ? 0 : 1), 0);
        return list;
    };
    if (s.setup) {
        Label(dialog, 0, "&Paper:");
        HWND paper = MakeControl(dialog, kComboBoxClass, "", CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, RowField(0),
                                 test::kPrintPaperList);
        for (const char* name : {"A4", "Letter", "Legal"})
            SendMessage(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // The selection is the Paper value used as an index, so the names above must stand in the
        // order of the enum; ReadControls casts the index straight back.
        SendMessage(paper, CB_SETCURSEL, static_cast<WPARAM>(s.values.paper), 0);
        first = paper;
        Label(dialog, 1, "Orientation:");
        const Rect f = RowField(1);
        HWND portrait = MakeControl(dialog, kButtonClass, "P&ortrait", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                                    {f.left, f.top, f.left + 100, f.bottom}, test::kPrintOrientationPortrait);
        // Without WS_GROUP this button belongs to the group Portrait opened, so checking one of
        // the pair clears the other.
        HWND landscape = MakeControl(dialog, kButtonClass, "&Landscape", BS_AUTORADIOBUTTON,
                                     {f.left + 110, f.top, f.left + 230, f.bottom}, test::kPrintOrientationLandscape);
        SendMessage(s.values.landscape ? landscape : portrait, BM_SETCHECK, 1, 0);
        destinationList(2);
    } else {
        first = destinationList(0);
        Label(dialog, 1, "&Copies:");
        HWND copies = MakeControl(dialog, kEditClass, std::to_string(s.values.copies).c_str(),
                                  WS_BORDER | WS_TABSTOP | WS_GROUP | ES_LEFT, RowField(1, kMargin + kLabelW + 60),
                                  test::kPrintCopiesField);
        // Three characters match the upper limit of 999 that ReadControls applies.
        SendMessage(copies, EM_LIMITTEXT, 3, 0);
        Label(dialog, 2, "&File name:");
        MakeControl(dialog, kEditClass, s.values.file.c_str(), WS_BORDER | WS_TABSTOP | WS_GROUP | ES_LEFT,
                    RowField(2, kClientW - kMargin - kButtonW - 8), test::kPrintFileField);
        const Rect f = RowField(2);
        MakeControl(dialog, kButtonClass, "&Browse...", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                    {kClientW - kMargin - kButtonW, f.top - 1, kClientW - kMargin, f.top - 1 + kButtonH},
                    test::kPrintBrowseButton);
    }
    const int32_t top = ClientH(s) - kMargin - kButtonH, right = kClientW - kMargin;
    MakeControl(dialog, kButtonClass, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
                {right - 2 * kButtonW - 8, top, right - kButtonW - 8, top + kButtonH}, IDOK);
    MakeControl(dialog, kButtonClass, "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP,
                {right - kButtonW, top, right, top + kButtonH}, IDCANCEL);
    return first;
}

// The buffer starts zeroed, so a control without text reads as an empty string. Text longer than
// 1023 bytes is cut.
std::string TextOf(HWND dialog, int32_t id)
{
    char buffer[1024] = {};
    GetWindowText(GetDlgItem(dialog, id), buffer, sizeof buffer);
    return buffer;
}

// Reads only the controls that this dialog has. Print Setup leaves copies and file as PrintDlg
// filled them, and Print does the same for paper and orientation.
void ReadControls(HWND dialog, DialogState& s)
{
    const auto chosen = SendMessage(GetDlgItem(dialog, test::kPrintDestinationList), CB_GETCURSEL, 0, 0);
    s.values.destination = !s.cups.empty() && chosen == 0 ? s.cups : kPdfFileDestination;
    if (s.setup) {
        const auto paper = SendMessage(GetDlgItem(dialog, test::kPrintPaperList), CB_GETCURSEL, 0, 0);
        // The clamp turns an index outside the list, such as -1 for no selection, into a valid one
        // before the cast; -1 becomes 0, the A4 entry.
        s.values.paper = static_cast<Paper>(std::clamp<LRESULT>(paper, 0, 2));
        s.values.landscape = SendMessage(GetDlgItem(dialog, test::kPrintOrientationLandscape), BM_GETCHECK, 0, 0) != 0;
    } else {
        const int copies = std::atoi(TextOf(dialog, test::kPrintCopiesField).c_str());
        // atoi answers 0 for an empty field or one that is not a number, and the clamp makes that
        // one copy.
        s.values.copies = std::clamp(copies, 1, 999);
        s.values.file = TextOf(dialog, test::kPrintFileField);
    }
}

// A PDF that is there already is replaced only when the user says so, as the file dialogs
// ask; No leaves the Print dialog open with the name selected for another.
bool MayWritePdf(HWND dialog, DialogState& s)
{
    const std::string& file = s.values.file;
    struct stat st {};
    // No question is needed when the output goes to a printer, the name is empty, Browse has
    // already asked about this exact name, or no regular file is there. Editing the name after
    // Browse breaks the match, so the question comes back.
    if (s.values.destination != kPdfFileDestination || file.empty() || file == s.replaceAsked ||
        ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    // Without a slash find_last_of answers npos, and adding 1 wraps it to 0, so the whole string
    // is taken as the name.
    const std::string name = file.substr(file.find_last_of('/') + 1);
    const std::string ask = CodePageFromUtf8(name) + " already exists.\nDo you want to replace it?";
    if (MessageBox(dialog, ask.c_str(), "Print", MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
        return true;
    if (HWND field = GetDlgItem(dialog, test::kPrintFileField); field != nullptr) {
        SetFocus(field);
        SendMessage(field, EM_SETSEL, 0, -1);
    }
    return false;
}

void Browse(HWND dialog, DialogState& s)
{
    // The buffer serves both ways: the field's present name goes in as the suggestion and the
    // chosen path comes back in it.
    char path[1024] = {};
    std::snprintf(path, sizeof path, "%s", TextOf(dialog, test::kPrintFileField).c_str());
    OPENFILENAME ofn;
    ofn.hwndOwner = dialog;
    // The filter is a pair of strings, description then pattern, and the list is closed by an
    // extra null.
    ofn.lpstrFilter = "PDF files\0*.PDF\0\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrDefExt = "pdf";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (GetSaveFileName(&ofn)) {
        SetWindowText(GetDlgItem(dialog, test::kPrintFileField), path);
        // The save dialog was told to ask before overwriting, so the path is remembered here and
        // OK does not put the same question again.
        s.replaceAsked = path;
    }
}

LRESULT PrintDialogProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    auto* s = ControlState<DialogState>(hwnd);
    // The state is attached by this message, so s read above is not usable yet. Messages that
    // arrive without a state go to the default handling below.
    if (message == WM_CREATE) {
        TakeCreateParam(hwnd, lParam);
        return 0;
    }
    if (s == nullptr) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND: {
        Rect c{};
        GetClientRect(hwnd, &c);
        ctl::FillSolid(reinterpret_cast<HDC>(wParam), c, GetSysColor(COLOR_BTNFACE));
        return 1;
    }
    case WM_COMMAND: {
        const int32_t id = LOWORD(wParam);
        // Lists and edit fields report their changes through WM_COMMAND too; only clicks matter
        // here, as the values are read together at OK.
        if (HIWORD(wParam) != BN_CLICKED) return 0;
        if (id == IDOK) {
            ReadControls(hwnd, *s);
            // Returning with done still false keeps the dialog open, so the user can choose
            // another name.
            if (!s->setup && !MayWritePdf(hwnd, *s)) return 0;
            s->confirmed = true;
            s->done = true;
        } else if (id == IDCANCEL) {
            s->done = true;
        } else if (id == test::kPrintBrowseButton) {
            Browse(hwnd, *s);
        }
        return 0;
    }
    case WM_CLOSE:
        s->done = true;
        return 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool RegisterDialogClass()
{
    WNDCLASS probe;
    // The class outlives the dialog, so from the second dialog on it is found here and not
    // registered again.
    if (GetClassInfo(nullptr, test::kPrintDialogClass, &probe)) return true;
    return RegisterControlClass(test::kPrintDialogClass, PrintDialogProc) != 0;
}

}  // namespace

// ---- Blocks and contexts ------------------------------------------------------------------

void FreePrintBlock(HPRINTBLOCK block)
{
    auto it = std::find_if(g_blocks.begin(), g_blocks.end(), [&](const auto& b) { return b.get() == block; });
    if (it != g_blocks.end()) g_blocks.erase(it);
}

Size PaperSizePoints(Paper paper, bool landscape)
{
    // A4 rounded to whole points here; pages and PDFs use its exact size.
    Size s{595, 842};
    if (paper == Paper::Letter) s = {612, 792};
    if (paper == Paper::Legal) s = {612, 1008};
    return landscape ? Size{s.height, s.width} : s;
}

std::string DefaultPrinterName()
{
    const std::string cups = CupsDefaultPrinter();
    return cups.empty() ? kPdfFileDestination : cups;
}

namespace {

// The mode's settings sent where the names say; false when either block is missing.
bool JoinPrinterBlocks(HPRINTBLOCK devNames, HPRINTBLOCK devMode, PrintBlockRec* setup)
{
    const PrintBlockRec* names = BlockOf(devNames);
    const PrintBlockRec* mode = BlockOf(devMode);
    if (names == nullptr || mode == nullptr) return false;
    *setup = *mode;
    setup->destination = names->destination;
    setup->file = names->file;
    return true;
}

}  // namespace

// The page is sized from the joined settings and the job gets its own copy of them, so later
// changes to the blocks do not reach this context.
HDC CreatePrinterDC(HPRINTBLOCK devNames, HPRINTBLOCK devMode)
{
    PrintBlockRec setup;
    if (!JoinPrinterBlocks(devNames, devMode, &setup)) return nullptr;
    HDC dc = CreatePageDC(PagePixels(setup), kPrinterDpi);
    if (dc == nullptr) return nullptr;
    auto job = std::make_shared<PrintJobState>();
    job->setup = setup;
    dc->job = job;
    dc->technology = g_technology;
    return dc;
}

HDC CreatePrinterIC(HPRINTBLOCK devNames, HPRINTBLOCK devMode)
{
    // What the printer is and its page's size, without the page: a page at 300 dpi is tens
    // of megabytes that a question about the printer never draws into.
    PrintBlockRec setup;
    if (!JoinPrinterBlocks(devNames, devMode, &setup)) return nullptr;
    HDC dc = CreatePageDC(Size{1, 1}, kPrinterDpi);
    if (dc == nullptr) return nullptr;
    // The real page size is kept beside the 1 by 1 page, so questions about the size can be
    // answered from it. For A4 portrait this is 2480 by 3508.
    dc->infoPage = PagePixels(setup);
    dc->technology = g_technology;
    return dc;
}

// Starts from the defaults, lays the caller's blocks and fields over them, runs the dialog unless
// only defaults are wanted, and writes the outcome back to both blocks. A cancelled dialog returns
// before anything in pd or its blocks is changed.
bool PrintDlg(PRINTDLG* pd)
{
    if (pd == nullptr) return false;
    PrintBlockRec* mode = BlockOf(pd->hDevMode);
    PrintBlockRec* names = BlockOf(pd->hDevNames);
    DialogState s;
    s.setup = (pd->Flags & PD_PRINTSETUP) != 0;
    // A request for defaults makes new blocks, so it is refused when the caller already passes
    // one.
    if ((pd->Flags & PD_RETURNDEFAULT) != 0 && (pd->hDevMode != nullptr || pd->hDevNames != nullptr)) return false;
    // Asked once per dialog (each asking starts a program), and at every dialog, so a
    // default printer changed since the last one is the one offered.
    s.cups = CupsDefaultPrinter();
    if ((pd->Flags & PD_RETURNDEFAULT) != 0) {
        s.values = DefaultSetup(s.cups);
        s.confirmed = true;
    } else {
        // Only the path that shows a dialog needs the window system; a request for defaults works
        // without it.
        if (!IsStarted() || !RegisterDialogClass()) return false;
        s.values = DefaultSetup(s.cups);
        if (mode != nullptr) {
            s.values.paper = mode->paper;
            s.values.landscape = mode->landscape;
            s.values.copies = mode->copies;
        }
        if (names != nullptr) {
            s.values.file = names->file;
            // A printer that has gone away since falls back to the file.
            s.values.destination = names->destination == s.cups ? s.cups : kPdfFileDestination;
        }
        // Laid over the mode block's count on purpose in this order: a positive nCopies wins
        // unless the flag says the block decides. With 2 in the block and 5 in nCopies the dialog
        // opens with 5.
        if (pd->nCopies > 0 && (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) == 0) s.values.copies = pd->nCopies;
        if (!s.setup && pd->lpstrPdfFile != nullptr && pd->lpstrPdfFile[0] != '\0') s.values.file = pd->lpstrPdfFile;
        // The loop runs until PrintDialogProc sets s.done. The lambda builds the controls once the
        // dialog window exists.
        RunModalDialog({test::kPrintDialogClass, s.setup ? "Print Setup" : "Print", kClientW, ClientH(s),
                        pd->hwndOwner, &s},
                       s.done, [&s](HWND dialog) { return BuildControls(dialog, s); }, g_shownHook);
    }
    if (!s.confirmed) return false;
    // New blocks are made only where the caller's handle was null or unknown. Known ones are
    // written in place, so the handles the caller holds stay the same.
    if (mode == nullptr) pd->hDevMode = NewBlock(s.values);
    if (names == nullptr) pd->hDevNames = NewBlock(s.values);
    *BlockOf(pd->hDevMode) = s.values;
    *BlockOf(pd->hDevNames) = s.values;
    if ((pd->Flags & PD_RETURNDC) != 0)
        pd->hDC = CreatePrinterDC(pd->hDevNames, pd->hDevMode);
    else if ((pd->Flags & PD_RETURNIC) != 0)
        pd->hDC = CreatePrinterIC(pd->hDevNames, pd->hDevMode);
    return true;
}

// ---- Jobs ---------------------------------------------------------------------------------

int StartDoc(HDC hdc, const DOCINFO* info)
{
    PrintJobState* job = JobOf(hdc);
    g_failure.clear();
    if (job == nullptr || job->pdf != nullptr) return SP_ERROR;
    job->name = info != nullptr && info->lpszDocName != nullptr ? info->lpszDocName : "";
    job->paperPt = PaperSizePoints(job->setup.paper, job->setup.landscape);
    if (job->setup.destination == kPdfFileDestination) {
        // An old PDF of that name is replaced only by a whole new one.
        if (job->pdfFile.Begin(job->setup.file) != 0) {
            g_failure = std::strerror(errno != 0 ? errno : EIO);
            return SP_ERROR;
        }
    } else {
        std::error_code ec;
        const std::string temp = (std::filesystem::temp_directory_path(ec) / "yardowri-print-XXXXXX").string();
        // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated
        // copy of the pattern.
        std::vector<char> pattern(temp.begin(), temp.end());
        pattern.push_back('\0');
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            g_failure = std::strerror(errno);
            return SP_ERROR;
        }
        // mkstemp has created the file, which reserves the name. EndDoc opens it again by path to
        // write the PDF, so the descriptor is not needed.
        close(fd);
        job->tempPath = pattern.data();
    }
    double w = 0, h = 0;
    PaperPoints(job->setup, w, h);
    // cairo writes into memory; the file is written (and every write checked) at EndDoc.
    job->bytes.clear();
    // The size is the exact one in points, not the rounded one, so the page matches the pixel size
    // that was worked out from the same numbers.
    job->pdf = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &job->bytes, w, h);
    // cairo returns a surface object even on failure, so the status is tested and not the pointer.
    // Everything StartDoc opened is undone, leaving the job as if no document had been started.
    if (cairo_surface_status(job->pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(job->pdf);
        job->pdf = nullptr;
        job->pdfFile.Abandon();
        if (!job->tempPath.empty()) std::remove(job->tempPath.c_str());
        job->tempPath.clear();
        return SP_ERROR;
    }
    job->pages = 0;
    return 1;
}

int StartPage(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (job == nullptr || job->pdf == nullptr || job->pageOpen) return SP_ERROR;
    const detail::Surface* page = PageSurface(hdc);
    if (page == nullptr) return SP_ERROR;
    // The same pixels serve page after page, so the previous picture must be wiped. 0xFF in every
    // byte is white.
    std::fill(hdc->page->pixels.begin(), hdc->page->pixels.end(), 0xFF);
    job->texts.clear();
    job->pageOpen = true;
    return 1;
}

int EndPage(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (job == nullptr || job->pdf == nullptr || !job->pageOpen) return SP_ERROR;
    // Cleared before anything can fail, so a page that could not be written counts as closed and
    // EndDoc does not try it again.
    job->pageOpen = false;
    const detail::Surface* page = PageSurface(hdc);
    if (page == nullptr) return SP_ERROR;
    // The section's B, G, R, X words are cairo's RGB24 layout on a little-endian machine.
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        page->bits, CAIRO_FORMAT_RGB24, page->width, page->height, page->pitch);
    cairo_t* cr = cairo_create(job->pdf);
    // From here on drawing is in page pixels: 72/300 = 0.24 points each, so 2480 pixels cover
    // 595.2 of A4's 595.28 points. The text positions below rely on the same scale.
    cairo_scale(cr, 72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps the page's pixels sharp instead of blending neighbours when the picture is scaled.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    // The page's text again, over its picture and all but transparent: the picture shows
    // the text as drawn, and readers of the PDF find the words. (A fully transparent
    // source would not be written at all.)
    if (cairo_font_face_t* face = PageTextFace(); face != nullptr && !job->texts.empty()) {
        cairo_set_font_face(cr, face);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.01);
        for (const PageText& t : job->texts) {
            // The size is in pixels like the positions: a height of 50 comes out as 12 points.
            cairo_set_font_size(cr, t.charHeight);
            cairo_move_to(cr, t.x, t.baseline);
            cairo_show_text(cr, t.utf8.c_str());
        }
        job->texts.clear();
    }
    cairo_show_page(cr);
    // A cairo context keeps its first error and ignores later drawing, so one check after the last
    // call covers the whole page. It must be read before the context is destroyed.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    if (status != CAIRO_STATUS_SUCCESS) return SP_ERROR;
    ++job->pages;
    return 1;
}

// Finishes the PDF in memory, then either commits it as the new file or writes the temporary copy
// and hands that to lp. Whatever the result, the document is closed afterwards.
int EndDoc(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    g_failure.clear();
    if (job == nullptr || job->pdf == nullptr) return SP_ERROR;
    // A page left open is finished as if EndPage had been called; if that fails, the whole
    // document is dropped and nothing is written or sent.
    if (job->pageOpen && EndPage(hdc) <= 0) {
        AbortDoc(hdc);
        return SP_ERROR;
    }
    // The end of the PDF is written only when the surface is finished, so bytes is incomplete
    // until now. The status is read afterwards to include errors from this step.
    cairo_surface_finish(job->pdf);
    bool written = cairo_surface_status(job->pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    bool sent = false;
    if (job->pdfFile.Active()) {
        if (written) {
            // Cleared so that a failure that sets no errno is reported as EIO and not with a stale
            // reason from an earlier call.
            errno = 0;
            sent = FileWrite(job->bytes.data(), 1, job->bytes.size(), job->pdfFile.File()) == job->bytes.size() &&
                   job->pdfFile.Commit() == 0;
            if (!sent) g_failure = std::strerror(errno != 0 ? errno : EIO);
        }
        job->pdfFile.Abandon();
    } else if (written && WriteWholeFile(job->tempPath, job->bytes)) {
        // The copy count goes to lp with -n, since the PDF itself holds the pages once. A PDF file
        // destination never reaches this branch, so copies play no part there.
        std::vector<std::string> args = {"lp", "-d", job->setup.destination, "-n",
                                         std::to_string(job->setup.copies)};
        if (!job->name.empty()) {
            args.push_back("-t");
            args.push_back(job->name);
        }
        args.push_back(job->tempPath);
        const int status = RunProgram(args, nullptr);
        sent = status == 0;
        if (status < 0) g_failure = "lp could not be run";
        else if (status > 0) g_failure = "lp ended with status " + std::to_string(status);
    }
    if (!written && g_failure.empty()) g_failure = "the PDF could not be made";
    job->bytes = {};
    if (!job->tempPath.empty()) {
        // RunProgram has waited for lp to end, so the temporary copy can be removed. Clearing the
        // path keeps the destructor from removing it a second time.
        std::remove(job->tempPath.c_str());
        job->tempPath.clear();
    }
    return sent ? 1 : SP_ERROR;
}

// Drops the document without writing or sending it and makes the context ready for another
// StartDoc. With no document open it changes nothing that matters and still answers 1.
int AbortDoc(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (job == nullptr) return SP_ERROR;
    if (job->pdf != nullptr) cairo_surface_destroy(job->pdf);
    job->pdf = nullptr;
    job->pageOpen = false;
    job->pdfFile.Abandon();
    if (!job->tempPath.empty()) std::remove(job->tempPath.c_str());
    job->tempPath.clear();
    return 1;
}

void NotePageText(DeviceContext& dc, int32_t x, int32_t baseline, int32_t charHeight, std::string_view text)
{
    auto* job = static_cast<PrintJobState*>(dc.job.get());
    // Text is noted only between StartPage and EndPage; anything drawn outside an open page, or on
    // a context without a job, is ignored.
    if (dc.kind != DcKind::Page || job == nullptr || !job->pageOpen || charHeight <= 0 || text.empty()) return;
    // A page holds what fits on it; a runaway caller does not grow the job without end.
    constexpr size_t kMostLinesPerPage = 20000;
    if (job->texts.size() >= kMostLinesPerPage) return;
    // Adding the context's origin turns the caller's position into one on the page: x 100 with an
    // origin of 50 is stored as 150. The text is stored as UTF-8 because cairo_show_text expects
    // it.
    job->texts.push_back(PageText{x + dc.origin.x, baseline + dc.origin.y, charHeight, Utf8FromCodePage(text)});
}

// Empty after a success, and also when StartDoc or EndDoc was refused because of the order of
// calls, since no reason is recorded for that.
std::string LastPrintFailure() { return g_failure; }

void test::SetPrintDialogShownHook(PrintDialogShownHook hook) { g_shownHook = hook; }
// Any negative value is stored as -1. The setting reaches only contexts made afterwards, as it is
// copied into each one at creation.
void test::SetPrinterTechnology(int technology) { g_technology = technology < 0 ? -1 : technology; }

}  // namespace plat
