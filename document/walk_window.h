// V_WalkWindow: the window controller of the Walk View. It owns the walk pane and the bar
// host pane with the navigation bar, asks its document for the shared tool column (the
// pop-up pane with the walk-mode buttons, the colour button, the orientation pane and the
// placeholder), lays them out, passes notifications between its panes and the document,
// applies the navigation and rendering preferences to the pane and the observer, switches
// between recording, playing and normal walking, and exports the view as a still picture
// or as a movie along the recorded viewpoints.
//
// Life: the document makes it (NewObject, SetObserver, Init(owner), delegate and kind set),
// then OnState(3) when its system window exists and OnState(7) when it is reconnected to
// the document's frame. The walk and bar host panes are the window's own (destroyed with
// it); the tool column belong to the document, which keeps them by child id.
#pragma once

#include <cstdint>
#include <functional>

#include "document/controller.h"
#include "framework/fixed.h"
#include "plat/geometry.h"

class V_BarHostPane;
class V_ButtonGroup;
class V_Object3D;
class V_Offscreen;
class V_OrientationPane;
class V_Pane;
class V_PopupPane;
class V_PrefTransfer;
class V_SceneObserver;
class V_Stream;
class V_WalkModeGroup;
class V_WalkPane;
class V_WalkPlaceholderPane;

// Export formats.
inline constexpr int32_t kExportPict = 3;
inline constexpr int32_t kExportPics = 4;
inline constexpr int32_t kExportQuickTime = 5;
inline constexpr int32_t kExportTarga = 8;
inline constexpr int32_t kExportJpeg = 11;
inline constexpr int32_t kExportBmp = 12;
inline constexpr int32_t kExportTiff = 13;
inline constexpr int32_t kExportFlc = 14;
inline constexpr int32_t kExportStill15 = 15;
inline constexpr int32_t kExportAvi = 16;

// Writes a still picture of format kExportBmp, or JPEG through gMakeJpegWriterHook: `draw`
// paints the offscreen, then the writer writes it with the export options. The offscreen
// is disposed of on every exit; no writer answers -1.
[[nodiscard]] int32_t WriteStillPicture(V_Stream* stream, V_Offscreen* offscreen, int32_t format,
                                        const V_PrefTransfer& options,
                                        const std::function<int32_t(V_Offscreen*)>& draw);

// The window kind the document answers for its main frame's window.
inline constexpr int32_t kWindowKindDocumentFrame = 1011;

class V_Port;

// A movie writer: the walk window calls Init, Begin, WriteFrames, End in this order, then
// Destroy, whatever each answered, and answers End's result. WriteFrames sends the observer
// to each viewpoint of its list in turn, draws the pane and writes the frame (the first
// itself, every later one through WriteFrame); it stops early when the user cancels.
//
// The base writes nothing: its operations answer 0 and Destroy only frees the object.
// A derived writer keeps `status`, 0 while all is well; once it is non-zero every later
// operation but Destroy answers it at once and does nothing, so the driver need not check
// what each step answered. The status only ever moves away from 0.
class V_MovieWriter : public V_Object {
public:
    [[nodiscard]] virtual int32_t Init(V_PrefTransfer* options, V_Stream* file);
    // Releases everything the writer holds and frees it.
    void Destroy() override;
    [[nodiscard]] virtual int32_t Begin(const plat::Rect& rect, int32_t depth, int32_t frames);
    [[nodiscard]] virtual int32_t WriteFrames(V_Pane* pane, V_SceneObserver* observer);
    // `port` holds the frame just drawn.
    [[nodiscard]] virtual int32_t WriteFrame(V_Port* port);
    // 0 or the writer's first error: the export's answer.
    [[nodiscard]] virtual int32_t End();

    [[nodiscard]] int32_t Status() const { return status; }

protected:
    ~V_MovieWriter() override = default;
    // Keeps the first failure: a non-zero status is never replaced.
    int32_t Fail(int32_t code)
    {
        if (status == 0)
            status = code;
        return status;
    }

    int32_t status = 0;
};

class V_WalkWindow : public V_Controller {
public:
    // ---- Overrides of V_Controller, in slot order ---------------------------------------
    // Walk mode normal; the walk pane and bar host pane made; the tool column asked
    // of the document. 0, or -1 when the panes could not be made.
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    // Destroys the walk pane and the bar host pane (the document keeps the other parts).
    void Destroy() override;
    // Binds the parts (every code but 2); 3 places the panes and sets the title; 7 places
    // the tool column in the document's frame window and shows the observer's angles.
    int32_t OnState(int32_t code) override;
    // Parts 4, 7, 20, 21, 22, 31, 32 and 45; others go to the base.
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    void LayoutChild(plat::Rect& rect, int32_t flag, int32_t child) override;
    // 65 and 68: the walk pane's window, else the document's; 1011: the document's.
    [[nodiscard]] V_Window* GetWindow(int32_t kind) override;
    void DoButton(int32_t icon, int32_t flags, int32_t clickKind) override;
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void HandleNotification(void* sender, int32_t type, int32_t code, int32_t extra) override;
    void SettingsChanged(V_Preferences* preferences, int32_t force) override;
    // (stream, format): still formats 3, 8, 11, 12, 13, 15; movies 4, 5, 14, 16; -1 else.
    [[nodiscard]] int32_t Export(intptr_t file, intptr_t format) override;
    // "Walk <text>".
    void SetTitle(const char* text) override;

    void SetObserver(V_SceneObserver* newObserver) { observer = newObserver; }
    // Each 16.16 value rounded half up to whole units.
    void SetObserverPose(Fixed x, Fixed y, Fixed z, Fixed roll, Fixed pitch, Fixed yaw);
    // 1 record, 2 play (returns to 4 when the play ends), 4 normal.
    void SetWalkMode(int32_t mode);
    [[nodiscard]] int32_t ExportStill(V_Stream* file, int32_t format);
    [[nodiscard]] int32_t ExportMovie(V_Stream* file, int32_t format);
    // The picture rectangle of an export: the custom rectangle, or the preset's size.
    [[nodiscard]] plat::Rect ExportRect(const V_PrefTransfer& options) const;

    // Fields in the design's order after the controller's.
    V_Object3D* world = nullptr;
    V_WalkPane* walkPane = nullptr;
    V_BarHostPane* barHostPane = nullptr;
    V_SceneObserver* observer = nullptr;
    V_PopupPane* popupPane = nullptr;
    V_Pane* colorButton = nullptr;
    V_OrientationPane* orientationPane = nullptr;
    V_WalkPlaceholderPane* placeholderPane = nullptr;
    V_WalkModeGroup* modeGroup = nullptr;
    int32_t walkMode = 0;

protected:
    ~V_WalkWindow() override = default;

private:
    void AskDocumentForParts();
    void Refresh();
    void Redraw();
    void ShowObserverAngles();
    void ToDocument(void* sender, int32_t type, int32_t code, int32_t extra);
    // The document's SetRecordMode and PlayViewpoints (V_ViewpointDocument); nothing for a
    // delegate that does not record.
    void RecordMode(int32_t mode);
    void PlayViewpoints();
};
