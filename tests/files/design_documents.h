// The design documents of the program as they stand after start-up, for the tests that drive
// whole frames: the views' windows are real windows (so their panes have sizes), and the
// layer scene services, the design document's hooks and the document commands are in place.
#pragma once

#include <gtest/gtest.h>

#include "document/layers.h"
#include "editors/design_document.h"
#include "files/doc_commands.h"
#include "framework/app_init.h"
#include "framework/v_window.h"
#include "plat/window.h"

namespace design_documents {

// Call from a DocumentFramesTest's Started, under ASSERT_NO_FATAL_FAILURE.
inline void Start()
{
    plat::WNDCLASS wc;
    wc.lpfnWndProc = WindowProc;
    wc.cbWndExtra = 4;
    wc.lpszClassName = kWindowClassName;
    ASSERT_NE(plat::RegisterClass(&wc), 0);
    InstallLayerSceneServices();
    InstallDesignDocumentHooks();
    InstallDocumentCommands();
}

}  // namespace design_documents
