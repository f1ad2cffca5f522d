// The menus of a design document's frame: Help, File (with Export), Edit, Walk and Design
// (with Arrange). Each is built in code; Update enables and ticks before the menu shows,
// DoCommand carries out an item by its 1-based position.
//
// Enabling is two tests ANDed: the menu's own rule (by the kind of the document's active
// view, the selection, the undo group...) and whether the item's command exists in this
// build yet (gFrameCommandReady). Commands that are not there yet stay greyed whatever the
// front view; the code that brings a command switches its entry on.
//
// View commands are posted as four-character codes to the front frame (PostAppNotification);
// frame commands run directly on the owner frame. The File menu offers "Send..." while mail
// can be sent (gMailAvailable, framework/app_init.h): 17 positions, else 15. Edit > OLE Copy
// runs OleCopyToClipboard (files/ole_transfer.h).
#pragma once

#include <cstdint>

#include "framework/v_menu.h"

class V_Controller;
class V_DocFrame;
class V_DocWindow;
class V_SceneObserver;

// Every command the frame menus can carry out. The values index gFrameCommandReady.
enum class FrameCommand : int32_t {
    None,
    HelpContents, HelpSearch, HelpOnHelp, About,
    New, Open, Save, SaveAs, Revert, PrintReport, PrintSetup, Print, Send, Exit,
    ExportBmp, ExportJpeg, ExportVideo, ExportAnimator,
    Undo, Cut, Copy, Paste, Delete, SelectAll, UnselectAll, OleCopy, Environment, Preferences,
    HomeObserver, LevelObserver, Lens, Rendering, StopRewind, Play, Record,
    Arrange, SnapToGrid, Group, Ungroup, LockSelected, UnlockAll, Duplicate, EditGround,
    ObjectProperties,
    ArrangeOrder,
    Count
};
constexpr int32_t kFrameCommandCount = static_cast<int32_t>(FrameCommand::Count);

// 1 for each command this build carries out. Starts with what exists now; tests and the
// code that adds a command change entries.
extern int32_t gFrameCommandReady[kFrameCommandCount];
// Puts the table back to how the program starts.
void ResetFrameCommandReady();
[[nodiscard]] inline bool IsFrameCommandReady(FrameCommand c)
{
    return gFrameCommandReady[static_cast<int32_t>(c)] != 0;
}

// What the menus ask of the front view and the document. InstallFrameMenuHooks points the
// observer and selection questions at the design (its observer; the active edit window's
// selection); tests install stand-ins. A null hook answers 0 (nothing selected, nothing to
// paste, no object, no observer).
extern int32_t (*gFrontHasSelectionHook)(V_Controller* document);
extern int32_t (*gFrontCanPasteHook)(V_Controller* document);
extern int32_t (*gFrontObjectQueryHook)(V_Controller* document);
extern V_SceneObserver* (*gDocumentObserverHook)(V_Controller* document);

// Window classes of the frames the menus serve (V_DocWindow::GetWindowClass).
constexpr int32_t kDesignWindowClass = 1;
constexpr int32_t kLibraryWindowClass = 2;

// Front kinds the rules name (the kinds of the document's views).
constexpr int32_t kFrontGallery = 60;
constexpr int32_t kFrontNone = 61;  // also the kind taken when a menu has no document
constexpr int32_t kFrontDesign = 62;
constexpr int32_t kFrontSurface = 63;
constexpr int32_t kFrontTumble = 64;
constexpr int32_t kFrontWalk = 65;
constexpr int32_t kFrontReport = 67;
constexpr int32_t kFrontLibrary = 68;

// The common part: the owner frame, the served document, and one command per position.
class V_FrameMenu : public V_Menu {
public:
    // Points the menu (and its submenu) at the document; null: none.
    virtual void SetDocWindow(V_Controller* newDocument);
    [[nodiscard]] V_Controller* Document() const { return document; }
    [[nodiscard]] V_DocFrame* Frame() const;
    // The command at a position (None for separators and positions past the end).
    [[nodiscard]] FrameCommand CommandAt(int32_t n) const;
    // The kind of the document's active view; kFrontNone without a document.
    [[nodiscard]] int32_t FrontKind() const;
    // Enables item n when `rule` holds and its command is ready.
    void EnableByRule(int32_t n, bool rule);

protected:
    ~V_FrameMenu() override = default;
    struct ItemSpec {
        const char* text;  // null: a separator
        int32_t key;       // key word (v_menu.h); 0 none
        char letter;       // access letter; the '&' goes before its first occurrence
        FrameCommand command;
    };
    // InitMenu, then the items in order. Answers 0 or the menu's code.
    [[nodiscard]] int32_t BuildItems(const char* title, V_Object* owner, const ItemSpec* items, int32_t count);
    // Makes a Submenu, builds it for the owner and hangs it at item n as the menu's own
    // submenu. Answers 0, or the code of the failure (nothing hangs then).
    template <class Submenu>
    [[nodiscard]] int32_t HangSubmenu(int32_t n, V_Object* owner)
    {
        auto* made = NewObject<Submenu>();
        return HangBuiltSubmenu(n, made, made != nullptr ? made->Build(owner) : kArrayOutOfMemory);
    }
    // The untyped half: destroys `made` when it failed to build.
    [[nodiscard]] int32_t HangBuiltSubmenu(int32_t n, V_FrameMenu* made, int32_t built);

    V_Controller* document = nullptr;
    V_FrameMenu* submenu = nullptr;  // owned as an item's submenu
    FrameCommand commands[24] = {};
};

class V_HelpMenu : public V_FrameMenu {
public:
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_HelpMenu() override = default;
};

// An Export item's command carried out on the frame, when the command is ready (the Export
// submenu's and the embedded Export menu's).
void RunExportMenuCommand(V_DocFrame* frame, FrameCommand command);

class V_ExportMenu : public V_FrameMenu {
public:
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_ExportMenu() override = default;
};

class V_FileMenu : public V_FrameMenu {
public:
    // Fifteen positions without mail, seventeen with; Export at 13.
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_FileMenu() override = default;
};

// The Edit menu of library frames. Its rules look at the library's gallery view: the
// clipboard items need it open; "Environment..." opens the Time And Environment page of
// the design frame whose side panel holds the library, and is greyed for a library
// document of its own, which has no garden.
class V_EditMenu : public V_FrameMenu {
public:
    [[nodiscard]] virtual int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_EditMenu() override = default;
    // Items 1 to 8 (posted as codes) and 10 (OLE Copy): true when the item was one of them.
    bool DoClipboardCommand(int32_t itemNumber);
};

// The design frames' Edit menu: the same items with keys and access letters of its own,
// undo by the front editor's domain, and the preferences of the design.
class V_DesignEditMenu : public V_EditMenu {
public:
    [[nodiscard]] int32_t Build(V_Object* ownerFrame) override;
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_DesignEditMenu() override = default;
};

// Viewpoint modes of the Walk menu.
constexpr int32_t kWalkIdle = 0;
constexpr int32_t kWalkRecording = 1;
constexpr int32_t kWalkPlaying = -1;

class V_WalkMenu : public V_FrameMenu {
public:
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;
    [[nodiscard]] int32_t ViewpointMode() const { return viewpointMode; }

protected:
    ~V_WalkMenu() override = default;
    int32_t viewpointMode = kWalkIdle;
};

class V_ArrangeMenu : public V_FrameMenu {
public:
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_ArrangeMenu() override = default;
};

class V_DesignMenu : public V_FrameMenu {
public:
    // Arrange hangs at item 1.
    [[nodiscard]] int32_t Build(V_Object* ownerFrame);
    void Update() override;
    void DoCommand(int32_t itemNumber, int32_t flags) override;

protected:
    ~V_DesignMenu() override = default;
};

// Installs the menus' makers: the frames' Help, File and Edit menus (document/'s
// gDocumentFrameHooks.buildMenus, destroyMenus and bindMenus) and the design document's
// Walk and Design menus (editors/'s gMakeWalkMenuHook and gMakeDesignMenuHook), and the
// design's answers above. Run at start-up; harmless twice.
void InstallFrameMenuHooks();
// The Help, File and Edit menus a frame got from buildMenus, or null.
[[nodiscard]] V_HelpMenu* FrameHelpMenu(const V_DocWindow* frame);
[[nodiscard]] V_FileMenu* FrameFileMenu(const V_DocWindow* frame);
// The Edit menu is a V_DesignEditMenu in design frames, a plain V_EditMenu in library frames.
[[nodiscard]] V_EditMenu* FrameEditMenu(const V_DocWindow* frame);
