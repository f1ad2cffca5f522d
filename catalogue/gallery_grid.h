// The icon grid of a library window: the entries as 50 x 50 icons with their names under
// them, in as many columns as fit. A press selects an entry (the preview shows it on the
// release) and starts a drag; the Design pane the drag ends on asks the grid for the
// entry's caption and bytes (editors/drop_source.h). When a library has been read the
// grid renders the icons the file lacks, stores them back into the file, and gives every
// entry named like a catalogue plant the plant's thumbnail.
//
// The list pane's rows are the entries (one V_GalleryItem each); its "rows" for scrolling
// are the grid's lines of 68 pixels.
#pragma once

#include <cstdint>
#include <span>

#include "catalogue/library_items.h"
#include "editors/drop_source.h"
#include "framework/list_pane.h"

class V_Controller;
class V_GalleryGridPane;
class V_IconStrip;
class V_SceneObserver;

// Children of a library window by kind.
inline constexpr int32_t kGalleryPreviewPaneId = 38;
inline constexpr int32_t kGalleryGridPaneId = 41;
inline constexpr int32_t kGalleryItemListId = 42;
inline constexpr int32_t kGalleryTitlePaneId = 43;
inline constexpr int32_t kGalleryNamePaneId = 44;
inline constexpr int32_t kGalleryRotateHostId = 45;
inline constexpr int32_t kGallerySpacerPaneId = 46;

// What the grid and the panes around it ask of the library window that holds them
// (catalogue/library_document.h implements it).
class V_GalleryHost {
public:
    // The window as the controller that lays its panes out.
    [[nodiscard]] virtual V_Controller* HostController() = 0;
    [[nodiscard]] virtual V_GalleryGridPane* Grid() const = 0;
    [[nodiscard]] virtual V_SceneObserver* Observer() const = 0;
    [[nodiscard]] virtual V_Pane* PreviewPane() const = 0;
    [[nodiscard]] virtual V_Pane* NameStrip() const = 0;
    // Whether the window shows a 3-D gallery (else a 2-D one).
    [[nodiscard]] virtual bool IsThreeD() const = 0;
    // Shows entry `index` in the preview (nothing for the entry shown or one outside).
    virtual void ShowEntry(int32_t index) = 0;
    // The selected entry's kind word and chunks into `into`. 0, or a failure with `into`
    // left empty.
    [[nodiscard]] virtual int32_t CopyEntry(V_Stream& into) = 0;
    // Stores freshly built icons into the library in one edit; a library that cannot be
    // written keeps them in its records only. 0 or the library's error.
    [[nodiscard]] virtual int32_t SaveIcons(std::span<const V_LibraryItemList::IconWrite> writes) = 0;
    // The preview's observer was turned: the preview is drawn again.
    virtual void ViewTurned() = 0;

protected:
    V_GalleryHost() = default;
    ~V_GalleryHost() = default;
    V_GalleryHost(const V_GalleryHost&) = default;
    V_GalleryHost& operator=(const V_GalleryHost&) = default;
};

inline constexpr int32_t kGalleryRowHeight = 68;
inline constexpr int32_t kGalleryColumnStep = 70;
inline constexpr int32_t kGalleryScrollBarRoom = 16;
inline constexpr int32_t kGalleryCaptionHeight = 13;
// The preview's size, which the stored view of an icon is fitted to.
inline constexpr int32_t kGalleryPreviewWidth = 204;
inline constexpr int32_t kGalleryPreviewHeight = 155;
inline constexpr int32_t kGalleryCaptionCapacity = 256;
// The dark grey of an icon's shadow (each 16-bit channel).
inline constexpr uint16_t kGalleryShadowGrey = 0x451F;

inline constexpr const char* kGalleryGridHelp =
    "Click on an item to display below; drag it to the Design window to add to your world.";

// Columns and column width of a grid `width` pixels wide: (width - 16) / 70 columns, at
// least 1, sharing width - 16.
struct V_GalleryColumns {
    int32_t columns = 1;
    int32_t width = 0;
};
[[nodiscard]] V_GalleryColumns GalleryColumnsFor(int32_t paneWidth);

// A row that keeps a caption of up to 255 characters.
class V_LibraryListRow : public V_ListItem {
public:
    // The caption with its terminator, cut to `capacity` - 1 characters.
    void GetCaption(char* buffer, int32_t capacity) const;
    void SetCaption(const char* text);
    [[nodiscard]] const char* Caption() const { return caption; }

protected:
    ~V_LibraryListRow() override = default;
    char caption[kGalleryCaptionCapacity] = {};
};

class V_LibraryListPane : public V_ListPane {
protected:
    ~V_LibraryListPane() override = default;
};

class V_GalleryGridPane;

class V_GalleryItem : public V_LibraryListRow {
public:
    // Gives back the icons it owns (own offscreens disposed, strip cells released).
    void Destroy() override;
    // Erases its cell and draws it, with inverted frames when selected.
    void Draw(int32_t selected) override;
    void DrawContents() override;
    [[nodiscard]] int32_t GetHeight() override { return kGalleryRowHeight; }
    // Its cell in the grid; top and bottom -32000 above the first visible line.
    void GetRect(plat::Rect& rect) override;

    void Init(V_GalleryHost* owner, V_GalleryGridPane* pane);
    // The caption ("Object %i" for an entry without a name, position + 1) and the icons
    // and view of `item`; its own offscreens become the row's.
    void SetEntry(V_LibraryItem* item, int32_t position);
    // The 50 x 50 icon square inside the cell.
    void GetIconRect(plat::Rect& rect);
    // Takes freshly made icons (own offscreens or strip cells), giving back the old ones.
    void TakeIcons(const V_ItemIcons& made, bool own);

    [[nodiscard]] const V_ItemIcons& Icons() const { return icons; }
    [[nodiscard]] bool HasIcons() const { return hasIcons; }
    [[nodiscard]] bool NeedsSaving() const { return needsSaving; }
    void SetNeedsSaving(bool flag) { needsSaving = flag; }
    // Whether the row still has to learn if it names a catalogue plant (whose thumbnail
    // then becomes its icon) before it is drawn.
    [[nodiscard]] bool CatalogueIconPending() const { return catalogueIconPending; }
    void SetCatalogueIconPending(bool flag) { catalogueIconPending = flag; }
    V_ItemIcons& MutableIcons() { return icons; }

protected:
    ~V_GalleryItem() override = default;

private:
    void ReleaseIcons();

    V_GalleryHost* window = nullptr;
    V_GalleryGridPane* grid = nullptr;
    V_ItemIcons icons;
    bool ownsOffscreens = false;
    bool needsSaving = false;
    bool hasIcons = false;
    bool catalogueIconPending = false;
};

class V_GalleryGridPane : public V_LibraryListPane, public V_DropSource {
public:
    void Init(int32_t flags) override;
    void Update(int32_t code, int32_t hScrollPos, int32_t vScrollPos) override;
    // The window places kind 41; the columns follow the width.
    void AdjustFrame(plat::Rect& rect, int32_t& hPos, int32_t& vPos, int32_t reason, int32_t flag) override;
    void MouseDown(int32_t x, int32_t y, int32_t flags) override;
    void MouseUp(int32_t x, int32_t y, int32_t flags) override;
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override;
    int32_t KeyDown(int32_t, int32_t) override { return 0; }
    int32_t DoCommand(int32_t, int32_t) override { return 0; }
    void ShowHelp(int32_t x, int32_t y, int32_t flags) override;
    void SetupVScroll() override;
    void LayoutItems(int32_t firstRow, int32_t code) override;
    void DragSelect(int32_t, int32_t, int32_t) override {}
    void SelectRowAt(int32_t x, int32_t y) override;
    // Lines of the grid: ceil(entries / columns).
    [[nodiscard]] int32_t RowCount() override;
    [[nodiscard]] int32_t RowHeight() override { return kGalleryRowHeight; }

    // ---- V_DropSource ----
    void GetDragCaption(char* text, int32_t capacity) override;
    [[nodiscard]] int32_t CopyDraggedEntry(V_Stream& clipboard) override;

    void SetWindow(V_GalleryHost* owner) { window = owner; }
    // One row per record of `list`, in order.
    void SetEntries(V_LibraryItemList* list);
    // A new empty row at the selection (0 when none), selected. 1, or 0 without memory.
    int32_t AddRow();
    // Removes the selected row, selects the one before it (row 0 when the first went).
    // 1 when a row went.
    int32_t DeleteSelectedRow();
    // Selects entry `index` (clamped), setting the rows' flags. Nothing is drawn.
    void SelectItem(int32_t index);
    // The selection from a point of the pane, clamped to the entries; a change resets the
    // turn, redraws the name pane and moves the observer to the new entry's view
    // position. True when the selection changed.
    bool HitSelect(int32_t x, int32_t y);
    [[nodiscard]] int32_t ItemCount() const { return rows != nullptr ? rows->Count() : 0; }
    [[nodiscard]] V_GalleryItem* ItemAt(int32_t index);
    [[nodiscard]] V_GalleryItem* SelectedItem() { return ItemAt(selectedRow); }
    // The selected row's triples; zeros without one.
    void GetCentre(int16_t out[3]);
    void GetViewPosition(int16_t out[3]);
    void GetViewAngles(int16_t out[3]);
    // Renders icons for the rows without, and stores them into the library (in memory
    // only when it cannot be written). 0, or the library's error.
    int32_t BuildIcons();
    // The catalogue thumbnail as the icon of every row named like a catalogue plant. The
    // rows are only marked here: each row's thumbnail is made when the row is first drawn
    // (LayoutItems, or the row's own drawing), into the strips current now, so opening a
    // gallery of many plants costs the thumbnails of the rows in view.
    void LoadCatalogueIcons();
    // Makes the marked rows' catalogue icons for the grid lines first..last.
    void BuildCatalogueIcons(int32_t firstLine, int32_t lastLine);
    // Makes one marked row's catalogue icon (nothing for a row not marked).
    void BuildCatalogueIcon(V_GalleryItem& row);
    // Recomputes the columns from the pane's width.
    void SetColumnsFor(int32_t width);

    [[nodiscard]] int32_t Columns() const { return columns; }
    [[nodiscard]] int32_t ColumnWidth() const { return columnWidth; }
    [[nodiscard]] int32_t Rotation() const { return rotation; }
    void SetRotation(int32_t r) { rotation = r & 0xFF; }
    [[nodiscard]] int32_t PressedIndex() const { return pressedIndex; }

protected:
    ~V_GalleryGridPane() override = default;

private:
    V_GalleryHost* window = nullptr;
    uint32_t pressTime = 0;
    int32_t dragging = 0;
    int32_t pressedIndex = -1;
    int32_t columns = 1;
    int32_t columnWidth = 0;
    int32_t rotation = 0;
    // The strips the catalogue icons go into (those of the gallery's opening), or null
    // for offscreens of the rows' own.
    V_IconStrip* catalogueIconStrip = nullptr;
    V_IconStrip* catalogueMaskStrip = nullptr;
};
