// The frame's side of the parts it owns that know the frames themselves: the status line,
// the printer port and the dialogs (alerts, the save prompt). Kept apart from
// doc_frame.cpp so that the frame module needs nothing of them (they find the active or
// main frame; the frame reaches them only from here).
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "framework/print_port.h"
#include "framework/status_line.h"
#include "framework/v_window.h"

void V_DocFrame::MakePrintPort()
{
    printPort = NewObject<V_PrintPort>();
    if (printPort != nullptr)
        printPort->Init();
}

void V_DocFrame::DisposePrintPort()
{
    if (printPort != nullptr)
        printPort->Dispose();
    printPort = nullptr;
}

void V_DocFrame::ReadPrinterChoice()
{
    if (printPort != nullptr)
        printPort->ReadDefaultPrinter();
}

void V_DocFrame::RunPrintSetup()
{
    if (V_PrintPort* port = PrintPort(); port != nullptr)
        (void)port->PrintSetup();
}

void V_DocFrame::CreateStatusLine()
{
    if (frameWindow == nullptr)
        return;
    plat::Rect client{};
    GetClientScreenRect(client);
    statusLine = NewStatusLine(client);
}

void V_DocFrame::SetStatusText(const char* text)
{
    if (statusLine != nullptr && text != nullptr)
        statusLine->SetText(text);
}

void V_DocFrame::ShowAlert(const char* message)
{
    (void)Alert(message);
}

int32_t V_DocFrame::ShowSavePrompt(const char* documentTitle)
{
    static_assert(kPromptYes == kSaveYes && kPromptNo == kSaveNo && kPromptCancel == kSaveCancel);
    return AskSavePrompt(documentTitle);
}

void V_DocFrame::DisposeOwnStatusLine()
{
    DisposeStatusLine(statusLine);
    statusLine = nullptr;
}

void V_DocFrame::MoveStatusLine()
{
    plat::Rect r{};
    StatusLineRect(r);
    statusLine->Move(r);
}

void V_DocFrame::GiveStatusLineTo(V_DocFrame* other)
{
    if (statusLine != nullptr && statusLine->GetWindow() != nullptr)
        statusLine->GetWindow()->SetOwner(other);
}
