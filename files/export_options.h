// The export options dialog: before every export the chosen format's panel shows the
// document's export options (V_PrefTransfer) and OK stores them back, where the writers
// and the still and movie exports read them. '+' typed in a number field stores the panel
// at once and shows the values as stored (clamped frames, the preset's size, the new
// duration); such a store stays even when the dialog is then cancelled.
//
// A panel lives for one run of the dialog. Its controls belong to the dialog pane; the
// panel only refers to them.
#pragma once

#include <cstdint>

#include "framework/controls_items.h"
#include "framework/dialog.h"
#include "framework/v_object.h"
#include "plat/geometry.h"
#include "plat/message.h"

class V_CheckBoxItem;
class V_CodecPopup;
class V_DepthPopup;
class V_FillPopup;
class V_PrefTransfer;
class V_RadioButtonItem;
class V_SceneDocument;
class V_SizePopupMovie;
class V_ViewPopup;
class V_ExportPanel;

// Format ids with a panel: 1 (3-D DXF, export or import), 2, 3, 4, 5, 6, 7, 8, 11, 12, 13,
// 14, 15, 16. Ids 9 and 10 have none.
constexpr int32_t kExportOptionsExport = 1;  // the mode of RunExportOptionsDialog; any other imports

// The dialog's pane: it holds the document and the panel while the dialog runs.
class V_ExportOptionsPane : public V_DialogPane {
public:
    V_SceneDocument* document = nullptr;  // not owned
    V_ExportPanel* panel = nullptr;       // owned by RunExportOptionsDialog
};

// Runs the options dialog of `format` for the document, centred on the screen. 1 when OK
// stored the panel, 0 for Cancel, and 0 without a dialog for a format that has no panel
// (9, 10, anything unknown) or a document without export options.
int32_t RunExportOptionsDialog(V_SceneDocument* document, int32_t format, int32_t mode);

// Stores the open panel of the pane into the document's options, loads it back and
// redraws the dialog. Nothing for another pane or one without a panel.
void ApplyExportOptions(V_DialogPane* pane);

// The panel of a format (null without one); the caller destroys it.
[[nodiscard]] V_ExportPanel* MakeExportPanel(int32_t format, int32_t mode);

// An edit field for a number: '+' typed into it applies the panel of its dialog at once.
class V_NumberField : public V_EditItem {
public:
    // Marks a key that was typed into the field. The focus loss reaches KeyDown as the
    // pseudo key 43, which is also '+': leaving a field must not store the panel.
    static constexpr int32_t kTypedKey = 0x1000;

    void SetOwner(V_Pane* pane) override;
    // A typed '+' calls ApplyExportOptions and is taken; other keys go to the edit field.
    // After a key, paste, cut or clear the field's panel hears of the edit (FieldsEdited).
    int32_t KeyDown(int32_t key, int32_t flags) override;

    plat::WNDPROC fieldProc = nullptr;  // the edit control's own procedure

private:
    static plat::LRESULT Proc(plat::HWND hwnd, uint32_t message, plat::WPARAM wParam, plat::LPARAM lParam);
};

// ---- Panels -----------------------------------------------------------------------------

class V_ExportPanel : public V_Object {
public:
    virtual void Init();
    void Destroy() override;
    // (0, 0, width, height); the base is 270 x 207.
    virtual void GetSize(plat::Rect& out);
    // The dialog's title; the base gives "".
    [[nodiscard]] virtual const char* GetTitle();
    // The heading, then OK and Cancel centred at the bottom; derived panels add their
    // controls after it and set the heading last.
    virtual void Build(V_DialogPane* pane);
    virtual void Load(const V_PrefTransfer& record);
    virtual void Store(V_PrefTransfer& record);
    // A number field's text changed as it was typed: what the panel shows of the typed
    // values (nothing is stored) follows. The base does nothing.
    virtual void FieldsEdited() {}

    // The document whose observer bounds the frame range and whose front view gives the
    // "Screen" and "Window" sizes; set before Build.
    V_SceneDocument* document = nullptr;
    V_TextItem* heading = nullptr;  // not owned
    V_PushButton* okButton = nullptr;
    V_PushButton* cancelButton = nullptr;

protected:
    ~V_ExportPanel() override = default;
    // Fills in the panel's size, title and heading ("%s: %s" or "%s %s" of the two parts).
    void Describe(int32_t w, int32_t h, const char* dialogTitle, const char* first, const char* second,
                  bool colon);
    void SetHeading();
    // The next row of controls, from the top; each row is 26 pixels.
    int32_t NextRow();

    // Item makers: they add to the pane and answer the item (null without memory).
    V_TextItem* AddLabel(V_DialogPane* pane, int32_t left, int32_t top, int32_t right, const char* text);
    V_CheckBoxItem* AddCheckBox(V_DialogPane* pane, int32_t left, int32_t top, int32_t right, const char* title);
    // A row of radio buttons sharing one group, from `left`, each `widths[i]` wide.
    void AddRadios(V_DialogPane* pane, int32_t left, int32_t top, const char* const* titles, const int32_t* widths,
                   int32_t count, V_RadioButtonItem** out);
    V_NumberField* AddNumberField(V_DialogPane* pane, int32_t left, int32_t top, int32_t right);
    template <class T>
    T* AddPopup(V_DialogPane* pane, int32_t left, int32_t top, int32_t right);

    int32_t width = 270, height = 207;
    const char* title = "";
    char headingText[96] = {};
    int32_t rowTop = 0;
};

// Pictures and movies: the flags word picks the controls.
class V_BitmapExportPanel : public V_ExportPanel {
public:
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    int32_t flags = 0;
    V_SizePopupMovie* sizePopup = nullptr;
    V_NumberField* widthField = nullptr;
    V_NumberField* heightField = nullptr;
    V_DepthPopup* depthPopup = nullptr;
    V_CheckBoxItem* grayBox = nullptr;
    V_RadioButtonItem* colourRadio = nullptr;
    V_RadioButtonItem* grayRadio = nullptr;
    V_RadioButtonItem* blackWhiteRadio = nullptr;
    V_RadioButtonItem* onRadio = nullptr;
    V_RadioButtonItem* offRadio = nullptr;
    V_RadioButtonItem* lzwRadio = nullptr;
    V_RadioButtonItem* packBitsRadio = nullptr;
    V_RadioButtonItem* noneRadio = nullptr;
    V_CheckBoxItem* previewBox = nullptr;
    V_RadioButtonItem* bitmapRadio = nullptr;
    V_RadioButtonItem* objectRadio = nullptr;

protected:
    // The size the record's preset gives (the custom rectangle's when the preset needs a
    // window there is none of).
    void RecordSize(const V_PrefTransfer& record, int32_t& w, int32_t& h);
    [[nodiscard]] void* ViewWindow() const;
};

class V_PictExportPanel : public V_BitmapExportPanel {
public:
    void Init() override;
};
class V_BmpExportPanel : public V_BitmapExportPanel {
public:
    void Init() override;
};
class V_JpegExportPanel : public V_BitmapExportPanel {
public:
    void Init() override;
};
class V_TiffExportPanel : public V_BitmapExportPanel {
public:
    void Init() override;
};
class V_EpsExportPanel : public V_BitmapExportPanel {
public:
    void Init() override;
};
class V_IllustratorExportPanel : public V_EpsExportPanel {
public:
    void Init() override;
};

// Movies: frames, rate and (Video for Windows) the compressor.
class V_MovieExportPanel : public V_BitmapExportPanel {
public:
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;
    // The length beside the rate follows the frames and rate as typed, clamped as Store
    // would clamp them.
    void FieldsEdited() override;

    V_CodecPopup* codecPopup = nullptr;
    V_NumberField* fromField = nullptr;
    V_NumberField* toField = nullptr;
    V_CheckBoxItem* smoothBox = nullptr;
    V_NumberField* rateField = nullptr;
    V_TextItem* rateText = nullptr;

private:
    // The frame range and rate as Store takes them from the fields; `from`, `to` and
    // `fallback` where a field holds no number.
    void TypedFrames(long& from, long& to) const;
    [[nodiscard]] long TypedRate(long fallback) const;
    // The length for a range and rate in the text beside the rate.
    void ShowDuration(long from, long to, long rate);
    // The values the fields were loaded with.
    int16_t loadedFirst = 0;
    int16_t loadedLast = 0;
    int16_t loadedRate = 0;
};

class V_PicsExportPanel : public V_MovieExportPanel {
public:
    void Init() override;
};
class V_QuickTimeExportPanel : public V_MovieExportPanel {
public:
    void Init() override;
};
class V_AnimatorExportPanel : public V_MovieExportPanel {
public:
    void Init() override;
};
class V_AviExportPanel : public V_MovieExportPanel {
public:
    void Init() override;
};

// Vector drawings seen from one side.
class V_ViewExportPanel : public V_ExportPanel {
public:
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_ViewPopup* viewPopup = nullptr;
};

class V_VectorExportPanel : public V_ViewExportPanel {
public:
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_FillPopup* fillPopup = nullptr;
    V_CheckBoxItem* blackFrameBox = nullptr;
};

class V_MacDrawExportPanel : public V_VectorExportPanel {
public:
    void Init() override;
};
class V_ClarisCadExportPanel : public V_VectorExportPanel {
public:
    void Init() override;
};

// Text drawings: line ends and colour source.
class V_TextExportPanel : public V_ExportPanel {
public:
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_RadioButtonItem* lineRadios[3] = {};  // Macintosh, PC, Unix
    V_RadioButtonItem* colourByRadios[2] = {};  // Object, Layer
};

class V_Dxf2DExportPanel : public V_TextExportPanel {
public:
    void Init() override;
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_ViewPopup* viewPopup = nullptr;
};

class V_Dxf3DExportPanel : public V_TextExportPanel {
public:
    void Init() override;
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_RadioButtonItem* surfaceRadios[2] = {};  // POLYLINE, 3DFACE
    V_CheckBoxItem* extrusionsBox = nullptr;
};

class V_Dxf3DImportPanel : public V_ExportPanel {
public:
    void Init() override;
    void Build(V_DialogPane* pane) override;
    void Load(const V_PrefTransfer& record) override;
    void Store(V_PrefTransfer& record) override;

    V_CheckBoxItem* importBoxes[4] = {};  // bits 0 to 3 of the import flags
};
