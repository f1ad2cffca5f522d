// The printer port: the shared print-dialog record, the printer choice loop with its
// refusals, Print Setup, and jobs from BeginJob to EndJob.
#include "framework/print_port.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/drawing_layer.h"
#include "framework/v_pane.h"
#include "plat/config.h"
#include "plat/gdi.h"
#include "plat/print.h"
#include "plat/window.h"

namespace {

constexpr uint32_t kRecordSize = 66;
constexpr uint32_t kInitialFlags = plat::PD_USEDEVMODECOPIESANDCOLLATE | plat::PD_RETURNDC | plat::PD_NOPAGENUMS |
                                   plat::PD_NOSELECTION;  // 0x4010C
constexpr const char* kPlotterAlert = "Plantwright does not support plotters.  Please choose a different printer.";
constexpr const char* kTextOnlyAlert =
    "Plantwright does not support text-only printers.  Please choose a different printer.";
constexpr const char* kPrintErrorAlert = "An error occurred while printing";

plat::PRINTDLG gPrintRecord;
bool gPrintRecordMade = false;

plat::HWND OwnerWindow()
{
    V_DocFrame* main = GetMainDocFrame();
    return main != nullptr ? main->FrameWindow() : nullptr;
}

// The alert of a job that failed, to show once the job has ended.
std::string g_jobFailure;

// The current drawing port is cleared while a dialog or the system's document calls run,
// so nothing draws into a pane meanwhile.
class CurrentPaneCleared {
public:
    CurrentPaneCleared() : kept(gCurrentPane) { gCurrentPane = nullptr; }
    ~CurrentPaneCleared() { gCurrentPane = kept; }
    CurrentPaneCleared(const CurrentPaneCleared&) = delete;
    CurrentPaneCleared& operator=(const CurrentPaneCleared&) = delete;

private:
    V_Pane* kept;
};

// The dialog until a usable printer is chosen: kPrintChosen with the context in the
// record, kPrintCancelled, or kPrintNoContext.
int32_t ChoosePrinter()
{
    for (;;) {
        if (!plat::PrintDlg(&gPrintRecord))
            return kPrintCancelled;
        if (gPrintRecord.hDC == nullptr && gPrintRecord.hDevNames != nullptr)
            gPrintRecord.hDC = plat::CreatePrinterDC(gPrintRecord.hDevNames, gPrintRecord.hDevMode);
        if (gPrintRecord.hDC == nullptr)
            return kPrintNoContext;
        const int technology = plat::GetDeviceCaps(gPrintRecord.hDC, plat::TECHNOLOGY);
        if (technology != plat::DT_PLOTTER && technology != plat::DT_CHARSTREAM)
            return kPrintChosen;
        // The refused context is not the one asked for next: let it go before asking again.
        plat::DeleteDC(gPrintRecord.hDC);
        gPrintRecord.hDC = nullptr;
        (void)Alert(technology == plat::DT_PLOTTER ? kPlotterAlert : kTextOnlyAlert);
    }
}

// The document's path with ".pdf" in place of its extension; "" for "".
std::string PdfBeside(const std::string& document)
{
    if (document.empty())
        return {};
    const size_t slash = document.rfind('/');
    const size_t dot = document.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? document.substr(0, dot) : document) + ".pdf";
}

}  // namespace

void ReleasePrintRecord()
{
    if (gPrintRecord.hDC != nullptr)
        plat::DeleteDC(gPrintRecord.hDC);
    plat::FreePrintBlock(gPrintRecord.hDevMode);
    plat::FreePrintBlock(gPrintRecord.hDevNames);
    gPrintRecord = plat::PRINTDLG{};
    gPrintRecordMade = false;
}

// ---- Set-up ---------------------------------------------------------------------------------

void V_PrintPort::Init()
{
    SetKind(kPortPrinter);
    jobError = 0;
    jobContext = nullptr;
    ReadDefaultPrinter();
    SetPortRect(plat::Rect{0, 0, 1, 1});
    if (!gPrintRecordMade) {
        // Only the first port makes the record: later ones would forget the printer the
        // user chose (and leak its blocks) by zeroing it again.
        gPrintRecord = plat::PRINTDLG{};
        gPrintRecord.lStructSize = kRecordSize;
        gPrintRecord.Flags = kInitialFlags;
        gPrintRecord.nCopies = 1;
        gPrintRecordMade = true;
        gPrintRecord.Flags |= plat::PD_RETURNDEFAULT;
        (void)PrintSetup();
        gPrintRecord.Flags &= ~plat::PD_RETURNDEFAULT;
    }
    hRes = vRes = kPortResolution;
}

void V_PrintPort::Dispose()
{
    if (jobContext != nullptr) {
        plat::AbortDoc(jobContext);
        EndJobContext();
    }
    V_Port::Destroy();
}

void V_PrintPort::ReadDefaultPrinter()
{
    // Whether "device" names a printer, not which: every frame asks at its making, and
    // the name would cost starting the system's printer query each time.
    printerInstalled = plat::PrinterInstalled() ? 1 : 0;
}

int32_t V_PrintPort::PrintSetup()
{
    gPrintRecord.hwndOwner = OwnerWindow();
    const uint32_t kept = gPrintRecord.Flags;
    gPrintRecord.Flags = (kept & ~plat::PD_RETURNDC) | plat::PD_PRINTSETUP | plat::PD_RETURNIC;
    int32_t result = 0;
    {
        CurrentPaneCleared cleared;
        result = ChoosePrinter();
    }
    if (gPrintRecord.hDC != nullptr)
        plat::DeleteDC(gPrintRecord.hDC);
    gPrintRecord.hDC = nullptr;
    gPrintRecord.Flags = kept;
    return result;
}

// ---- Jobs -------------------------------------------------------------------------------------

int32_t V_PrintPort::BeginJob()
{
    gPrintRecord.hwndOwner = OwnerWindow();
    jobError = 0;
    int32_t chosen = 0;
    {
        CurrentPaneCleared cleared;
        // A print to a file is proposed beside the document, under its name.
        V_DocFrame* main = GetMainDocFrame();
        const std::string pdf = main != nullptr ? PdfBeside(main->DocumentPath()) : std::string();
        gPrintRecord.lpstrPdfFile = pdf.c_str();
        chosen = ChoosePrinter();
        gPrintRecord.lpstrPdfFile = nullptr;
        // What the dialog covered is drawn again now, on the screen. Left for later, it was
        // painted while the job drew (into the job's context, which took the update away)
        // and kept the dialog's picture.
        (void)plat::RedrawWindow(nullptr, nullptr, nullptr, plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    }
    // The port owns the context from here on; the record must not delete it later.
    jobContext = gPrintRecord.hDC;
    gPrintRecord.hDC = nullptr;
    if (chosen != kPrintChosen) {
        if (jobContext != nullptr)
            plat::DeleteDC(jobContext);
        jobContext = nullptr;
        return chosen;
    }
    if (V_DocFrame* main = GetMainDocFrame(); main != nullptr)
        main->GetTitle(documentName);
    if (jobContext == nullptr) {
        jobError = -1;
        return -1;
    }
    dc = jobContext;
    SelectDrawingObjects();
    SetCurrentDC(jobContext);
    savedGdiOnly = SetGdiOnly(1);

    plat::DOCINFO info;
    info.cbSize = 20;
    info.lpszDocName = documentName;
    bool started = false;
    {
        CurrentPaneCleared cleared;
        started = plat::StartDoc(jobContext, &info) > 0;
    }
    // A document the system could not open has nowhere to print to: an error like a page
    // that would not start, so the user hears of it.
    if (!started)
        jobError = -1;
    if (jobError == 0 && (plat::GetDeviceCaps(jobContext, plat::HORZRES) <= 0 ||
                          plat::GetDeviceCaps(jobContext, plat::VERTRES) <= 0))
        jobError = 1;
    if (jobError == 0) {
        StartPage();
        if (jobError == 0)
            return 0;
    }
    if (started)
        plat::EndPage(jobContext);
    FinishDocument(started);
    EndJobContext();
    return 1;
}

int32_t V_PrintPort::EndJob()
{
    if (jobContext == nullptr)
        return jobError;
    EndPage();
    FinishDocument(true);
    EndJobContext();
    return jobError;
}

void V_PrintPort::FinishDocument(bool started)
{
    CurrentPaneCleared cleared;
    if (jobError == 0) {
        // A PDF that could not be written or handed on is not printed: say so.
        if (plat::EndDoc(jobContext) <= 0)
            jobError = -1;
        else
            return;
    } else if (started) {
        plat::AbortDoc(jobContext);
    }
    if (jobError < 0) {
        // The one alert of a failed job: it says why when the system told us. It shows once
        // the job's context has gone (EndJobContext): while it shows, the windows it
        // uncovers draw on the screen again, not in the job's way of drawing.
        const std::string reason = plat::LastPrintFailure();
        g_jobFailure = kPrintErrorAlert;
        if (!reason.empty())
            g_jobFailure += ": " + reason;
    }
}

void V_PrintPort::EndJobContext()
{
    if (dc != nullptr)
        RestoreDrawingObjects();
    SetGdiOnly(savedGdiOnly);
    if (GetCurrentDC() == jobContext)
        SetCurrentDC(nullptr);
    plat::DeleteDC(jobContext);
    jobContext = nullptr;
    dc = nullptr;
    if (!g_jobFailure.empty()) {
        const std::string message = std::move(g_jobFailure);
        g_jobFailure.clear();
        (void)Alert(message.c_str());
    }
}

int32_t V_PrintPort::StartPage()
{
    if (jobContext == nullptr || plat::StartPage(jobContext) <= 0)
        jobError = -1;
    return jobError;
}

int32_t V_PrintPort::EndPage()
{
    if (jobContext == nullptr)
        return jobError;
    const int r = plat::EndPage(jobContext);
    if (r < 0)
        jobError = r;
    return jobError;
}

int32_t V_PrintPort::NextPage()
{
    EndPage();
    StartPage();
    return 0;
}

void V_PrintPort::GetResolution(int32_t& h, int32_t& v)
{
    if (jobContext == nullptr)
        return;
    const int x = plat::GetDeviceCaps(jobContext, plat::LOGPIXELSX);
    const int y = plat::GetDeviceCaps(jobContext, plat::LOGPIXELSY);
    if (x > 0 && y > 0) {
        h = x;
        v = y;
    }
}

// ---- Port protocol ------------------------------------------------------------------------------

void V_PrintPort::GetBounds(plat::Rect& out)
{
    if (jobContext == nullptr) {
        out = bounds;
        return;
    }
    out = plat::Rect{0, 0, plat::GetDeviceCaps(jobContext, plat::HORZRES),
                     plat::GetDeviceCaps(jobContext, plat::VERTRES)};
}

plat::HDC V_PrintPort::AcquireDC(plat::Rect& out)
{
    GetBounds(out);
    return nullptr;
}

int32_t V_PrintPort::BeginDraw()
{
    ++drawLevel;
    return 0;
}

void V_PrintPort::EndDraw()
{
    if (drawLevel > 0)
        --drawLevel;
}

std::string PrintProvenance()
{
    std::string text;
    if (V_DocFrame* frame = GetMainDocFrame(); frame != nullptr) {
        char title[kTitleCapacity] = {};
        frame->GetTitle(title);
        text = title;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char date[64] = {};
    if (localtime_r(&now, &local) != nullptr && std::strftime(date, sizeof date, "%d %B %Y", &local) > 0)
        text += (text.empty() ? "" : "   ") + std::string(date[0] == '0' ? date + 1 : date);
    return text;
}
