// Printing: the Print and Print Setup dialogs, printer contexts and print jobs.
//
// A printer context is a page context (platform/dc_internal.h) of the chosen paper at
// 300 dots per inch, drawn on by the same drawing layer as the screen. A job collects its
// pages and EndDoc writes them as one PDF, each page at the paper's size. Where to:
//  - when `lpstat -d` names a default CUPS printer and that printer is the destination,
//    the PDF goes to it through `lp` (run without a shell, its exit status checked);
//  - otherwise to the file the Print dialog names, through the file layer's replacement
//    (plat/file_layer.h): only a complete PDF replaces an older file, which keeps its
//    permissions and, when the name is a link, stays where the link points.
// Copies reach `lp`; a PDF file holds each page once.
//
// The dialogs are built from the layer's own controls. "Print Setup": paper (A4, Letter,
// Legal), orientation (Portrait, Landscape), destination (the CUPS printer when there is
// one, "PDF file"). "Print": destination, copies, the file name with "Browse...". There
// is no page range and no selection.
#pragma once

#include "plat/geometry.h"
#include "plat/handles.h"

#include <cstdint>
#include <string>

namespace plat {

// GetDeviceCaps(TECHNOLOGY) answers of devices that cannot print pictures.
constexpr int DT_PLOTTER = 0;
constexpr int DT_CHARSTREAM = 4;

enum : uint32_t {
    PD_NOSELECTION = 0x00000004,
    PD_NOPAGENUMS = 0x00000008,
    PD_PRINTSETUP = 0x00000040,
    PD_RETURNDC = 0x00000100,
    PD_RETURNIC = 0x00000200,
    PD_RETURNDEFAULT = 0x00000400,
    PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000,
};

// The two blocks the dialogs fill: the device mode (paper, orientation, copies) and the
// device names (destination, file). Owned by whoever holds the record; FreePrintBlock.
struct PrintBlockRec;
using HPRINTBLOCK = PrintBlockRec*;
void FreePrintBlock(HPRINTBLOCK block);

struct PRINTDLG {
    uint32_t lStructSize = 0;
    HWND hwndOwner = nullptr;
    HPRINTBLOCK hDevMode = nullptr;   // made by the dialog when null
    HPRINTBLOCK hDevNames = nullptr;  // made by the dialog when null
    HDC hDC = nullptr;                // PD_RETURNDC / PD_RETURNIC: the context made
    uint32_t Flags = 0;
    uint16_t nCopies = 0;
    // The PDF file the Print dialog proposes (host path), in place of the one the blocks
    // hold; null or empty keeps theirs ("print.pdf" in the home folder at first).
    const char* lpstrPdfFile = nullptr;
};

// Runs the dialog the flags ask for (PD_PRINTSETUP: Print Setup; else Print), or with
// PD_RETURNDEFAULT none: the default destination. PD_RETURNDEFAULT fails when the record
// already holds blocks. False when cancelled or failed; the record is then unchanged.
bool PrintDlg(PRINTDLG* pd);
// A printer context for the record's blocks; null when they are missing.
[[nodiscard]] HDC CreatePrinterDC(HPRINTBLOCK devNames, HPRINTBLOCK devMode);
// An information context for them: GetDeviceCaps answers as the printer context would,
// but it has no page to draw into and starts no job.
[[nodiscard]] HDC CreatePrinterIC(HPRINTBLOCK devNames, HPRINTBLOCK devMode);

struct DOCINFO {
    int32_t cbSize = 0;
    const char* lpszDocName = nullptr;
    const char* lpszOutput = nullptr;  // accepted; the destination comes from the context
};
// Results: positive on success, SP_ERROR otherwise.
constexpr int SP_ERROR = -1;
int StartDoc(HDC hdc, const DOCINFO* info);
int StartPage(HDC hdc);  // clears the page to white
int EndPage(HDC hdc);    // adds the page to the job
int EndDoc(HDC hdc);     // writes the PDF and hands it on
int AbortDoc(HDC hdc);   // drops the job; nothing is written
// Why the last StartDoc or EndDoc failed, in the system's words ("File too large", "lp
// ended with status 3"); empty after one that succeeded or when no reason is known.
[[nodiscard]] std::string LastPrintFailure();

// The destination the system prints to by default: the CUPS printer `lpstat -d` names,
// else "PDF file". The configuration store answers it for "device" in "windows" when
// its file has no such value.
[[nodiscard]] std::string DefaultPrinterName();

// Paper sizes the dialogs offer, in points (1/72 inch).
enum class Paper : int32_t { A4 = 0, Letter = 1, Legal = 2 };
[[nodiscard]] Size PaperSizePoints(Paper paper, bool landscape);

namespace test {
// Identifiers of the dialogs' controls and their window class.
constexpr int32_t kPrintPaperList = 1101;
constexpr int32_t kPrintOrientationPortrait = 1102;
constexpr int32_t kPrintOrientationLandscape = 1103;
constexpr int32_t kPrintDestinationList = 1104;
constexpr int32_t kPrintCopiesField = 1105;
constexpr int32_t kPrintFileField = 1106;
constexpr int32_t kPrintBrowseButton = 1107;
constexpr const char* kPrintDialogClass = "#32770:print";
// Called with the dialog's window once it is shown (tests post input from here).
using PrintDialogShownHook = void (*)(HWND dialog);
void SetPrintDialogShownHook(PrintDialogShownHook hook);
// Printer contexts made from now on answer this TECHNOLOGY (DT_PLOTTER, DT_CHARSTREAM);
// a negative value gives back the raster printer.
void SetPrinterTechnology(int technology);
}  // namespace test

}  // namespace plat
