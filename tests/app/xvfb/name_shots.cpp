// Opens, saves and reports files with UTF-8 names on the real screen, for
// run_utf8_names.sh to photograph and answer through X.
//
// Usage: yd_name_shots <folder>. The folder holds "plan ✓.rur" (a design document) and
// "café ✓.txt" (not a document). The program starts as yardowri does; once its main loop
// runs, it goes through three stages, printing a line the script waits for at each:
//   open   the Open dialog in the folder: prints "press open <x> <y>" (the middle of the
//          entry shown as "plan ?.rur") and "ready open"; the script double-clicks there.
//          The chosen file opens as the document: "opened <true path>", "ready title".
//   save   the Save As dialog of that document's file, offering its name: "ready save";
//          the script presses Return, and Return again to replace the file. The program
//          writes the chosen file and prints "saved <true path>".
//   alert  the other file opened as one named on the command line: its "Cannot load"
//          alert shows; "ready alert"; the script photographs it and presses Escape.
// Then the frame is closed; exit code 0 when every stage went as expected.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/app_main.h"
#include "document/app_documents.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/v_file_stream.h"
#include "framework/v_window.h"
#include "plat/file_dialog.h"
#include "plat/message.h"
#include "plat/window.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

std::string g_folder;

void Fail(const char* what)
{
    std::fprintf(stderr, "name_shots: %s\n", what);
    ++g_failures;
}


void PaintAll()
{
    plat::RedrawWindow(nullptr, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
}

// Where the script is to click in the Open dialog: the entry shown as "plan ?.rur".
void OnDialogShown(plat::HWND dialog)
{
    plat::test::SetFileDialogShownHook(nullptr);
    AnnounceLater([dialog] {
        PaintAll();
        plat::HWND list = plat::GetDlgItem(dialog, plat::test::kFileList);
        for (int32_t i = 0; i < plat::test::FileListCount(list); ++i) {
            char shown[256] = {};
            plat::Rect r{};
            if (plat::test::FileListEntry(list, i, shown, sizeof shown) && std::strcmp(shown, "plan ?.rur") == 0 &&
                plat::test::FileListEntryRect(list, i, &r))
                Print("press open %d %d\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        Print("ready open\n");
    });
}

std::string FullPath(const V_FileStream& f)
{
    std::string path;
    (void)f.GetFullPath(path);
    return path;
}

void RunStages()
{
    // Open: the file dialog hands back the true name, the document opens by it.
    auto* opened = NewObject<V_FileStream>();
    (void)opened->Init(6, FourCC("RUR\0"), FourCC("YDWR"), "Plans (*.RUR)|*.RUR|", "Open Plan");
    // An object never named starts its dialog in the working folder.
    if (::chdir(g_folder.c_str()) != 0)
        Fail("cannot enter the folder");
    plat::test::SetFileDialogShownHook(OnDialogShown);
    if (opened->ChooseFile() != 0) {
        Fail("the Open dialog chose nothing");
        opened->Destroy();
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        return;
    }
    const std::string openedPath = FullPath(*opened);
    Print("opened %s\n", openedPath.c_str());
    if (openedPath != g_folder + "plan \xE2\x9C\x93.rur")
        Fail("the Open dialog handed back another name");
    // The chosen file opens as a named one (the Open dialog's code would ask again).
    (void)OpenDocumentFile(opened, kStartNamedFile);
    PaintAll();
    Print("ready title\n");

    // Save As, offering the document's own name: the true name is written.
    V_FileStream save;
    (void)save.Init(2, FourCC("RUR\0"), FourCC("YDWR"), "Plans (*.RUR)|*.RUR|", "Save Plan");
    V_PathRecord record;
    (void)record.SetPath(openedPath);
    (void)save.SetPathRecord(record);
    AnnounceLater([] {
        PaintAll();
        Print("ready save\n");
    });
    if (save.ChooseFile() != 0) {
        Fail("the Save dialog chose nothing");
    } else if (save.Open() != 0) {
        Fail("the chosen file does not open for writing");
    } else {
        char bytes[] = "FORM\0\0\0\x04VMDLsaved";
        if (save.ReadWrite(bytes, sizeof bytes - 1) != 0)
            Fail("the chosen file was not written");
        (void)save.CloseFile();
        Print("saved %s\n", FullPath(save).c_str());
    }

    // The alert of a file that is not a document, as the command line would open it.
    auto* notes = NewObject<V_FileStream>();
    if (notes->InitFromPath(g_folder + "caf\xC3\xA9 \xE2\x9C\x93.txt") != 0) {
        Fail("no path for the notes");
        notes->Destroy();
    } else {
        AnnounceLater([] {
            PaintAll();
            Print("ready alert\n");
        });
        (void)OpenDocumentFile(notes, kStartNamedFile);
        Print("answered alert\n");
    }
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: yd_name_shots <folder>\n");
        return 2;
    }
    g_folder = argv[1];
    if (g_folder.empty() || g_folder.back() != '/')
        g_folder += '/';
    return Run("name_shots", RunStages);
}
