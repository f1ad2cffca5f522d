// V_SceneDocument: the document of the program. It owns one world (the scene holder and
// its root), one observer, one preferences record, the windows opened on it and the shared
// parts made by id, and it reads and writes itself as the chunk file 'FORM' 'VMDL'.
// Derived documents (the garden design) add chunks through WriteLeadingChunks,
// WriteModelChunks and ReadDocumentChunk, and views through OpenView.
//
// The file, in writing order (a reader takes the chunks in any order):
//   'VERS'  the version word, big-endian 0x01000000; 0x01000000..0x01FFFFFF are read
//           (a version outside answers 1 and ends the reading)
//   ...     WriteLeadingChunks (none here)
//   'PREF'  the preferences form (document/preferences.h); a broken one does not stop
//   'CPRF'  the compact preferences; read only while no 'PREF' came before
//   'VPRF'  the observer record (views/scene_observer.h); a broken one does not stop
//   ...     WriteModelChunks (none here)
//   'ROOT'  the world root and every object (V_Object3D::SerializeWorld)
//   'TXTB'  the texture table; always written, filled only when 'ROOT' succeeded
//   other   ReadDocumentChunk (the scene document skips them: 0)
//
// Results of Serialize: 0; -1 when the stream's first chunk is not 'FORM' or the form type
// is not 'VMDL' (no notification then); 1 for a version outside the range; kLoadCancelled
// (-2) when the user cancelled; kArrayOutOfMemory (-4) or the stream's own codes otherwise.
//
// Lifecycle: NewObject, Init(owner frame) (a negative answer: Destroy is still safe), then
// views come and go through OpenView and ViewEvent; Destroy releases windows, kept parts,
// the scene, the observer, the preferences and, when the document made it, the texture
// list; and drops an undo group that edits this document.
#pragma once

#include <cstdint>

#include "document/controller.h"
#include "document/viewpoint_document.h"
#include "framework/fixed.h"
#include "framework/v_array.h"
#include "framework/v_window.h"
#include "plat/geometry.h"

class V_Object3D;
class V_SceneObserver;
class V_Preferences;
class V_Scene;
class V_Stream;
class V_TextureList;
class V_Window;

// Chunk tags of the document file. Frozen: on disk.
constexpr uint32_t kTagDocumentPrefs = 0x50524546;  // 'PREF'
constexpr uint32_t kTagCompactPrefs = 0x43505246;   // 'CPRF'
constexpr uint32_t kTagObserver = 0x56505246;       // 'VPRF'
constexpr uint32_t kTagRoot = 0x524F4F54;           // 'ROOT'
constexpr uint32_t kTagTextureTable = 0x54585442;   // 'TXTB'
constexpr uint32_t kTagDesignForm = 0x564D444C;     // 'VMDL'
constexpr int32_t kDocumentVersion = 0x01000000;

// Not a 'FORM' 'VMDL' document (the stream was not a document file).
constexpr int32_t kDocumentNotForm = -1;
// A version this program does not read.
constexpr int32_t kDocumentBadVersion = 1;

// ViewEvent events: the owner frame passes its windows' events on unchanged, so these are
// the window layer's codes (framework/v_window.h). Only activation and closing act; a walk
// window being hidden (4) must not become the active view.
constexpr int32_t kViewActivated = kWindowEventActivated;
constexpr int32_t kViewDeactivated = kWindowEventDeactivated;
constexpr int32_t kViewShown = kWindowEventShown;
constexpr int32_t kViewHidden = kWindowEventHidden;
constexpr int32_t kViewClosed = kWindowEventDestroyed;

// One record per window the document opened and per shared part it keeps: the window
// (null until known), the part (a controller, pane, button group or palette) and the id
// (a window kind or a part id of notifications.h).
class V_ViewRecord : public V_Object {
public:
    void Init(V_Object* newPart, int32_t newId)
    {
        window = nullptr;
        part = newPart;
        id = static_cast<int16_t>(newId);
    }
    void SetView(V_Window* w) { window = w; }
    [[nodiscard]] V_Window* GetView() const { return window; }
    [[nodiscard]] V_Object* GetPart() const { return part; }
    [[nodiscard]] int32_t GetKind() const { return id; }
    // Destroys the part as its id says (DisposalForPart), then frees the record.
    void Destroy() override;

protected:
    ~V_ViewRecord() override = default;

private:
    V_Window* window = nullptr;
    V_Object* part = nullptr;
    int16_t id = 0;
};

class V_SceneDocument : public V_Controller, public V_ViewpointDocument {
public:
    // ---- Controller operations -----------------------------------------------------------
    // Reads or writes the 'FORM' by the stream's mode (results above).
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // After a read that failed: the byte of the file at which reading found it damaged (a
    // chunk header whose length cannot be right, or where a chunk's reader stopped); -1
    // after a read that went through, or failed for want of memory or by cancel.
    [[nodiscard]] int32_t ReadFailedAt() const { return readFailedAt; }
    // Builds the document (preferences with the user's defaults, scene, lists, texture
    // list, observer) and resets it to the preferences (notification 1/1028). 0, or
    // kArrayOutOfMemory when a part could not be made.
    [[nodiscard]] int32_t Init(V_DocFrame* owner) override;
    void Destroy() override;
    void SetModified(int32_t flag) override { modified = flag; }
    // The part kept under `id`; 48 the observer; else the parent's part, kept by id.
    [[nodiscard]] V_Object* CreateChild(V_Controller* parent, int32_t id) override;
    // A gallery frame window for kinds other than 60 and the frame's own window kind 1011
    // (null for both: the frame window is no V_Window).
    [[nodiscard]] V_Window* GetWindow(int32_t kind) override;
    // The document is the end of every forwarding chain: it answers 0 and passes nothing on.
    int32_t ObjectChanged(V_Object* object, int32_t code) override;
    // The document's reactions (1/1027, 1/1028, 4/1027), then every window's
    // HandleNotification with the same arguments, in opening order.
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override;
    [[nodiscard]] V_Preferences* GetPreferences() override { return preferences; }
    // Offers the ratio to every window (first refusal answers); then scales the observer.
    [[nodiscard]] int32_t ScaleChanged(double ratio) override;
    void SettingsChanged(V_Preferences* prefs, int32_t force) override;
    // Sets the document's title, then every window's.
    void SetTitle(const char* text) override;
    // Opens (or brings forward) a walk window of kind 65 or 68; other kinds do nothing.
    void OpenView(const plat::Rect& rect, int32_t word1, int32_t word2, int32_t word3, V_Object* object,
                  int32_t kind) override;
    void UpdatePreferences(V_Preferences*) override {}

    // ---- Operations of its own -----------------------------------------------------------
    // The window's event: the record's id, -1 for a record that is not a walk window, the
    // document's kind for a window that is not the document's, 60 when the last closed.
    virtual int32_t ViewEvent(V_Window* window, int32_t event);
    // The close box of one of the document's windows, before it closes: 1 when the
    // document dealt with it and the window stays; 0 lets it close.
    virtual int32_t TakeWindowClose(V_Window*) { return 0; }
    // 1 when the scene exists and the world root has no children.
    [[nodiscard]] virtual int32_t IsEmpty();
    // Word 0 of the controller's context: the world root; word 3: the observer.
    virtual void FillViewContext(V_Controller* controller);
    [[nodiscard]] virtual V_Scene* MakeScene();
    [[nodiscard]] virtual V_SceneObserver* MakeObserver();
    // A new walk window controller (V_WalkWindow), made but not initialised.
    [[nodiscard]] virtual V_Controller* MakeWindow();
    virtual void SetOwner(V_DocFrame* owner) { owner_ = owner; }
    // A chunk the document does not know, while reading: 0 skips it.
    [[nodiscard]] virtual int32_t ReadDocumentChunk(V_Stream& stream, uint32_t tag);
    [[nodiscard]] virtual int32_t WriteLeadingChunks(V_Stream& stream);
    [[nodiscard]] virtual int32_t WriteModelChunks(V_Stream& stream);
    // Moves the panes of a view's window into a new window, full screen (flag 1) or back
    // into the saved frame rectangle (0). The offscreen of the screen used, or null.
    virtual void* LayoutFrame(V_Controller* controller, int32_t fullScreen);

    // The form type and chunks inside the 'FORM'.
    [[nodiscard]] int32_t SerializeBody(V_Stream& stream);
    // The last window of that kind in the window list, or null.
    [[nodiscard]] V_Controller* FindView(int32_t kind) const;
    // The system window of the last view of that kind that has one, or null. A lookup:
    // GetWindow makes a new window for a new view, which a question must never do.
    [[nodiscard]] V_Window* FindViewWindow(int32_t kind) const;
    [[nodiscard]] V_Controller* GetActiveView() const { return activeView; }
    [[nodiscard]] int32_t IsModified() const { return modified; }
    [[nodiscard]] int32_t CountObjects(int32_t countContainers) const;
    // Position in 16.16 world units, angles in 16.16 256ths of a turn (roll, pitch, yaw),
    // both ways, so a pose read and set again is the same pose.
    void SetObserverPose(const Fixed position[3], const Fixed angles[3]);
    void GetObserverPose(Fixed position[3], Fixed angles[3]) const;
    // Recording of viewpoints: mode 1 records (clearing the list), 0 stops.
    void SetRecordMode(int32_t mode) override;
    // Stops recording and plays the recorded viewpoints from the first; 1 (with a beep)
    // when there are none.
    [[nodiscard]] int32_t PlayViewpoints() override;
    // The pose to the observer and to every walk window (kinds 65 and 68).
    void MoveObserverEverywhere(const Fixed position[3], const Fixed angles[3]);
    // A new garden's home and walker: the home point is the middle of the ground at
    // standing eye height (1.6 m), where the plan views look first; the walker stands a few
    // steps short of it on the near (low y) side, looking at it along +y, so that what is
    // put at the middle of the views stands in front of him. The pose goes to every view.
    // Nothing without a ground.
    void StandBeforeGroundMiddle(const V_Object3D* ground);
    // The views look at the home point and the walker afresh, as a new view does: a new
    // garden places both after its views opened. Nothing here (a walk window follows the
    // observer by itself); the design document turns its plan views.
    virtual void LookFromHome();
    void SetLens(int32_t focal, int32_t film);

    [[nodiscard]] V_Scene* GetScene() const { return scene; }
    [[nodiscard]] V_Object3D* GetRoot() const { return root; }
    [[nodiscard]] V_SceneObserver* GetObserver() const { return observer; }
    [[nodiscard]] V_TextureList* GetTextureList() const { return textures; }
    // Lends the document a texture list its caller keeps (a garden built in code brings
    // its own); the document's own list, if any, goes.
    void UseTextures(V_TextureList* list);
    [[nodiscard]] int32_t WindowCount() const { return windows != nullptr ? windows->Count() : 0; }
    [[nodiscard]] V_Controller* WindowAt(int32_t i) const { return windows->Item(i); }
    [[nodiscard]] int32_t RecordCount() const { return records != nullptr ? records->Count() : 0; }
    [[nodiscard]] V_ViewRecord* RecordAt(int32_t i) const { return records->Item(i); }

protected:
    ~V_SceneDocument() override = default;

    // Where a view window opens when nothing placed it: centred on the screen, two thirds
    // of its width and height.
    [[nodiscard]] static plat::Rect CentredViewRect();

    // Fields in the design's order; all zero is a document not yet built.
    V_TypedArray<V_ViewRecord*>* records = nullptr;
    V_TypedArray<V_Controller*>* windows = nullptr;
    V_Controller* activeView = nullptr;
    V_Scene* scene = nullptr;
    V_SceneObserver* observer = nullptr;
    V_Object3D* root = nullptr;
    V_Preferences* preferences = nullptr;
    V_TextureList* textures = nullptr;
    plat::Rect frameRect{};
    uint8_t fullScreen = 0;
    int32_t modified = 0;
    int32_t wasMaximised = 0;
    // Kept beside the design's fields: whether the texture list is the document's own.
    int32_t ownsTextures = 0;
    // Where the last read found the file damaged (the byte it stood at), -1 when it did not.
    int32_t readFailedAt = -1;

private:
    [[nodiscard]] int32_t WriteBody(V_Stream& stream);
    [[nodiscard]] int32_t ReadBody(V_Stream& stream);
    // The reset of notification 1/1028: units, observer pose and view, lights.
    void ResetToPreferences();
    [[nodiscard]] V_ViewRecord* FindRecordForWindow(const V_Window* window) const;
    [[nodiscard]] V_ViewRecord* FindRecordForPart(const V_Object* part) const;
};

// Points the views' hooks that the scene document answers (views/views_hooks.h: the home
// position and black-and-white printing of a controller's preferences) here. Run by
// InitAppSubsystems; UninstallSceneDocumentHooks (ShutdownAppSubsystems) clears them.
void InstallSceneDocumentHooks();
void UninstallSceneDocumentHooks();
