// The library document and its window: reading the index, the edit commands on entries,
// and the preview world of the shown entry.
#include "catalogue/library_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "catalogue/gallery_grid.h"
#include "catalogue/gallery_panes.h"
#include "catalogue/icon_strip.h"
#include "catalogue/library_items.h"
#include "catalogue/plant_link.h"
#include "document/app_documents.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "editors/clip_stream.h"
#include "framework/fixed.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "scene/feature.h"
#include "scene/light.h"
#include "scene/object3d.h"
#include "scene/plane.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "views/scene_observer.h"

namespace {

// These tags are compared with chunk headers while ReadEntryIntoWorld goes through an entry. The
// unit chunk is read when the entry has a panel, the texture chunk for every kind of entry.
constexpr uint32_t kChunkUnits = FourCC("UNIT");
constexpr uint32_t kChunkTextures = FourCC("TXTB");
constexpr uint32_t kDialogLibrary = 5;
constexpr const char* kLoadTitle = "Load Library:";
constexpr const char* kOpenTitle = "Open Library:";
constexpr int32_t kCopyBlock = 256;
// The unit assumed for an entry without a readable unit chunk. Dividing an entry's own unit by it
// gives the factor its features are scaled by, so the default leaves them at 1.
constexpr double kInchMetres = 0.0254;

// The panel 2-D entries are shown on: a white slab standing across the view.
constexpr V_Point2 kPanelOutline[4] = {{0, 120 << 16}, {120 << 16, 120 << 16}, {120 << 16, -(120 << 16)}, {0, -(120 << 16)}};
// Heights are 16.16 fixed point, like the outline: 350 less 249 leaves a slab 101 units deep,
// behind an outline 120 by 240 units.
constexpr Fixed kPanelTop = 350 << 16;
constexpr Fixed kPanelBottom = 249 << 16;

// Ends open chunks until the stream is back at a depth the caller noted before going in. A stream
// already at or above that level is left alone. The loop has no other way out, so it relies on
// EndChunk lowering the depth even when it reports an error.
void CloseChunksTo(V_Stream& stream, int32_t depth)
{
    while (stream.ChunkDepth() > depth)
        (void)stream.EndChunk();
}

}  // namespace

// ---- The document ---------------------------------------------------------------------------

int32_t V_LibraryDocument::Init(V_DocFrame* owner)
{
    const int32_t r = V_SceneDocument::Init(owner);
    if (r != 0)
        return r;
    // Only y changes; x and z keep what the base Init gave them.
    if (observer != nullptr)
        observer->SetPosition(observer->x, kPreviewObserverY, observer->z);
    // Reached only when the base Init succeeded. The window comes later from MakeWindow and the
    // stream from SetLibraryStream, and the methods below accept either one being null.
    library = nullptr;
    window = nullptr;
    return 0;
}

void V_LibraryDocument::Destroy()
{
    // The windows go first: they may still close the library.
    V_FileStream* stream = library;
    // The stream lives on in a local while the base class tears down. With the member already
    // null, OpenLibrary fails and CloseLibrary does nothing for anyone who calls during that time,
    // and no member has to be read once the base Destroy returns.
    library = nullptr;
    window = nullptr;
    V_SceneDocument::Destroy();
    if (stream != nullptr)
        stream->Destroy();
}

// The window does the reading because it holds the item list. In writing mode the window returns 0
// without writing anything, since the edit commands change the library file directly.
int32_t V_LibraryDocument::Serialize(V_Stream& stream)
{
    if (window == nullptr)
        return -1;
    return window->Serialize(stream);
}

// The condition groups as (no window or an empty window) ? 1 : 0, so a document without a window
// counts as empty.
int32_t V_LibraryDocument::IsEmpty() { return window == nullptr || window->IsEmpty() != 0 ? 1 : 0; }

V_LibraryWalkWindow* V_LibraryDocument::NewLibraryWindow() { return NewObject<V_LibraryWalkWindow>(); }

V_Controller* V_LibraryDocument::MakeWindow()
{
    // The typed pointer is kept so that Serialize, LoadLibrary and MakePreviewWorld can reach the
    // window. It is null if the window could not be made.
    window = NewLibraryWindow();
    return window;
}

// The document owns the stream from here on: a different stream held before is destroyed, and the
// last one goes in Destroy. Setting the same stream again keeps it and renews the title, while
// null drops the old stream and leaves the title as it was.
void V_LibraryDocument::SetLibraryStream(V_FileStream* stream)
{
    if (library != nullptr && library != stream)
        library->Destroy();
    library = stream;
    if (stream != nullptr) {
        const std::string name = stream->GetFileName();
        StoreTitle(name.c_str());
    }
}

// Returns 0 when the library is open, and each such call is paired with CloseLibrary. Reading mode
// is requested for edits too, before the stream is handed to the item list to insert, delete or
// write icons.
int32_t V_LibraryDocument::OpenLibrary(const char* title)
{
    if (library == nullptr)
        return -1;
    (void)library->SetDialog(kDialogLibrary, title);
    (void)library->SetMode(kStreamReading);
    return library->Open();
}

void V_LibraryDocument::CloseLibrary()
{
    // The open check makes a second close, or a close after a failed open, harmless.
    if (library != nullptr && library->IsOpen() != 0)
        (void)library->CloseFile();
}

int32_t V_LibraryDocument::LoadLibrary()
{
    if (window == nullptr || library == nullptr)
        return -1;
    int32_t r = OpenLibrary(kLoadTitle);
    if (r != 0)
        return r;
    r = Serialize(*library);
    // The file is closed before the window hears of the read, because its handler calls ShowEntry,
    // which opens the library again. The notification goes out even when Serialize failed, so that
    // entries read before the damage still get shown.
    CloseLibrary();
    window->HandleNotification(nullptr, kNotifyDocument, kCodeFileRead, 0);
    return r;
}

// Builds a new scene for one entry and puts it in place of the old one. When the new scene cannot
// be made, the old root is returned, the old world stays, and *panelOut is null, so a caller must
// not take the return value as proof of a new world.
V_Object3D* V_LibraryDocument::MakePreviewWorld(bool withPanel, V_Object3D** panelOut)
{
    if (panelOut != nullptr)
        *panelOut = nullptr;
    if (gAllTextures != nullptr) {
        UseTextures(gAllTextures);
    } else {
        // Without a shared list the preview gets one of its own, marked as owned by the document.
        // If it cannot be made, the textures in use stay as they were.
        auto* list = NewObject<V_TextureList>();
        if (list != nullptr && list->InitList() != 0) {
            list->Destroy();
            list = nullptr;
        }
        if (list != nullptr) {
            UseTextures(nullptr);
            textures = list;
            ownsTextures = 1;
        }
    }

    V_Scene* fresh = MakeScene();
    if (fresh == nullptr)
        return root;
    fresh->Attach(this);
    // Success of Attach is judged by whether the scene now has a root. Nothing of the old world
    // has been touched yet, so giving up here costs nothing.
    if (fresh->root == nullptr) {
        fresh->Destroy();
        return root;
    }
    // The old scene goes only after the new one is complete. From this point the document's scene
    // and root and the observer's scene must all be moved over, or they would point into the
    // destroyed scene.
    if (scene != nullptr)
        scene->Destroy();
    scene = fresh;
    root = scene->root;
    if (observer != nullptr)
        observer->scene = scene;
    root->SetColor(preferences->Model()->worldColour, kColorWordNone, kSideBoth);
    // Lit as every scene is, by the preferences' lights: without any, every face of the
    // preview and of the icons made from it would be black.
    if (const V_LightList* lights = preferences->Model()->lights; lights != nullptr) {
        auto* copy = NewObject<V_LightList>();
        if (copy != nullptr && copy->Init() == 0) {
            // The root gets a copy, so the preferences' own list is not tied to a scene that is
            // replaced when another entry is shown. If the copy cannot be set up, the world simply
            // gets no lights here.
            lights->CopyTo(*copy);
            root->SetLights(copy);
        } else if (copy != nullptr) {
            copy->Destroy();
        }
    }

    if (withPanel) {
        V_Object3D* slab = scene->CreateRoot();
        if (slab != nullptr) {
            slab->Init(scene);
            slab->MakeShape(2, kShapePrism, kPanelOutline, 4, kPanelTop, kPanelBottom);
            slab->SetColor(kColorWhite, kColorWordNone, kSideBoth);
            root->AddChild(slab);
            // The caller needs the slab itself, because a 2-D entry's features are put on its last
            // face.
            if (panelOut != nullptr)
                *panelOut = slab;
        }
    }
    if (observer != nullptr)
        observer->AttachWorld();
    FillViewContext(this);
    if (window != nullptr) {
        FillViewContext(window);
        // The window answers this by taking its subject and world from observer->scene->root, so
        // the observer must already have the new scene. Until then the window's pointers still
        // refer to the old world.
        window->HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
    }
    root->ClearUnits();
    return root;
}

// ---- The window: life --------------------------------------------------------------------

V_LibraryDocument* V_LibraryWalkWindow::Library() const { return dynamic_cast<V_LibraryDocument*>(ForwardTarget()); }

int32_t V_LibraryWalkWindow::Init(V_DocFrame* owner)
{
    // The base call below goes to V_Controller::Init and not to V_WalkWindow's, so the walk
    // window's pane fields are filled in by hand further down.
    walkMode = 0;
    const int32_t result = V_Controller::Init(owner);
    if (result != 0)
        return result;
    // -1 equals no index, so the first ShowEntry is not taken for a repeat.
    shownIndex = -1;
    // A library read into the 2-D strips is a 2-D gallery: its selector lists those.
    if (gCurrentIconStrip != nullptr && gCurrentIconStrip == gGallery2DIconStrip)
        threeD = false;
    // The casts are unchecked and depend on CreateChild returning exactly the matching class for
    // each id; change the two together.
    items = static_cast<V_LibraryItemList*>(CreateChild(this, kGalleryItemListId));
    preview = static_cast<V_GalleryPreviewPane*>(CreateChild(this, kGalleryPreviewPaneId));
    grid = static_cast<V_GalleryGridPane*>(CreateChild(this, kGalleryGridPaneId));
    titlePane = static_cast<V_GalleryTitlePane*>(CreateChild(this, kGalleryTitlePaneId));
    namePane = static_cast<V_GalleryNamePane*>(CreateChild(this, kGalleryNamePaneId));
    rotateHost = static_cast<V_GalleryRotateHost*>(CreateChild(this, kGalleryRotateHostId));
    spacer = static_cast<V_GallerySpacerPane*>(CreateChild(this, kGallerySpacerPaneId));
    // The walk window's own two panes are the preview and the rotate buttons.
    walkPane = preview;
    barHostPane = rotateHost;
    // One missing child fails the whole Init. Those already made stay in their fields for Destroy,
    // which passes over null ones.
    if (items == nullptr || preview == nullptr || grid == nullptr || titlePane == nullptr || namePane == nullptr ||
        rotateHost == nullptr || spacer == nullptr)
        return -1;
    return 0;
}

void V_LibraryWalkWindow::Destroy()
{
    // The grid's rows give back the icons before the list that read them goes.
    for (V_Pane** pane : {reinterpret_cast<V_Pane**>(&grid), reinterpret_cast<V_Pane**>(&titlePane),
                          reinterpret_cast<V_Pane**>(&namePane), reinterpret_cast<V_Pane**>(&spacer)}) {
        if (*pane != nullptr)
            (*pane)->Destroy();
        *pane = nullptr;
    }
    if (items != nullptr)
        items->Destroy();
    items = nullptr;
    // These two are only forgotten here, not destroyed: the walk window also holds them, as
    // walkPane and barHostPane, and its Destroy follows.
    preview = nullptr;
    rotateHost = nullptr;
    V_WalkWindow::Destroy();
}

V_Object* V_LibraryWalkWindow::CreateChild(V_Controller* parent, int32_t id)
{
    // Preview, grid and rotate panes learn their window here, while the title, name and spacer
    // panes get it in OnState. An id not listed goes to the walk window.
    switch (id) {
    case kGalleryPreviewPaneId: {
        auto* pane = NewChildPane<V_GalleryPreviewPane>(0);
        if (pane != nullptr) {
            pane->SetTargets(this, observer);
            pane->SetWindow(this);
        }
        return pane;
    }
    case kGalleryGridPaneId: {
        auto* pane = NewChildPane<V_GalleryGridPane>(0);
        if (pane != nullptr)
            pane->SetWindow(this);
        return pane;
    }
    case kGalleryItemListId: {
        auto* list = NewObject<V_LibraryItemList>();
        // A list that fails to initialise is turned into null, which Init reports as -1.
        if (list != nullptr && list->InitList() != 0) {
            list->Destroy();
            list = nullptr;
        }
        return list;
    }
    case kGalleryTitlePaneId:
        return NewChildPane<V_GalleryTitlePane>(0);
    case kGalleryNamePaneId:
        return NewChildPane<V_GalleryNamePane>(0);
    case kGalleryRotateHostId: {
        auto* pane = NewChildPane<V_GalleryRotateHost>(4);
        if (pane != nullptr) {
            pane->AttachBar(this, observer);
            pane->SetWindow(this);
        }
        return pane;
    }
    case kGallerySpacerPaneId:
        return NewChildPane<V_GallerySpacerPane>(0);
    default:
        return V_WalkWindow::CreateChild(parent, id);
    }
}

int32_t V_LibraryWalkWindow::OnState(int32_t code)
{
    if (code == 3) {
        if (titlePane != nullptr)
            titlePane->SetWindow(this);
        if (namePane != nullptr)
            namePane->SetWindow(this);
        if (spacer != nullptr)
            spacer->SetWindow(this);
        if (grid != nullptr)
            grid->SetWindow(this);
        if (V_Window* window = GetWindow(GetKind()); window != nullptr) {
            // A pane that already has a window is passed over, so running this state again does
            // not add it twice.
            for (V_Pane* pane : {static_cast<V_Pane*>(titlePane), static_cast<V_Pane*>(namePane),
                                 static_cast<V_Pane*>(spacer), static_cast<V_Pane*>(grid),
                                 static_cast<V_Pane*>(preview), static_cast<V_Pane*>(rotateHost)})
                if (pane != nullptr && pane->GetWindow() == nullptr)
                    (void)window->AddPane(pane);
        }
        // Calls the base version on purpose: this class's SetTitle ignores its argument and sets a
        // gallery title instead.
        V_Controller::SetTitle("Walk View");
        // HasEntries also proves that grid is not null, which the SelectItem call relies on.
        if (HasEntries() != 0) {
            ShowEntry(0);
            grid->SelectItem(0);
        }
    }
    // Runs after ShowEntry, which may have replaced the scene, so subject and world end up on the
    // root now in use.
    if ((code == 1 || code == 3 || code == 7) && observer != nullptr && observer->scene != nullptr)
        subject = world = observer->scene->root;
    return V_Controller::OnState(code);
}

void V_LibraryWalkWindow::SetTitle(const char*) { V_Controller::SetTitle(threeD ? "3-D Galleries" : "2-D Galleries"); }

void V_LibraryWalkWindow::LayoutChild(plat::Rect& rect, int32_t flag, int32_t child)
{
    // The incoming rectangle is the whole area, and each case cuts it down to one pane's band.
    // Both edges are saved first because the cases overwrite them. From top to bottom the bands
    // are title, grid, name, preview and rotate buttons, the lower ones measured from the bottom
    // edge.
    const int32_t top = rect.top;
    const int32_t bottom = rect.bottom;
    switch (child) {
    case kGalleryTitlePaneId:
        rect.bottom = top + kGalleryTitleHeight;
        return;
    case kGalleryGridPaneId:
        rect.top = top + kGalleryTitleHeight;
        // In a window too short for all the bands the grid shrinks to zero height instead of
        // getting a bottom above its top.
        rect.bottom = std::max(rect.top, bottom - kGalleryGridBottom);
        return;
    case kGalleryNamePaneId:
        rect.top = bottom - kGalleryGridBottom;
        rect.bottom = bottom - kGalleryNameBottom;
        return;
    case kGalleryPreviewPaneId:
        rect.top = bottom - kGalleryNameBottom;
        rect.bottom = bottom - kGalleryRotateHeight;
        return;
    case kGalleryRotateHostId:
        rect.top = bottom - kGalleryRotateHeight;
        return;
    default:
        V_WalkWindow::LayoutChild(rect, flag, child);
    }
}

// ---- Reading the index -------------------------------------------------------------------

int32_t V_LibraryWalkWindow::Serialize(V_Stream& stream)
{
    if (items == nullptr || grid == nullptr)
        return -1;
    if (stream.Mode() == kStreamWriting)
        return 0;
    // The index numbers are about to refer to other entries, so the remembered one must not make
    // ShowEntry skip the new entry 0.
    shownIndex = -1;
    // The rows let go of the icons before the records that read them do.
    grid->SetEntries(nullptr);
    items->DeleteAll();
    const int32_t r = items->Serialize(stream);
    // Entries read before a damaged one are still shown.
    grid->SetEntries(items);
    return r;
}

// Counts the grid's rows, not the list's records. A result of 1 also means grid is not null, and
// callers use grid without a further check after it.
int32_t V_LibraryWalkWindow::HasEntries() const { return grid != nullptr && grid->ItemCount() > 0 ? 1 : 0; }

// ---- Notifications -------------------------------------------------------------------------

void V_LibraryWalkWindow::RedrawPreview()
{
    if (preview != nullptr)
        preview->Draw(kUpdateFull);
}

void V_LibraryWalkWindow::ReattachObserver()
{
    if (observer != nullptr)
        observer->AttachWorld();
}

void V_LibraryWalkWindow::ApplyPreferences() { SettingsChanged(GetPreferences(), 1); }

void V_LibraryWalkWindow::ColourWorld()
{
    V_Preferences* prefs = GetPreferences();
    if (subject != nullptr && prefs != nullptr && prefs->Model() != nullptr)
        subject->SetColor(prefs->Model()->worldColour, kColorWordNone, kSideBoth);
}

void V_LibraryWalkWindow::RefitPanes(bool gridOnly)
{
    if (grid != nullptr)
        grid->Refit(1);
    if (gridOnly)
        return;
    if (preview != nullptr)
        preview->Refit(1);
    if (titlePane != nullptr)
        titlePane->Refit(1);
}

// Acts on the window's own panes: view-only messages redraw, refresh messages refit or reattach.
// Other types are ignored, and the sender and last argument are not used.
void V_LibraryWalkWindow::Notify(void*, int32_t type, int32_t code, int32_t)
{
    if (type == kNotifyViewOnly) {
        if (code == kCodeWorldObjects || code == kCodeDisplaySettings || code == kCodeObserverMoved)
            RedrawPreview();
        else if (code == kCodeLayers && grid != nullptr)
            grid->Draw(kUpdateFull);
    } else if (type == kNotifyRefresh) {
        if (code == kCodeLayers) {
            RefitPanes(true);
        } else if (code == kCodeDisplaySettings) {
            ReattachObserver();
            RedrawPreview();
        } else if (code == kCodeReset) {
            RefitPanes(false);
        }
    }
}

void V_LibraryWalkWindow::HandleNotification(void*, int32_t type, int32_t code, int32_t)
{
    if (type == kNotifyDocument) {
        if (code == kCodeFileRead) {
            // An empty library needs none of this. Otherwise the row is selected and the grid
            // refitted before its icons are prepared, and shownIndex is reset so that entry 0 is
            // read from the new file even if 0 was the index shown before.
            if (HasEntries() != 0) {
                grid->SelectItem(0);
                RefitPanes(true);
                (void)grid->BuildIcons();
                grid->LoadCatalogueIcons();
                shownIndex = -1;
                ShowEntry(0);
            }
        } else if (code == kCodeReset) {
            // MakePreviewWorld has just destroyed the old scene, so subject must be moved to the
            // new root before ColourWorld paints it.
            if (observer != nullptr && observer->scene != nullptr)
                subject = world = observer->scene->root;
            ColourWorld();
            ApplyPreferences();
        } else if (code == kCodeDisplaySettings) {
            ApplyPreferences();
        }
        return;
    }
    if (type == kNotifyRefresh) {
        if (code == kCodeLayers) {
            RefitPanes(true);
        } else if (code == kCodeDisplaySettings) {
            ApplyPreferences();
            RedrawPreview();
        } else if (code == kCodeReset) {
            ColourWorld();
            ApplyPreferences();
        } else if (code == kCodeFileRead) {
            ApplyPreferences();
        }
        // From here the type is rewritten step by step, so a refresh also runs the two blocks
        // below. A refresh with kCodeLayers refits the grid here, then reattaches the observer,
        // then redraws the grid as a view-only message.
        type = kNotifyListAdd;
    }
    if (type == kNotifyListAdd || type == kNotifyListRemove || type == kNotifyModelEdit) {
        ReattachObserver();
        type = kNotifyViewOnly;
    }
    if (type == kNotifyViewOnly) {
        if (code == kCodeSurfaceFeatures || code == kCodeWorldObjects || code == kCodeDisplaySettings ||
            code == kCodeObserverMoved)
            RedrawPreview();
        else if (code == kCodeLayers && grid != nullptr)
            grid->Draw(kUpdateFull);
    }
}

// ---- What the grid and panes ask -----------------------------------------------------------

V_Pane* V_LibraryWalkWindow::PreviewPane() const { return preview; }

V_Pane* V_LibraryWalkWindow::NameStrip() const { return namePane; }

void V_LibraryWalkWindow::ViewTurned() { Notify(nullptr, kNotifyViewOnly, kCodeObserverMoved, 0); }

int32_t V_LibraryWalkWindow::SaveIcons(std::span<const V_LibraryItemList::IconWrite> writes)
{
    V_LibraryDocument* document = Library();
    if (items == nullptr)
        return -1;
    // No document or a failed open is not reported as an error: the icons are then kept in the
    // item records and the result stays 0.
    const bool open = document != nullptr && document->OpenLibrary(kLoadTitle) == 0;
    int32_t result = 0;
    if (open && document->GetLibraryStream()->IsReadOnly() == 0) {
        result = items->WriteIconsBatch(*document->GetLibraryStream(), writes);
    } else {
        // A library that cannot be written keeps the icons in its records only.
        for (const auto& w : writes)
            if (V_LibraryItem* item = items->ItemAt(w.index); item != nullptr && w.icons != nullptr)
                item->TakeIcons(*w.icons);
    }
    if (open)
        document->CloseLibrary();
    return result;
}

// ---- Commands --------------------------------------------------------------------------------

bool V_LibraryWalkWindow::CanPasteClip(V_Stream& clipboard)
{
    int32_t length = 0;
    (void)clipboard.GetLength(&length);
    // Four bytes are the least that can hold an entry's kind. If GetLength fails without setting
    // length, the 0 above makes the clip unpasteable.
    if (length < 4)
        return false;
    return ClipHasType(clipboard, kLibraryKindPrism) || ClipHasType(clipboard, kLibraryKindGroup);
}

int32_t V_LibraryWalkWindow::CanPaste() { return gClipboardStream != nullptr && CanPasteClip(*gClipboardStream) ? 1 : 0; }

int32_t V_LibraryWalkWindow::DoCommand(uint32_t command)
{
    switch (command) {
    case kLibraryCommandCopy:
        return gClipboardStream != nullptr ? CopyEntry(*gClipboardStream) : -1;
    case kLibraryCommandCut: {
        const int32_t r = DoCommand(kLibraryCommandCopy);
        // The entry is cleared only after a complete copy, so a failed copy never costs the user
        // the entry.
        return r != 0 ? r : Clear();
    }
    case kLibraryCommandDuplicate: {
        const int32_t r = DoCommand(kLibraryCommandCopy);
        // Goes through the clipboard, so duplicating replaces what was on it.
        return r != 0 ? r : Paste();
    }
    case kLibraryCommandPaste:
        return Paste();
    case kLibraryCommandClear:
        return Clear();
    default:
        // 1 tells the caller that the command is not one of these; failures of the window's own
        // checks are -1.
        return 1;
    }
}

int32_t V_LibraryWalkWindow::CopyEntry(V_Stream& clip)
{
    V_LibraryDocument* document = Library();
    if (document == nullptr || grid == nullptr || HasEntries() == 0)
        return -1;
    // Grid rows and list entries share their numbering, so the selected row is also the entry's
    // index in the file.
    const int32_t index = grid->selectedRow;
    const V_LibraryEntry* entry = items->Entry(index);
    if (entry == nullptr)
        return -1;
    // The entry is taken whole before the clipboard is touched: a copy that fails part way
    // leaves an empty clipboard, never half an entry to paste.
    (void)clip.SetMode(kStreamWriting);
    (void)clip.SetPosition(0);
    (void)clip.SetLength(0);
    int32_t r = document->OpenLibrary(kLoadTitle);
    if (r != 0)
        return r;
    V_FileStream& library = *document->GetLibraryStream();
    // The depth is noted before SeekToEntry opens chunks, so that CloseChunksTo can undo exactly
    // those.
    const int32_t depth = library.ChunkDepth();
    r = items->SeekToEntry(library, index);
    std::vector<uint8_t> bytes;
    if (r == 0) {
        const int32_t size = entry->GetSize();
        // The size comes from the index record and the remaining bytes from the file. Checking one
        // against the other stops a wrong record from causing a read into the next entry or a huge
        // allocation.
        if (size < 4 || size > library.ChunkBytesLeft()) {
            r = kLibraryEditRefused;
        } else {
            bytes.resize(static_cast<size_t>(size));
            // A 600-byte entry is read as 256, 256 and 88 bytes.
            for (int32_t done = 0; r == 0 && done < size; done += kCopyBlock) {
                const int32_t block = std::min(kCopyBlock, size - done);
                r = library.ReadWrite(bytes.data() + done, block);
                // ReadWrite gives 0 for a full block. A positive result is turned into a refusal
                // here so that it is not mistaken for success.
                if (r > 0)
                    r = kLibraryEditRefused;
            }
        }
        CloseChunksTo(library, depth);
    }
    document->CloseLibrary();
    if (r != 0)
        return r;
    for (int32_t done = 0; r == 0 && done < static_cast<int32_t>(bytes.size()); done += kCopyBlock) {
        const int32_t block = std::min(kCopyBlock, static_cast<int32_t>(bytes.size()) - done);
        r = clip.ReadWrite(bytes.data() + done, block);
    }
    if (r != 0) {
        (void)clip.SetPosition(0);
        (void)clip.SetLength(0);
        // Every failure of the clipboard write leaves as a negative number, with the clip emptied
        // first.
        return r < 0 ? r : -1;
    }
    return 0;
}

int32_t V_LibraryWalkWindow::Paste()
{
    V_LibraryDocument* document = Library();
    if (document == nullptr || gClipboardStream == nullptr || grid == nullptr || !CanPasteClip(*gClipboardStream))
        return -1;
    V_Stream& clip = *gClipboardStream;
    // The row comes first because the grid chooses the place: selectedRow after AddRow is the
    // index at which InsertEntry puts the entry, which keeps rows and entries in step.
    if (grid->AddRow() == 0)
        return -1;
    const int32_t index = grid->selectedRow;
    (void)clip.SetMode(kStreamReading);
    (void)clip.SetPosition(0);
    int32_t r = document->OpenLibrary(kLoadTitle);
    if (r == 0) {
        r = items->InsertEntry(*document->GetLibraryStream(), index, clip);
        document->CloseLibrary();
    }
    if (r < 0) {
        // The new row stands for nothing: it goes again.
        (void)grid->DeleteSelectedRow();
        // The index is held within the remaining rows. If a sixth row at index 5 was withdrawn,
        // five rows remain and row 4 is selected.
        if (HasEntries() != 0)
            grid->SelectItem(std::min(index, grid->ItemCount() - 1));
        return r;
    }
    if (V_GalleryItem* row = grid->ItemAt(index); row != nullptr)
        row->SetEntry(items->ItemAt(index), grid->ItemCount() - 1);
    // The new entry may have taken the index of the one on show. Without the reset, pasting at
    // index 2 while 2 is shown would leave the old preview standing.
    shownIndex = -1;
    ShowEntry(index);
    Notify(nullptr, kNotifyRefresh, kCodeLayers, 0);
    return 0;
}

int32_t V_LibraryWalkWindow::Clear()
{
    V_LibraryDocument* document = Library();
    if (document == nullptr || grid == nullptr || HasEntries() == 0)
        return -1;
    const int32_t index = grid->selectedRow;
    if (items->Entry(index) == nullptr)
        return -1;
    int32_t r = document->OpenLibrary(kLoadTitle);
    if (r != 0)
        return r;
    // The file is changed before the grid. When DeleteEntry fails, the row stays and still matches
    // its entry.
    r = items->DeleteEntry(*document->GetLibraryStream(), index);
    document->CloseLibrary();
    if (r < 0)
        return r;
    (void)grid->DeleteSelectedRow();
    RefitPanes(true);
    // After the deletion the same index stands for the following entry, so it must be read again.
    shownIndex = -1;
    if (HasEntries() != 0) {
        // Deleting may leave no row selected; a negative selectedRow becomes row 0.
        grid->SelectItem(std::max(grid->selectedRow, 0));
        ShowEntry(grid->selectedRow);
    } else {
        V_Object3D* madePanel = nullptr;
        // With the last entry gone, the preview shows an empty world without a panel. panel is
        // cleared too, since the slab it pointed to went with the old scene.
        subject = world = document->MakePreviewWorld(false, &madePanel);
        panel = nullptr;
        ReattachObserver();
        HandleNotification(nullptr, kNotifyDocument, kCodeReset, 0);
        Notify(nullptr, kNotifyViewOnly, kCodeDisplaySettings, 0);
    }
    return 0;
}

// ---- Showing an entry --------------------------------------------------------------------

namespace {

// The features of a 2-D entry moved to the middle of the preview's panel face, and made
// smaller where they would not fit on it: features show only within their face, and a lawn
// several metres across would otherwise show as the corner of it that meets the panel.
// Only the preview's copy changes; the entry in the file keeps its real size.
// `at` moved by `by` units, into `out`; false when the sum leaves the 16.16 range.
bool ShiftedFixed(Fixed at, double by, Fixed& out)
{
    const double step = std::trunc(by * 65536.0);
    // Written as a negated comparison so that NaN is refused as well. The bound also keeps the
    // cast to int64_t below within range.
    if (!(std::fabs(step) < 4294967296.0))
        return false;
    // The sum is made in 64 bits so that it can be tested before narrowing: 30000 units moved by
    // 5000 would be 35000, past the 16.16 limit of just under 32768, and gives false.
    const int64_t sum = static_cast<int64_t>(at) + static_cast<int64_t>(step);
    if (sum < INT32_MIN || sum > INT32_MAX)
        return false;
    out = static_cast<Fixed>(sum);
    return true;
}

void FitFeaturesOnPanel(V_Object3D& panel)
{
    // The last face is the one ReadEntryIntoWorld adds features to; the two places must agree.
    V_Surface* surface = panel.FaceCount() > 0 ? panel.GetSurface(panel.FaceCount() - 1) : nullptr;
    if (surface == nullptr || surface->mappingPoints == nullptr || surface->mappingPoints->Count() < 3)
        return;
    V_TypedArray<V_Feature*>* list = surface->features[kSideBoth];
    if (list == nullptr || list->Count() == 0)
        return;
    double faceLow[2] = {1e18, 1e18}, faceHigh[2] = {-1e18, -1e18};
    for (int32_t i = 0; i < surface->mappingPoints->Count(); ++i) {
        const V_Point2 p = surface->mappingPoints->Item(i);
        faceLow[0] = std::min(faceLow[0], FixedToDouble(p.x)), faceHigh[0] = std::max(faceHigh[0], FixedToDouble(p.x));
        faceLow[1] = std::min(faceLow[1], FixedToDouble(p.y)), faceHigh[1] = std::max(faceHigh[1], FixedToDouble(p.y));
    }
    // The bounds cover all features together, each outline point carried through its placement, so
    // the entry is moved and scaled as one and its parts keep their arrangement.
    double low[2] = {1e18, 1e18}, high[2] = {-1e18, -1e18};
    for (int32_t f = 0; f < list->Count(); ++f) {
        const V_Feature* feature = list->Item(f);
        for (int32_t k = 0; feature->placement != nullptr && k < feature->PointCount(); ++k) {
            const V_Point2 q = feature->outline->Item(k);
            const V_Point2 at = feature->placement->Apply2D(q.x, q.y);
            low[0] = std::min(low[0], FixedToDouble(at.x)), high[0] = std::max(high[0], FixedToDouble(at.x));
            low[1] = std::min(low[1], FixedToDouble(at.y)), high[1] = std::max(high[1], FixedToDouble(at.y));
        }
    }
    const double w = high[0] - low[0], h = high[1] - low[1];
    const double faceW = faceHigh[0] - faceLow[0], faceH = faceHigh[1] - faceLow[1];
    // With no placed outline points, the starting values remain and w is negative, so this
    // returns. The negated tests also catch NaN and keep the divisions below away from zero.
    if (!(w > 0) || !(h > 0) || !(faceW > 0) || !(faceH > 0))
        return;
    // A tenth of the face is left round the entry.
    const double scale = std::min({1.0, 0.9 * faceW / w, 0.9 * faceH / h});
    const Fixed factor = DoubleToFixed(scale);
    // The entry's centre is scaled before it is subtracted because the positions are scaled first
    // too. With a face from 0 to 120, an entry from 100 to 400 and scale 0.36, dx is 60 - 90 =
    // -30, and the entry ends up from 6 to 114.
    const double dx = (faceLow[0] + faceHigh[0]) / 2 - (low[0] + high[0]) / 2 * scale;
    const double dy = (faceLow[1] + faceHigh[1]) / 2 - (low[1] + high[1]) / 2 * scale;
    // Every new position is found before anything moves. One that would leave the 16.16
    // range (a feature far out at one edge, its outline at the other) cannot be placed:
    // the entry is then shown unplaced, as it was read.
    std::vector<V_Point2> placed;
    for (int32_t f = 0; f < list->Count(); ++f) {
        const V_Feature* feature = list->Item(f);
        if (feature->placement == nullptr)
            continue;
        V_Point2 at = feature->placement->GetPosition2D();
        if (scale < 1.0)
            at = V_Point2{gFixedMul(at.x, factor), gFixedMul(at.y, factor)};
        V_Point2 to{};
        if (!ShiftedFixed(at.x, dx, to.x) || !ShiftedFixed(at.y, dy, to.y))
            return;
        placed.push_back(to);
    }
    // placed has one element for each feature that has a placement, in list order. This loop must
    // skip the same features as the one above, or positions would go to the wrong ones.
    size_t next = 0;
    for (int32_t f = 0; f < list->Count(); ++f) {
        V_Feature* feature = list->Item(f);
        if (feature->placement == nullptr)
            continue;
        if (scale < 1.0)
            feature->ScaleBy(factor);
        // Set after ScaleBy, so the position worked out above stands whatever the scaling does to
        // the placement.
        feature->placement->SetPosition2D(placed[next].x, placed[next].y);
        ++next;
        feature->Update();
    }
}

}  // namespace

void V_LibraryWalkWindow::ShowEntry(int32_t index)
{
    V_LibraryDocument* document = Library();
    // Asking again for the entry on show does nothing, which is why callers that changed the
    // library set shownIndex to -1 first.
    if (document == nullptr || items == nullptr || index == shownIndex || items->Entry(index) == nullptr)
        return;
    if (document->OpenLibrary(kOpenTitle) != 0)
        return;
    // Set before the read, so an entry that cannot be read is not tried again until shownIndex is
    // reset or another entry is shown.
    shownIndex = static_cast<int16_t>(index);
    V_FileStream& library = *document->GetLibraryStream();
    const int32_t depth = library.ChunkDepth();
    if (items->SeekToEntry(library, index) == 0) {
        uint8_t kindBytes[4] = {};
        if (library.ReadWrite(kindBytes, 4) == 0) {
            // The first byte is the highest: 0x54, 0x58, 0x54, 0x42 become 0x54585442.
            // ReadEntryIntoWorld carries on from just after these four bytes.
            const uint32_t kind = (static_cast<uint32_t>(kindBytes[0]) << 24) | (static_cast<uint32_t>(kindBytes[1]) << 16) |
                                  (static_cast<uint32_t>(kindBytes[2]) << 8) | kindBytes[3];
            V_Object3D* madePanel = nullptr;
            // The kind has to be known first, because a feature entry needs the slab in place
            // before its features are read.
            subject = world = document->MakePreviewWorld(kind == kLibraryKindFeature, &madePanel);
            // For other kinds this is null, which also drops the pointer to a slab of the previous
            // scene.
            panel = madePanel;
            // The texture library is given the stream and the document's current list before the
            // entry's chunks are read, since its table is read through SerializeTable. That list
            // must be asked for after MakePreviewWorld, which may have replaced it.
            if (gTextureLibrary != nullptr)
                gTextureLibrary->BeginDocument(&library, document->GetTextureList());
            (void)ReadEntryIntoWorld(library);
            if (gTextureLibrary != nullptr)
                gTextureLibrary->EndLibrary(&library);
        }
        CloseChunksTo(library, depth);
    }
    document->CloseLibrary();
    ApplyPreferences();
    if (observer != nullptr) {
        if (const V_LibraryItem* item = items->ItemAt(index); item != nullptr) {
            // Applied after the read, because ReadEntryIntoWorld sets a standard view on the first
            // object; the view kept in the item's record replaces it.
            const V_ItemIcons& view = item->Icons();
            observer->SetPosition(view.viewPosition[0], view.viewPosition[1], view.viewPosition[2]);
            observer->SetAngles(view.viewAngles[0], view.viewAngles[1], view.viewAngles[2]);
        }
    }
    RedrawPreview();
}

// Reads chunk after chunk and adds what it can to the subject's scene. r is the outcome of the
// current chunk and result keeps the first failure, so one bad object does not hide the good ones
// after it.
int32_t V_LibraryWalkWindow::ReadEntryIntoWorld(V_Stream& stream)
{
    if (subject == nullptr || subject->scene == nullptr)
        return -1;
    V_Scene* scene = subject->scene;
    const int32_t depth = stream.ChunkDepth();
    bool haveOffset = false;
    Fixed offset[3] = {0, 0, 0};
    bool haveUnits = false;
    double units = kInchMetres;
    int32_t result = 0;
    char name[256] = {};
    V_Object3D* firstGroup = nullptr;
    for (;;) {
        const uint32_t tag = stream.ReadChunkHeader();
        if (tag == 0) {
            // A zero tag means either the end of the entry or a header that could not be read;
            // ChunkError tells them apart.
            if (stream.ChunkError() != 0)
                result = kStreamBadChunk;
            break;
        }
        int32_t r = 0;
        if (tag == kLibraryChunkVersion) {
            r = SerializeVersion(stream);
        } else if (tag == kLibraryChunkName) {
            if (SerializeTypedField(stream, name, kFieldCString) != 0)
                name[0] = '\0';
            // CreatePlantLink below takes the name as a C string, so the last byte is forced to
            // zero even when the stored text fills the buffer.
            name[sizeof name - 1] = '\0';
        } else if (tag == kChunkUnits && panel != nullptr) {
            V_UnitScale* scale = NewObject<V_UnitScale>();
            if (scale != nullptr) {
                scale->Init();
                if (scale->Serialize(stream) == 0) {
                    units = scale->Get();
                    haveUnits = true;
                }
                scale->Destroy();
            }
        } else if (tag == kChunkTextures) {
            if (gTextureLibrary != nullptr)
                r = gTextureLibrary->SerializeTable(stream);
        } else if (tag == kLibraryKindPrism || tag == kLibraryKindGroup) {
            V_Object3D* object = scene->CreateRoot();
            if (object == nullptr) {
                r = kArrayOutOfMemory;
            } else {
                object->Init(scene);
                r = tag == kLibraryKindGroup ? object->SerializeGroup(stream) : object->Serialize(stream);
                // An object is checked before it joins the world. One that reads without error but
                // has no valid geometry is dropped silently, with result unchanged.
                if (r != 0 || object->HasValidGeometry() == 0) {
                    object->Destroy();
                } else {
                    // The first good object with a transform fixes the shift for itself and all
                    // that follow, so their arrangement is kept: objects at x 10 and 14 come to 0
                    // and 4.
                    if (!haveOffset && object->worldTransform != nullptr) {
                        V_Vector3 at{};
                        object->worldTransform->GetPosition(at);
                        offset[0] = -at.x;
                        offset[1] = -at.y;
                        // In height the bottom of the box counts, not the position, so the object
                        // stands on zero. The box is in whole units, so a minimum of 3 becomes
                        // -196608 in 16.16.
                        offset[2] = -(static_cast<Fixed>(object->worldBox.min[2]) * 65536);
                        haveOffset = true;
                        if (observer != nullptr) {
                            observer->SetPosition(0, kPreviewObserverY, kPreviewObserverZ);
                            observer->SetAngles(0, 0, 0);
                        }
                    }
                    object->Translate(offset[0], offset[1], offset[2]);
                    subject->AddChild(object);
                    if (firstGroup == nullptr && tag == kLibraryKindGroup)
                        firstGroup = object;
                }
            }
        } else if (tag == kLibraryKindFeature && panel != nullptr && result == 0) {
            // The surface makes the feature, so that it is of the surface's own kind.
            const int32_t face = panel->FaceCount() - 1;
            V_Surface* surface = face >= 0 ? panel->GetSurface(face) : nullptr;
            V_Feature* feature = surface != nullptr ? surface->NewFeature() : nullptr;
            if (feature != nullptr) {
                feature->Init();
                // An outline needs at least three points to enclose an area; anything less is
                // destroyed before the surface takes it.
                if (feature->Serialize(stream) != 0 || feature->PointCount() < 3) {
                    feature->Destroy();
                } else {
                    // A unit of 0.3048 gives a ratio of 12. Ratios from kFeatureUnitLow to
                    // kFeatureUnitHigh leave the feature as read. The unit chunk counts only for
                    // features that come after it.
                    const double ratio = haveUnits ? units / kInchMetres : 1.0;
                    if (ratio < kFeatureUnitLow || ratio > kFeatureUnitHigh)
                        feature->ScaleBy(DoubleToFixed(ratio));
                    surface->AddFeature(feature, kSideBoth);
                    (void)surface->MoveFeature(feature, -32000, kSideBoth);
                }
            }
        }
        // If the entry is at depth 2, its chunk header leads to depth 3: this closes anything
        // deeper, and EndChunk then closes the chunk itself. That also passes over unknown tags
        // and whatever a failed read left behind.
        CloseChunksTo(stream, depth + 1);
        (void)stream.EndChunk();
        // A failed texture table ends the reading at once, where other failures noted in r let the
        // loop go on.
        if (r != 0 && tag == kChunkTextures) {
            result = r;
            break;
        }
        if (r != 0 && result == 0)
            result = r;
    }
    CloseChunksTo(stream, depth);
    // Waits until the loop is over because the fit needs the bounds of all the features together.
    if (panel != nullptr)
        FitFeaturesOnPanel(*panel);
    // A plant of the catalogue shows as the garden shows it once dropped: its season's
    // picture at its planting age. The link only lends the picture and the size; the
    // preview's plant is no plant of the garden, so the link goes again.
    if (firstGroup != nullptr && name[0] != '\0' && firstGroup->plantLink == nullptr &&
        CreatePlantLink(name, firstGroup)) {
        // The check for a null plantLink above means that the link deleted here is the one just
        // made, never one read with the group. The pointer is cleared so that the object does not
        // keep a dangling link.
        delete firstGroup->plantLink;
        firstGroup->plantLink = nullptr;
    }
    return result;
}
