// Sending a file by mail.
#include "files/mail.h"

#include "framework/app_init.h"
#include "plat/mail.h"
#include "plat/msgbox.h"

void SendDocumentByMail(const char* filePath, const char* attachmentName)
{
    plat::HMODULE library = plat::LoadLibrary("MAPI32.DLL");
    if (library == nullptr) {
        (void)plat::MessageBox(GetFrontFrameWindow(), "Failed to load the MAPI DLL", nullptr, plat::MB_OK);
        return;
    }
    const auto send = reinterpret_cast<plat::MapiSendDocumentsProc>(plat::GetProcAddress(library, "MAPISendDocuments"));
    if (send == nullptr) {
        (void)plat::MessageBox(GetFrontFrameWindow(), "Failed to get entry point in the MAPI DLL", nullptr, plat::MB_OK);
    } else {
        // The mail program takes over from here; its answer changes nothing for the document.
        (void)send(reinterpret_cast<uintptr_t>(GetFrontFrameWindow()), ";", filePath, attachmentName, 0);
    }
    (void)plat::FreeLibrary(library);
}
