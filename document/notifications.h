// The vocabulary that panes, windows and documents share: notification types and codes,
// controller kinds and the ids of shared child parts. Every number here is also written
// by other folders' senders and compared by their receivers: frozen.
#pragma once

#include <cstdint>

// ---- Notification types (the second argument of Notify / HandleNotification) ------------
constexpr int32_t kNotifyDocument = 1;     // document-wide: file read (1027), reset (1028)
constexpr int32_t kNotifyListAdd = 3;      // list and edit commands; marks a design modified
constexpr int32_t kNotifyListRemove = 4;   // ditto; with 1027, sent just before a file is read
constexpr int32_t kNotifyViewOnly = 5;     // observer moves, tools, zoom, selection: not an edit
constexpr int32_t kNotifyModelEdit = 6;    // edits of the model; marks a design modified
constexpr int32_t kNotifyRefresh = 7;      // refreshes from the walk view, menus, preferences
constexpr int32_t kNotifyRecordMode = 8;   // with 1015: the observer's record mode is `extra`
constexpr int32_t kNotifyPlayViewpoints = 9;  // with 1015: plays the recorded viewpoints

// ---- Notification codes (the third argument) ---------------------------------------------
constexpr int32_t kCodeSurfaceFeatures = 1001;  // a surface's features, selection or tool
constexpr int32_t kCodeWorldObjects = 1002;     // objects of the world changed
constexpr int32_t kCodeLayers = 1003;           // layers or list contents changed
constexpr int32_t kCodeZoomRange = 1004;        // zoom or a ruler range of an edit window
constexpr int32_t kCodeColourPicked = 1006;     // a colour picked in the colour bar
constexpr int32_t kCodeTexturePicked = 1007;    // a texture picked in the texture bar
constexpr int32_t kCodeClipboardRemoved = 1008; // objects or features removed by a clipboard command
constexpr int32_t kCodePointTracking = 1010;    // point tracking; with an object: redraw it
constexpr int32_t kCodeToolChanged = 1011;      // a key, tool, palette button or view kind
constexpr int32_t kCodeLayerSelection = 1012;   // a layer's selection or colour
constexpr int32_t kCodeRedrawObject = 1013;     // a direct call to design windows: draw one object
constexpr int32_t kCodeDisplaySettings = 1014;  // display settings, lights or pastes
constexpr int32_t kCodeObserverMoved = 1015;    // the observer moved (types 5, 7, 8, 9)
constexpr int32_t kCodeSlices = 1016;           // tumble slices or their selection
constexpr int32_t kCodePickRender = 1017;       // a view rendered in pick mode
constexpr int32_t kCodeObjectPicked = 1018;     // the walk pane picked an object (sender)
constexpr int32_t kCodeViewDirection = 1020;    // view direction or mode
constexpr int32_t kCodeLights = 1021;           // light list reverted or edited
constexpr int32_t kCodeGroundSky = 1024;        // the ground or sky objects changed
constexpr int32_t kCodeRulerMarkSecond = 1025;  // a ruler marker of the second kind
constexpr int32_t kCodeSlicesDrawn = 1026;      // tumble drawing or pasting changed slices
constexpr int32_t kCodeFileRead = 1027;         // file read (type 1); about to read (type 4)
constexpr int32_t kCodeReset = 1028;            // reset to the defaults; windows re-read settings
constexpr int32_t kCodePreferenceToggled = 1032;// a preference toggled: re-read the preferences
constexpr int32_t kCodeObjectsMovedLayer = 1033;// objects moved to another layer
constexpr int32_t kCodeRulerMarkFirst = 1034;   // a ruler marker of the first kind
constexpr int32_t kCodeToggleGroup = 1036;      // a toggle button group changed its flags (sender)

// ObjectChanged code for an object that left the world.
constexpr int32_t kObjectLeftWorld = 4;

// ---- Controller kinds (also printable characters, and the ids of window records) --------
constexpr int32_t kKindObserver = 48;        // '0': the document's observer (a child, not a window)
constexpr int32_t kKindStartWindowA = 58;    // ':' windows a design opens at start
constexpr int32_t kKindStartWindowB = 59;    // ';'
constexpr int32_t kKindDocument = 60;        // '<': every scene document
constexpr int32_t kKindDesignWindow = 62;    // '>'
constexpr int32_t kKindSurfaceEditor = 63;   // '?'
constexpr int32_t kKindTumbleEditor = 64;    // '@'
constexpr int32_t kKindWalkWindow = 65;      // 'A': the walk view
constexpr int32_t kKindLightingModel = 66;   // 'B'
constexpr int32_t kKindGalleryWalk = 68;     // 'D': three-dimensional galleries

// ---- Shared part ids (CreateChild; 1..56). The document destroys a kept part by its id.
constexpr int32_t kPartIdFirst = 1;
constexpr int32_t kPartIdLast = 56;
constexpr int32_t kPartAlignPalette = 14;
constexpr int32_t kPartCaptionPane = 47;  // edit windows only

// What a document does with a kept part when it goes.
enum class PartDisposal : int32_t {
    LeaveAlone,       // windows, the observer, unknown ids
    PopupWithGroup,   // 2..5: detach the pane's button group, then destroy the pane
    Pane,             // 6..9, 19..21, 23..25, 29, 30
    ButtonGroup,      // 10..13, 15..18, 22, 53..56
    AlignPalette,     // 14
};

[[nodiscard]] constexpr PartDisposal DisposalForPart(int32_t id)
{
    if (id >= 2 && id <= 5)
        return PartDisposal::PopupWithGroup;
    if ((id >= 6 && id <= 9) || (id >= 19 && id <= 21) || (id >= 23 && id <= 25) || id == 29 || id == 30)
        return PartDisposal::Pane;
    if ((id >= 10 && id <= 13) || (id >= 15 && id <= 18) || id == 22 || (id >= 53 && id <= 56))
        return PartDisposal::ButtonGroup;
    if (id == kPartAlignPalette)
        return PartDisposal::AlignPalette;
    return PartDisposal::LeaveAlone;
}
