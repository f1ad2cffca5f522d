// The File menu and its Export submenu while a design is embedded in a container: the
// container saves the document, so the menu offers a copy, printing, the snapshots, mail
// and the way back to the container in place of the file commands.
#pragma once

#include <cstdint>
#include <string>

#include "files/frame_menus.h"

class V_EmbeddedExportMenu : public V_FrameMenu {
public:
    // "BMP...", a separator, "Animator Pro...", "Video for Windows...".
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_EmbeddedExportMenu() override = default;
};

class V_EmbeddedFileMenu : public V_FrameMenu {
public:
    // Ten positions with mail ("Send..." at 8), eight without; the snapshots hang at 6 and
    // the last item is "Exit And Return To <container>", the name (in the code page) cut
    // with "..." where the item would pass the menu's 63 characters.
    [[nodiscard]] int32_t Build(V_Object* ownerFrame, const char* containerName);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_EmbeddedFileMenu() override = default;

private:
    std::string exitText;
};
