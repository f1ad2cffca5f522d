// Library documents: an object library file (catalogue/library_file.h) shown as an icon
// grid over a small turning 3-D preview of the chosen entry. The same document and window
// serve the program's galleries and any library the user opens; the window is also where
// every drag from a gallery into a design starts (its 'COPY' feeds the Design pane).
//
// The document's world holds only the entry being looked at, read from the file again
// whenever the shown entry changes; nothing of it is saved. The library file is open only
// for the length of one operation.
//
// Life: NewObject, Init(owner), SetLibraryStream (the document owns the stream from then),
// OpenView(kind 68) makes the window, LoadLibrary reads the index and builds missing icons.
#pragma once

#include <cstdint>
#include <span>

#include "catalogue/gallery_grid.h"
#include "document/scene_document.h"
#include "document/walk_window.h"
#include "framework/fourcc.h"

class V_FileStream;
class V_GalleryGridPane;
class V_GalleryNamePane;
class V_GalleryPreviewPane;
class V_GalleryRotateHost;
class V_GallerySpacerPane;
class V_GalleryTitlePane;
class V_LibraryItemList;
class V_LibraryWalkWindow;
class V_Object3D;

// The window's layout, from its content rectangle: title strip at the top, the grid down
// to 191 pixels above the bottom, the name strip to 170, the preview to 15 and the rotate
// buttons in the bottom 15.
inline constexpr int32_t kGalleryTitleHeight = 20;
inline constexpr int32_t kGalleryGridBottom = 191;
inline constexpr int32_t kGalleryNameBottom = 170;
inline constexpr int32_t kGalleryRotateHeight = 15;

// The edit commands the window answers.
inline constexpr uint32_t kLibraryCommandCopy = FourCC("COPY");
inline constexpr uint32_t kLibraryCommandCut = FourCC("CUTT");
inline constexpr uint32_t kLibraryCommandDuplicate = FourCC("DUPL");
inline constexpr uint32_t kLibraryCommandPaste = FourCC("PAST");
inline constexpr uint32_t kLibraryCommandClear = FourCC("CLER");

// Where the preview's observer stands once an entry's first object is placed.
inline constexpr int16_t kPreviewObserverY = -120;
inline constexpr int16_t kPreviewObserverZ = 66;
// Units of a 2-D entry within this ratio of inches are not rescaled.
inline constexpr double kFeatureUnitLow = 0.999;
inline constexpr double kFeatureUnitHigh = 1.0001;

class V_LibraryDocument : public V_SceneDocument {
public:
    // Reading: the window reads the library index. Writing: nothing (a library is only
    // ever edited in place). 0 or the error; -1 without a window.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // The scene document's; the texture list is nobody's, the observer's y -120.
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    [[nodiscard]] int32_t IsEmpty() override;
    [[nodiscard]] V_Controller* MakeWindow() override;

    // Takes the stream (the document destroys it) and titles itself by its file name.
    void SetLibraryStream(V_FileStream* stream);
    [[nodiscard]] V_FileStream* GetLibraryStream() const { return library; }
    // A fresh world for one entry: the scene remade, coloured from the model preferences;
    // with a panel, the white slab that 2-D entries are shown on. The observer is attached
    // to the new world. Answers the root; `panelOut` (when given) the panel or null.
    V_Object3D* MakePreviewWorld(bool withPanel, V_Object3D** panelOut);
    // Opens the library, reads its index into the window and builds what icons it lacks
    // (notification 1/1027). 0 or the first error.
    [[nodiscard]] int32_t LoadLibrary();
    [[nodiscard]] V_LibraryWalkWindow* GetLibraryWindow() const { return window; }

    // Opens the library for one operation (file-dialog kind 5 with `title`, reading).
    [[nodiscard]] int32_t OpenLibrary(const char* title);
    void CloseLibrary();

protected:
    ~V_LibraryDocument() override = default;
    // The window MakeWindow makes: a plain library window here.
    [[nodiscard]] virtual V_LibraryWalkWindow* NewLibraryWindow();

private:
    V_FileStream* library = nullptr;
    V_LibraryWalkWindow* window = nullptr;
};

class V_LibraryWalkWindow : public V_WalkWindow, public V_GalleryHost {
public:
    // Reads the library index; the grid gets the records that read.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // The controller's, then the item list and the panes (no tool column).
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    int32_t OnState(int32_t code) override;
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra) override;
    // "3-D Galleries" or "2-D Galleries", whatever the text.
    void SetTitle(const char* text) override;
    [[nodiscard]] int32_t CanPaste() override;

    // 1 when the grid has rows.
    [[nodiscard]] int32_t HasEntries() const;
    [[nodiscard]] int32_t IsEmpty() const { return HasEntries() == 0 ? 1 : 0; }
    // Whether `clipboard` holds objects a library can take ('PRSM' or 'PGRP' first); its
    // position and direction stay.
    [[nodiscard]] static bool CanPasteClip(V_Stream& clipboard);
    // 'COPY', 'CUTT', 'DUPL', 'PAST', 'CLER': 0, -1 when refused, or the file's error;
    // 1 for other codes (not handled).
    [[nodiscard]] int32_t DoCommand(uint32_t command);
    // 'COPY' into `into`: the selected entry's kind word and chunks. 0, or -1 / the file's
    // error with `into` left empty.
    [[nodiscard]] int32_t CopyEntry(V_Stream& into) override;
    [[nodiscard]] int32_t SaveIcons(std::span<const V_LibraryItemList::IconWrite> writes) override;
    void ViewTurned() override;
    [[nodiscard]] V_Controller* HostController() override { return this; }
    [[nodiscard]] V_Pane* PreviewPane() const override;
    [[nodiscard]] V_Pane* NameStrip() const override;
    // Shows entry `index` in the preview (nothing for the entry shown or an index outside
    // the list) and moves the observer to the entry's stored view.
    void ShowEntry(int32_t index) override;
    // The open entry's chunks into the preview world (the stream stands after the kind).
    [[nodiscard]] int32_t ReadEntryIntoWorld(V_Stream& stream);

    // The frame this window shows is a 3-D gallery (the default) or a 2-D one.
    void SetThreeD(bool flag) { threeD = flag; }
    [[nodiscard]] bool IsThreeD() const override { return threeD; }

    [[nodiscard]] V_LibraryDocument* Library() const;
    [[nodiscard]] V_LibraryItemList* Items() const { return items; }
    [[nodiscard]] V_GalleryGridPane* Grid() const override { return grid; }
    [[nodiscard]] V_GalleryPreviewPane* Preview() const { return preview; }
    [[nodiscard]] V_GalleryNamePane* NamePane() const { return namePane; }
    [[nodiscard]] V_GalleryTitlePane* TitlePane() const { return titlePane; }
    [[nodiscard]] V_GalleryRotateHost* RotateHost() const { return rotateHost; }
    [[nodiscard]] V_SceneObserver* Observer() const override { return observer; }
    [[nodiscard]] int32_t ShownIndex() const { return shownIndex; }
    [[nodiscard]] V_Object3D* Panel() const { return panel; }
    // The root the shown entry's objects were read under.
    [[nodiscard]] V_Object3D* Subject() const { return subject; }
    // Forgets the shown entry, so that the next ShowEntry reads it again.
    void ForgetShown() { shownIndex = -1; }
    // Redraws the preview pane (when placed).
    void RedrawPreview();

protected:
    ~V_LibraryWalkWindow() override = default;

private:
    [[nodiscard]] int32_t Paste();
    [[nodiscard]] int32_t Clear();
    void ApplyPreferences();
    void ColourWorld();
    void ReattachObserver();
    void RefitPanes(bool gridOnly);

    V_Object3D* subject = nullptr;
    V_GalleryPreviewPane* preview = nullptr;
    V_LibraryItemList* items = nullptr;
    V_GalleryGridPane* grid = nullptr;
    V_GalleryTitlePane* titlePane = nullptr;
    V_GalleryNamePane* namePane = nullptr;
    V_GallerySpacerPane* spacer = nullptr;
    V_GalleryRotateHost* rotateHost = nullptr;
    V_Object3D* panel = nullptr;
    int16_t shownIndex = -1;
    bool threeD = true;
};
