// V_Preferences: the settings record every scene document owns, in eleven sections, and
// its files: the 'VPRF' form (inside a document's 'PREF' chunk, in the defaults file and
// in the memory copies the preferences dialog edits), the compact 'CPRF' chunk, the
// defaults file and the "Flash" value of the configuration store. Also the ruler marks
// and custom colours that the object-defaults section stores.
//
// Reading faces hostile bytes: every count is checked against the bytes left in its
// chunk before anything is sized by it, and values out of range are mended (listed with
// each section). A section that fails stops the reading at its chunk; what was read stays.
#pragma once

#include <cstdint>
#include <string>

#include "framework/colour.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "plat/geometry.h"

class V_LightList;
class V_Stream;

// Four-character codes of the preference file. Frozen: they are on disk.
constexpr uint32_t kTagForm = 0x464F524D;   // 'FORM'
constexpr uint32_t kTagPrefs = 0x56505246;  // 'VPRF'
constexpr uint32_t kTagVersion = 0x56455253;  // 'VERS'
constexpr uint32_t kTagRender = 0x50524E44;   // 'PRND'
constexpr uint32_t kTagNavigation = 0x504E4156;  // 'PNAV'
constexpr uint32_t kTagDefaults = 0x50444546;    // 'PDEF'
constexpr uint32_t kTagEditor = 0x50454454;      // 'PEDT'
constexpr uint32_t kTagUnits = 0x50554E54;       // 'PUNT'
constexpr uint32_t kTagTransfer = 0x54524E53;    // 'TRNS'
constexpr uint32_t kTagModel = 0x504D4F44;       // 'PMOD'
constexpr uint32_t kTagWindows = 0x5057494E;     // 'PWIN'
constexpr uint32_t kTagEnvironment = 0x454E5652; // 'ENVR'
constexpr uint32_t kTagConfig = 0x434E4647;      // 'CNFG'

// A count in a chunk larger than the bytes left in it (nothing was sized by it).
constexpr int32_t kPrefBadCount = -1210;

// ---- Ruler marks (stored by the object-defaults section and the edit windows' rulers) ----

class V_RulerMark : public V_Object {
public:
    // Position 0, end 0, black, kind 1, style 0.
    void Init();
    // The 10-byte record: position (field 101), style (16-bit, one byte's worth), colour
    // (field 110). End and kind are not stored. 0 or the first error.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    void Delete() { Destroy(); }

    [[nodiscard]] int32_t GetPosition() const { return position; }
    void SetPosition(int32_t v) { position = v; }
    [[nodiscard]] int32_t GetEnd() const { return end; }
    void SetEnd(int32_t v) { end = v; }
    [[nodiscard]] RGB48 GetColor() const { return colour; }
    // The record stores the high byte of each channel, and the marker holds no more than
    // that, so the colour it answers is the colour it reads back.
    void SetColor(const RGB48& c) { colour = RecordColour(c); }
    [[nodiscard]] static constexpr RGB48 RecordColour(const RGB48& c)
    {
        return RGB48{static_cast<uint16_t>(c.red & 0xFF00), static_cast<uint16_t>(c.green & 0xFF00),
                     static_cast<uint16_t>(c.blue & 0xFF00)};
    }
    [[nodiscard]] int32_t GetKind() const { return kind; }
    void SetKind(int32_t k) { kind = k; }
    [[nodiscard]] int32_t GetStyle() const { return static_cast<uint8_t>(style); }
    void SetStyle(int32_t s) { style = static_cast<uint8_t>(s); }

protected:
    ~V_RulerMark() override = default;

private:
    int32_t position = 0;  // 16.16
    int32_t end = 0;       // 16.16
    RGB48 colour{};
    int32_t kind = 0;      // 1 list marker, 2 origin handle, 3 extent handle
    int16_t style = 0;     // ruler axis 1 x, 2 y, 3 z
};
constexpr int32_t kRulerMarkRecordSize = 10;

// ---- Custom colours ----------------------------------------------------------------------
// The 30 most recently used colours live in the colour palette of the editors
// (editors/color_palette.h), which the object-defaults section owns through this face.
constexpr int32_t kCustomColourCount = 30;
// The entry that marks an empty cell.
constexpr RGB48 kEmptyCustomColour{1, 2, 3};

class V_CustomColourKeeper {
public:
    // All entries empty.
    virtual void ClearCustomColors() = 0;
    // Makes the colour current and the first entry, moving it there when present, else
    // pushing the others back (the last falls off).
    virtual void SetColor(const RGB48& colour) = 0;
    // Entry 0, or the empty mark.
    [[nodiscard]] virtual RGB48 GetRecentColor() = 0;
    // Entry `index` (0..29); the empty mark outside.
    [[nodiscard]] virtual RGB48 GetCustomColor(int32_t index) = 0;
    // Count (big-endian 16-bit: the entries before the first empty one) and colours (field
    // 110 each), in the stream's direction. Reading keeps at most 30 and skips the rest; a
    // count beyond the bytes left is refused (kPrefBadCount) with the list unchanged.
    [[nodiscard]] virtual int32_t WriteCustomColors(V_Stream& stream) = 0;
    // Ends the keeper (the palette pane's Destroy).
    virtual void DestroyKeeper() = 0;

protected:
    ~V_CustomColourKeeper() = default;
};

// Whether a count read from the stream fits the bytes left (in its chunk, when inside
// one) at `bytesEach` per element.
[[nodiscard]] bool PrefCountFits(V_Stream& stream, int32_t count, int32_t bytesEach);
// Reads a custom colour list and drops it (no keeper to take it): 0, kPrefBadCount or the
// stream's code.
[[nodiscard]] int32_t SkipCustomColours(V_Stream& stream);

// ---- Sections -------------------------------------------------------------------------

class V_PrefSection : public V_Object {
public:
    // The section's chunk body; the base transfers nothing.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // Change mark -1, then the section's defaults.
    virtual void Reset();
    void SetChange(int32_t mark) { change = mark; }
    [[nodiscard]] int32_t GetChange() const { return change; }

protected:
    ~V_PrefSection() override = default;
    int32_t change = 0;
};

// 1, 'PEDT'.
class V_PrefEditor : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    RGB48 colours[6] = {};
    int32_t flags = 0;  // 0x20 snap to grid; 0x08 depth ruler mode
    int32_t grid = 0;
};
constexpr int32_t kEditorDefaultFlags = 0x23;
constexpr int32_t kEditorSnapToGrid = 0x20;

// 2, 'PNAV'.
class V_PrefNavigation : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    int32_t flags = 0;  // 0x08 collision detection; 0x04 cleared after every transfer
    int32_t fixedSize[2] = {};  // width, height
    int16_t fixedSwitch = 0;
    int16_t word = 0;   // 0..10
    int16_t lens = 0;   // millimetres
    int16_t lensCompanion = 0;
};

// 3, 'PRND'.
class V_PrefRender : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    int32_t mode = 0;
    int32_t printColours = 0;
    int32_t detail = 0;
    uint8_t blackWhite = 0;
    uint8_t spare = 0;
    uint8_t dithering = 0;
    uint8_t refresh = 0;
};

// 4, 'PDEF'.
class V_PrefDefaults : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    void Destroy() override;
    // Deletes every ruler mark (the list stays).
    void ClearMarks();
    V_TypedArray<V_RulerMark*>* marks = nullptr;  // owned, with the marks
    int32_t home[3] = {};
    int32_t second[3] = {};
    int32_t cornerA[3] = {};
    int32_t cornerB[3] = {};
    RGB48 colour{};
    // The colour palette (gMakeColorPaletteHook), made by the first Reset and ended by
    // Destroy; null without the editors: the section then stores no custom colours.
    V_CustomColourKeeper* palette = nullptr;
    char texts[3][256] = {};
    int16_t sides = 0;
    int16_t levels = 0;
};

// 5, 'PUNT'.
class V_PrefUnits : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    int16_t unit = 0;        // 0..12
    double metres = 0;       // metres per unit, finite and > 0
    double customScale = 0;  // finite and > 0
    int32_t customScaleFixed = 0;  // customScale x 65536, kept in step
    double further = 0;
    char name[256] = {};
    char abbreviation[256] = {};
    int16_t flagWord = 0;
};

// One window placement of 'PWIN'.
struct V_Placement {
    plat::Rect rect{};
    int32_t pair[2] = {};
    int32_t zoom = 0;  // 16.16
    int16_t code = 0;
};

// The tools palette's 75 pixels in a dialog frame, with a 12-pixel margin either side: the
// column beside the side panel where the palette first stands, which the default layout
// leaves to it so that it covers neither the gallery nor a window's caption.
constexpr int32_t kToolsPaletteMargin = 12;
constexpr int32_t kToolsPaletteColumn = 2 * kToolsPaletteMargin + 75 + 2 * 4;

// 6, 'PWIN'.
class V_PrefWindows : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    void Destroy() override;
    // The active document frame's three windows: the frame (code 12), a top design window
    // (zoom 0.5, code 1) and the walk view (code 7), right of the side panel and of a
    // column of `paletteColumn` pixels left to the tools palette. Nothing without an
    // active frame.
    void SetDefaultLayout(int32_t paletteColumn = kToolsPaletteColumn);
    void AddPlacement(const plat::Rect& rect, int32_t zoom, int32_t code);
    void ClearPlacements();
    // Fits every placement to the present screen (at least 72 x 72, on screen).
    void FitToScreens();
    V_TypedArray<V_Placement>* placements = nullptr;  // owned
};

// 7, 'PMOD'.
class V_PrefModel : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    void Destroy() override;
    V_LightList* lights = nullptr;  // owned
    int32_t triple1[3] = {};
    int32_t triple2[3] = {};
    RGB48 worldColour{};
    int16_t word = 0;  // not stored
};

// 8, 'TRNS'.
class V_PrefTransfer : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    int16_t colourByObject = 0, extrusions = 0, surfaceType = 0;
    int32_t viewDirection[3] = {};
    int16_t word1 = 0, lineTermination = 0;
    plat::Rect customRect{};
    int16_t depth = 0, firstFrame = 0, lastFrame = 0;
    uint8_t formatFlag = 0;
    int16_t smoothPath = 0, blackFrame = 0, importFlags = 0, sizePreset = 0, lastFormat = 0;
    int16_t fill = 0;
    uint8_t colourFlag = 0;
    int16_t includePreview = 0, word2 = 0, compression = 0, frameRate = 0;
    int32_t compressor = 0, quality = 0;  // not stored
};

// 9: never stored.
class V_PrefSection9 : public V_PrefSection {
public:
    void Reset() override;
    int32_t word = 0;
    uint8_t byte = 0;
};

// 10, 'CNFG' (memory copies only; the defaults go through the configuration store).
class V_PrefConfig : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    // "Flash" of the current user's key: read when present, then applied (SetFlashGraphics).
    int32_t ReadRegistry();
    // Written only when the value already exists (never created), then applied.
    int32_t WriteRegistry();
    uint8_t flash = 0;
};

// 11, 'ENVR'.
class V_PrefEnvironment : public V_PrefSection {
public:
    int32_t Serialize(V_Stream& stream) override;
    void Reset() override;
    int16_t season = 0;   // 0 spring .. 3 winter
    int16_t weather = 0;  // 0..4
};

// ---- The record --------------------------------------------------------------------------

constexpr int32_t kDefaultsWrite = 1;
constexpr int32_t kDefaultsRead = 5;

class V_Preferences : public V_Object {
public:
    // Default unit inch; the eleven sections made and reset; page 1. 0 or
    // kArrayOutOfMemory (Destroy is then safe).
    [[nodiscard]] int32_t Init();
    void Destroy() override;
    // The section of identifier 1..11, or null.
    [[nodiscard]] V_PrefSection* GetSection(int32_t id) const;
    // The 'FORM' 'VPRF' both ways. Reading: another chunk is skipped (0); another form
    // type reads nothing (0); a version outside 0x01000000..0x01FFFFFF gives 1; else 0 or
    // the first failing section's result. 'CNFG' is written to memory streams only.
    [[nodiscard]] int32_t Serialize(V_Stream& stream) override;
    // The same with 'CNFG' chosen by the caller (the defaults file never holds it).
    [[nodiscard]] int32_t SerializeForm(V_Stream& stream, bool withConfig);
    // The compact 'CPRF' body both ways.
    [[nodiscard]] int32_t SerializeCompact(V_Stream& stream);
    // Mode kDefaultsWrite or kDefaultsRead of the defaults file (DefaultsFilePath); then
    // the "Flash" value. 0 or the first failure; a missing file when reading gives -1 and
    // leaves the record as it was. Writing replaces the file safely.
    [[nodiscard]] int32_t ReadWriteDefaultsFile(int32_t mode);
    // $XDG_CONFIG_HOME/yardowri/MORVEX/3DFolium.INI (empty without a configuration folder).
    [[nodiscard]] static std::string DefaultsFilePath();

    [[nodiscard]] V_PrefEditor* Editor() const { return editor; }
    [[nodiscard]] V_PrefNavigation* Navigation() const { return navigation; }
    [[nodiscard]] V_PrefRender* Render() const { return render; }
    [[nodiscard]] V_PrefDefaults* Defaults() const { return defaults; }
    [[nodiscard]] V_PrefUnits* Units() const { return units; }
    [[nodiscard]] V_PrefModel* Model() const { return model; }
    [[nodiscard]] V_PrefWindows* Windows() const { return windows; }
    [[nodiscard]] V_PrefTransfer* Transfer() const { return transfer; }
    [[nodiscard]] V_PrefConfig* Config() const { return config; }
    [[nodiscard]] V_PrefEnvironment* Environment() const { return environment; }
    // The word after the eleven sections (1 after Init): never stored; the object-defaults
    // command keeps it across the preferences dialog.
    [[nodiscard]] int32_t FlagWord() const { return page; }
    void SetFlagWord(int32_t word) { page = word; }

protected:
    ~V_Preferences() override = default;

private:
    V_PrefEditor* editor = nullptr;
    V_PrefNavigation* navigation = nullptr;
    V_PrefRender* render = nullptr;
    V_PrefDefaults* defaults = nullptr;
    V_PrefUnits* units = nullptr;
    V_PrefModel* model = nullptr;
    V_PrefSection9* section9 = nullptr;
    V_PrefWindows* windows = nullptr;
    V_PrefTransfer* transfer = nullptr;
    V_PrefConfig* config = nullptr;
    V_PrefEnvironment* environment = nullptr;
    int32_t page = 0;
};

// The program-wide default unit that sections 4 and 5 take their defaults from.
void SetDefaultUnit(int32_t unit, double metres);
[[nodiscard]] int32_t DefaultUnit();

// Export sizes: 1 512x342, 2 512x384, 3 and 7 640x480, 4 the screen, 5 the window's
// content, 6 320x200, 8 800x600, 9 1024x768. Others, and 4 or 5 without a window (null
// HWND), leave width and height alone.
void GetExportSizePreset(int32_t preset, int32_t& width, int32_t& height, void* window);
