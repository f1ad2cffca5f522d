// Plants in the garden. A plant placed in a scene is a billboard group carrying a
// CPlantLink: its species (the catalogue ID), age, height and width, and whether it is an
// existing plant of the site. The link keeps the object's size and picture in step with
// the catalogue as the years pass and the season changes.
//
// Every link of the program sits in gPlantList, which also holds the garden's season and
// weather, the sky object showing the weather and the ground object. InstallPlantServices
// hands the scene and the documents their hooks over this list; until it runs (and in
// programs without the catalogue) a 'PLNT' chunk is skipped.
//
// A catalogue answer that cannot be used (no catalogue, unknown plant, a height of 0)
// leaves a link's sizes and its object as they were, so a plant read from a document
// keeps the size and picture it was saved with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class V_Object;
class V_Object3D;
class V_Stream;

// Seasons 0 spring .. 3 winter; weather 0 plain blue sky, 1 overcast, 2 partly cloudy,
// 3 sunny, 4 sunset. Anything else counts as 0.
inline constexpr int32_t kSeasonCount = 4;
inline constexpr int32_t kWeatherCount = 5;
// The 'PLNT' body: ID, age, height, width, existing flag; big-endian.
inline constexpr int32_t kPlantLinkBytes = 30;
// SetValues treats heights closer than this as unchanged (only the age then counts).
inline constexpr double kHeightTolerance = 0.03;
// SetHeight ignores heights up to this, in metres.
inline constexpr double kSmallestHeight = 0.2;

class CPlantLink {
public:
    // An empty link for the 'PLNT' reader; joins gPlantList.
    explicit CPlantLink(V_Object3D* object);
    // A link with these values and scale 1; joins gPlantList, grows by 0 years (sizing and
    // texturing the object) and turns the object into a billboard.
    CPlantLink(uint32_t plantID, double maxHeight, double age, double height, double width, int16_t existing,
               V_Object3D* object);
    // Leaves gPlantList.
    ~CPlantLink();
    CPlantLink(const CPlantLink&) = delete;
    CPlantLink& operator=(const CPlantLink&) = delete;

    // The 'PLNT' body in the stream's direction: 0 or the stream's error.
    [[nodiscard]] int32_t Serialize(V_Stream& stream);

    // Adds whole years (an age not above 0 becomes 1), then sizes and textures the object
    // from the catalogue. Answers false when the catalogue could not answer (the new age
    // stays; nothing else changes).
    bool Grow(int32_t years);
    // A height chosen by the user at an age: the scale follows from the catalogue's height.
    // Heights up to 0.2 m and ages not above 0 change nothing.
    void SetHeight(double age, double height);
    // After a read: the scale from the stored height, the maximum height, the object's
    // size. The object keeps the billboard picture its document stored. A document's 'PLNT'
    // comes before the group's children, so there the group is still empty and keeps the
    // size its children were saved with.
    void Refresh();
    // Scales the object so its horizontal extents are the width and its vertical extent
    // the height.
    void ApplySize();

    void GetValues(double& age, double& height, double& width, int16_t& existing) const;
    // For the object properties: a height change of 0.03 m or more sets the height,
    // otherwise the whole years of the age change are grown (toward zero); the width given
    // is not used. Values that change nothing do nothing; otherwise the document holding
    // the object is told to redraw, and marked changed when the plant now differs.
    void SetValues(double age, double height, double width, int16_t existing);

    // The plant's names (empty when the catalogue does not know it).
    [[nodiscard]] std::vector<char> GetCommonName() const;
    [[nodiscard]] std::vector<char> GetBotanicalName() const;
    void SetMaxHeight(double height) { fMaxHeight = height; }
    [[nodiscard]] bool SamePlant(const CPlantLink& other) const { return fPlantID == other.fPlantID; }

    [[nodiscard]] V_Object3D* Object() const { return fObject; }
    [[nodiscard]] uint32_t PlantID() const { return static_cast<uint32_t>(fPlantID); }
    [[nodiscard]] double Age() const { return fAge; }
    [[nodiscard]] double Height() const { return fHeight; }
    [[nodiscard]] double Width() const { return fWidth; }
    [[nodiscard]] double MaxHeight() const { return fMaxHeight; }
    [[nodiscard]] double Scale() const { return fScale; }
    [[nodiscard]] int16_t Existing() const { return fExisting; }

private:
    // The cap in metres, looked up when not yet known; 0 when the plant has none.
    double Cap();

    V_Object3D* fObject = nullptr;
    int32_t fPlantID = 0;
    double fMaxHeight = 0;
    double fAge = 0;
    int16_t fExisting = 0;
    double fHeight = 0;
    double fWidth = 0;
    double fScale = 1.0;
    // A 'PLNT' body that was not 30 bytes, written back unchanged; such a link never grows.
    bool fHasRaw = false;
    std::vector<uint8_t> fRaw;
};

// One line of the plant report: a species and how many of its plants passed the filter.
struct CPlantReportLine {
    std::vector<char> commonName;
    std::vector<char> botanicalName;
    int32_t count = 0;
};

class CPlantList {
public:
    // Sets the weather (and the sky when there is a sky object) and the season, grows the
    // links of the plants in the scenes `document` owns by the years, and tells it to redraw
    // when it holds any. Other documents' plants keep their ages and sizes.
    void ApplyEnvironment(const V_Object* document, int32_t season, int32_t years, int32_t weather);
    // Stores both without growing or re-texturing (a document's environment being read).
    void SetEnvironment(int32_t season, int32_t weather);
    // Puts the weather's sky texture on the sky object (face 4, side 2); the sky is drawn
    // only when one was found. The sky object's document is told to redraw either way.
    void ApplySky();
    [[nodiscard]] const char* GetSkyTextureName() const;

    // Lines by plant ID for the links passing the filter (new / existing wanted). The
    // report is of the gardens as they stand: plants of a library's preview world (a scene
    // that is not a design's) are left out, and so are plants deleted or whose drop was
    // undone (kept off the garden's world for the undo history).
    [[nodiscard]] std::vector<CPlantReportLine> BuildReportLines(bool newWanted, bool existingWanted);

    void Add(CPlantLink* link);
    void Remove(CPlantLink* link);
    [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(fLinks.size()); }
    [[nodiscard]] CPlantLink* At(int32_t index) const { return fLinks[static_cast<size_t>(index)]; }

    [[nodiscard]] int32_t* GetSeasonRef() { return &fSeason; }
    [[nodiscard]] int32_t Season() const { return fSeason; }
    [[nodiscard]] int32_t Weather() const { return fWeather; }
    void SetSkyApplied(int32_t flag) { fSkyApplied = flag; }
    [[nodiscard]] int32_t SkyAppliedFlag() const { return fSkyApplied; }
    [[nodiscard]] V_Object3D* GetSkyObject() const { return fSkyObject; }
    void SetSkyObject(V_Object3D* object) { fSkyObject = object; }
    [[nodiscard]] V_Object3D* GetGroundObject() const { return fGroundObject; }
    void SetGroundObject(V_Object3D* object) { fGroundObject = object; }

private:
    std::vector<CPlantLink*> fLinks;
    int32_t fSeason = 0;
    int32_t fWeather = 3;
    int32_t fSkyApplied = 0;
    V_Object3D* fSkyObject = nullptr;
    V_Object3D* fGroundObject = nullptr;
};

extern CPlantList gPlantList;

// The weather names by code, ended by a null entry.
[[nodiscard]] const char* const* GetWeatherNames();

// A link for `object` from the plant of that common name (any case), stored as the
// object's link. False when the catalogue lacks the plant or one of its sizes.
bool CreatePlantLink(const char* commonName, V_Object3D* object);
// For a pasted object: a new link by name when it has none, else grown by 0 years (new
// size and the season's picture).
void AttachPlantLink(const char* commonName, V_Object3D* object);

// Installs the scene's plant list and link services over gPlantList, the documents'
// environment hook and the Design pane's paste hook.
void InstallPlantServices();
