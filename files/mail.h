// Sending a file by mail: the desktop's mail program gets it as an attachment (plat/mail.h)
// and shows its own window to write the message.
#pragma once

// Hands the file at filePath (a host path) to the mail program under attachmentName
// (program text). A failure is shown in a system message box without caption, owned by
// the front frame window: "Failed to load the MAPI DLL" when there is no mail program,
// "Failed to get entry point in the MAPI DLL" when it cannot take files. What the mail
// program does with the file is its business. The caller keeps and deletes its file.
void SendDocumentByMail(const char* filePath, const char* attachmentName);
