// V_PrintPort: the drawing port of a printer. Each document frame owns one. Making it
// current (BeginJob) runs the Print dialog and starts a job with its first page; drawing
// then goes into the job's context page by page (NextPage); releasing it (EndJob) ends
// the job. The port also runs Print Setup, refuses plotters and text-only printers, shows
// one alert for a job that failed, and knows from the configuration whether a printer is
// installed at all. While a job runs everything is drawn through GDI (SetGdiOnly).
//
// The printer choice is the program's, not the port's: every port shares one print-dialog
// record, made by the first Init and released once at exit (ReleasePrintRecord), so a
// printer chosen in one document's setup is the printer of every document, also after
// that document closed.
//
// States: idle (no job context) -> BeginJob -> printing (job context, GDI only, a page
// started) -> NextPage ... -> EndJob -> idle. A BeginJob that fails leaves it idle.
#pragma once

#include <cstdint>
#include <string>

#include "framework/port.h"
#include "plat/geometry.h"
#include "plat/handles.h"

constexpr int32_t kPrintDocumentNameCapacity = 256;
// PrintSetup answers.
constexpr int32_t kPrintChosen = 0;
constexpr int32_t kPrintCancelled = 1;
constexpr int32_t kPrintNoContext = -1;

class V_PrintPort : public V_Port {
public:
    // Kind -5, bounds 0, 0, 1, 1, resolution 72; the shared record made (and the default
    // printer asked for, silently) when this is the first port.
    void Init();
    // Ends a job left running and frees the port. The shared record stays.
    void Dispose();

    // Print Setup: kPrintChosen, kPrintCancelled, or kPrintNoContext.
    int32_t PrintSetup();
    // 0 when the job runs with its first page started; otherwise non-zero (1 cancelled or
    // failed to start, -1 no printer context) and nothing is left open.
    [[nodiscard]] int32_t BeginJob();
    // The job error: 0 printed; -1 a page or the document could not be made or handed on
    // (the alert "An error occurred while printing" was shown); 1 no usable page size.
    int32_t EndJob();
    int32_t StartPage();
    int32_t EndPage();
    // EndPage, then StartPage; 0.
    int32_t NextPage();
    // LOGPIXELSX and LOGPIXELSY of the job context; unchanged unless both are positive.
    void GetResolution(int32_t& h, int32_t& v);
    // Re-reads whether a printer is installed ("device" in "windows").
    void ReadDefaultPrinter();

    [[nodiscard]] int32_t PrinterInstalled() const { return printerInstalled; }
    [[nodiscard]] int32_t JobError() const { return jobError; }
    [[nodiscard]] plat::HDC JobContext() const { return jobContext; }

    // ---- Port protocol ----
    int32_t MakeCurrent() override { return BeginJob(); }
    int32_t ReleaseCurrent() override { return EndJob(); }
    int32_t GetDepth() override { return 1; }
    // 0, 0, HORZRES, VERTRES of the job context (the port's bounds while idle).
    void GetBounds(plat::Rect& out) override;
    // The page bounds into `out`; no context to copy with.
    plat::HDC AcquireDC(plat::Rect& out) override;
    int32_t BeginDraw() override;
    void EndDraw() override;

protected:
    ~V_PrintPort() override = default;

private:
    void FinishDocument(bool started);
    void EndJobContext();

    // Fields in the design's order after V_Port's.
    int32_t printerInstalled = 0;
    int32_t jobError = 0;
    char documentName[kPrintDocumentNameCapacity] = {};
    plat::HDC jobContext = nullptr;
    int32_t savedGdiOnly = 0;  // SetGdiOnly's answer at BeginJob
};

// Frees the shared print-dialog record's blocks (program exit; tests between cases).
void ReleasePrintRecord();

// What a printed page says it is of: "<the front document's name>   <today's date>", the
// date as "16 December 2026"; the date alone without a document.
[[nodiscard]] std::string PrintProvenance();
