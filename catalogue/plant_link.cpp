// Plant links and the plant list: sizes, pictures, the sky and the report.
#include "catalogue/plant_link.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/plant_library.h"
#include "catalogue/texture_bars.h"
#include "catalogue/texture_picker.h"
#include "document/controller.h"
#include "document/document_hooks.h"
#include "editors/editors_hooks.h"
#include "framework/fixed.h"
#include "framework/v_stream.h"
#include "scene/box_factory.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"

// Ties scene objects to catalogue plants and keeps their size, picture and age in step with the
// garden's season and years. Each CPlantLink enters itself in gPlantList when made and leaves it
// when deleted, so the list can grow a garden's plants, dress the sky and count plants for the
// report. Sizes come from gPlantLibrary at the link's age and the list's season; the link applies
// its own scale and the height cap, then stretches its object to fit. The list is shared by the
// open gardens, so work meant for one garden must pick out its links by scene owner.
// InstallCatalogueHooks sets the start-up order: the catalogue opens first, then the scene and
// document hooks are pointed at this code.
CPlantList gPlantList;

namespace {

// Scene units to metres: a span of 100 units is 2.54 m.
constexpr double kMetresPerUnit = 2.54 / 100.0;
// Notification the documents' views redraw on: type 7 code 1015, then type 5 code 1002.
constexpr int32_t kNotifyTypeObjects = 7;
constexpr int32_t kNotifyCodeObjects = 1015;
constexpr int32_t kNotifyTypeView = 5;
constexpr int32_t kNotifyCodeView = 1002;
// The sky texture goes on side 2 of the sky object's face 4.
constexpr int32_t kSkyFace = 4;
constexpr int32_t kSkySide = 2;

// Values outside the range become 0, so a bad season or weather from a caller never reaches the
// catalogue lookup or the sky's name.
int32_t ValidSeason(int32_t season) { return season >= 0 && season < kSeasonCount ? season : 0; }
int32_t ValidWeather(int32_t weather) { return weather >= 0 && weather < kWeatherCount ? weather : 0; }

// A catalogue height the scale can be taken from.
bool UsableHeight(double h) { return std::isfinite(h) && h > 0; }

// Null for an object outside a scene, and also when the scene's owner is not a V_Controller;
// callers pass that null on to NotifyDocument, which ignores it.
V_Controller* DocumentOf(V_Object3D* object)
{
    if (object == nullptr || object->scene == nullptr)
        return nullptr;
    return dynamic_cast<V_Controller*>(object->scene->owner);
}

void NotifyDocument(V_Controller* document)
{
    if (document == nullptr)
        return;
    document->Notify(nullptr, kNotifyTypeObjects, kNotifyCodeObjects, 0);
    document->Notify(nullptr, kNotifyTypeView, kNotifyCodeView, 0);
}

// The result has kPlantNameCapacity characters whether or not the plant is found; an unknown plant
// or a closed catalogue gives an empty string.
std::vector<char> NameOf(uint32_t id, bool botanical)
{
    std::vector<char> name(kPlantNameCapacity, '\0');
    if (gPlantLibrary != nullptr) {
        PlantName buffer = {};
        const bool found =
            botanical ? gPlantLibrary->GetBotanicalName(id, buffer) : gPlantLibrary->GetCommonName(id, buffer);
        if (found) {
            buffer[kPlantNameCapacity - 1] = '\0';
            // The terminator need not be copied: the vector was filled with zeros and the text is
            // at most 255 characters.
            std::memcpy(name.data(), buffer, std::strlen(buffer));
        }
    }
    return name;
}

// Whether the object stands in its scene's world: a deleted object, or one whose drop was
// undone, is kept out of it for the undo history but is no longer part of the garden.
bool InWorld(const V_Object3D& object)
{
    // Climbs to the topmost parent and compares it with the scene's root. The caller must have
    // checked that object.scene is not null.
    const V_Object3D* top = &object;
    while (top->parent != nullptr)
        top = top->parent;
    return top == object.scene->root;
}

// A factor that fits 16.16 fixed point.
bool FitsFixed(double f) { return std::isfinite(f) && f > 0 && f < 32767.0; }

}  // namespace

// ---- CPlantLink -------------------------------------------------------------------------------

CPlantLink::CPlantLink(V_Object3D* object) : fObject(object) { gPlantList.Add(this); }

CPlantLink::CPlantLink(uint32_t plantID, double maxHeight, double age, double height, double width, int16_t existing,
                       V_Object3D* object)
    : fObject(object), fPlantID(static_cast<int32_t>(plantID)), fMaxHeight(maxHeight), fAge(age),
      fExisting(existing), fHeight(height), fWidth(width)
{
    gPlantList.Add(this);
    // Growing by no years replaces the height and width passed in with the catalogue's at this
    // age. They stay as given only when the lookup fails.
    Grow(0);
    if (fObject != nullptr)
        fObject->AddBillboard();
}

// Without this the list would keep a pointer to a deleted link and use it at the next season
// change or report.
CPlantLink::~CPlantLink() { gPlantList.Remove(this); }

int32_t CPlantLink::Serialize(V_Stream& stream)
{
    // A body of another length is no link this program can use; it is kept as read so a
    // document read and written again loses nothing.
    if (stream.Mode() == kStreamReading) {
        const int32_t left = stream.ChunkBytesLeft();
        fRaw.clear();
        // A negative count is not taken as another length, so the ordinary fields are read. An
        // empty body does count: it is kept as zero bytes and written back as zero bytes.
        fHasRaw = left >= 0 && left != kPlantLinkBytes;
        if (fHasRaw) {
            fRaw.resize(static_cast<size_t>(left));
            return left == 0 ? 0 : stream.ReadWrite(fRaw.data(), left);
        }
    } else if (fHasRaw) {
        return fRaw.empty() ? 0 : stream.ReadWrite(fRaw.data(), static_cast<int32_t>(fRaw.size()));
    }
    // The order and widths of these five values are the document format, 4 + 8 + 8 + 8 + 2 = 30
    // bytes, and serve both reading and writing. The scale and the height cap are not stored;
    // Refresh works them out again.
    if (int32_t r = stream.ReadWriteValue(&fPlantID, kValueBig32); r != 0)
        return r;
    if (int32_t r = stream.ReadWriteValue(&fAge, kValueBig64); r != 0)
        return r;
    if (int32_t r = stream.ReadWriteValue(&fHeight, kValueBig64); r != 0)
        return r;
    if (int32_t r = stream.ReadWriteValue(&fWidth, kValueBig64); r != 0)
        return r;
    return stream.ReadWriteValue(&fExisting, kValueBig16);
}

// The greatest height in metres, or 0 for no cap. A usable value is kept for later calls, while 0
// makes the next call ask the catalogue again.
double CPlantLink::Cap()
{
    if (UsableHeight(fMaxHeight))
        return fMaxHeight;
    // Looked up by ID: a record without a usable maximum height has no cap at all, where
    // a made-up one would flatten the plant.
    float stored = 0;
    if (gPlantLibrary != nullptr && gPlantLibrary->Database() != nullptr &&
        gPlantLibrary->Database()->GetMaxHeight(PlantID(), stored) && UsableHeight(stored))
        fMaxHeight = stored;
    else
        fMaxHeight = 0;
    return fMaxHeight;
}

// Advances the age and takes size and picture for it from the catalogue. Zero years is a useful
// call: it applies a new season or sizes a new link. False means that the size and picture were
// left as they were.
bool CPlantLink::Grow(int32_t years)
{
    if (fHasRaw)
        return false;
    fAge += years;
    // Written as a negation so that NaN is caught too. An age of 3 grown by -10 years gives -7 and
    // becomes 1.
    if (!(fAge > 0))
        fAge = 1.0;
    if (gPlantLibrary == nullptr)
        return false;
    double h = 0;
    double w = 0;
    V_Texture* texture = nullptr;
    if (!gPlantLibrary->GetSizeAndTexture(PlantID(), fAge, gPlantList.Season(), h, w, texture) || !UsableHeight(h))
        return false;
    // The scale carries a height the user chose over to other ages. With catalogue size 4 x 3 m
    // (height x width), scale 1.5 and cap 5, the height 6 is cut to 5 and the width becomes 3 x 5
    // / 4 = 3.75, which keeps the picture's proportions. The scale itself is not changed by the
    // cap.
    fHeight = fScale * h;
    const double cap = Cap();
    if (cap > 0 && cap < fHeight) {
        fHeight = cap;
        fWidth = w * cap / h;
    } else {
        fWidth = fScale * w;
    }
    if (fObject != nullptr && texture != nullptr)
        fObject->SetBillboardTexture(texture);
    ApplySize();
    return true;
}

void CPlantLink::SetHeight(double age, double height)
{
    if (fHasRaw)
        return;
    // These negated tests also refuse NaN. A height of exactly kSmallestHeight is refused as well.
    if (!(age > 0) || !(height > kSmallestHeight) || gPlantLibrary == nullptr)
        return;
    const double cap = Cap();
    const double wanted = cap > 0 ? std::min(cap, height) : height;
    double h = 0;
    double w = 0;
    V_Texture* texture = nullptr;
    if (!gPlantLibrary->GetSizeAndTexture(PlantID(), age, gPlantList.Season(), h, w, texture) || !UsableHeight(h))
        return;
    // Nothing is changed before the lookup has succeeded. For a catalogue height of 4 m, a wanted
    // 6 m and a cap of 5 m the scale is 5 / 4 = 1.25, and later growth multiplies by it.
    fScale = wanted / h;
    fAge = age;
    fHeight = wanted;
    fWidth = fScale * w;
    if (fObject != nullptr && texture != nullptr)
        fObject->SetBillboardTexture(texture);
    ApplySize();
}

// Restores what Serialize does not store, keeping the link's own height and width. The picture is
// not touched here.
void CPlantLink::Refresh()
{
    if (gPlantLibrary == nullptr || fHasRaw)
        return;
    double h = 0;
    double w = 0;
    if (!gPlantLibrary->GetSizeAtAge(PlantID(), fAge, gPlantList.Season(), h, w) || !UsableHeight(h))
        return;
    // A stored height of 3 m where the catalogue gives 4 m at this age yields a scale of 0.75.
    fScale = fHeight / h;
    // Clearing the kept maximum makes Cap look it up for the present plant ID, which may have just
    // been read.
    fMaxHeight = 0;
    Cap();
    ApplySize();
}

void CPlantLink::ApplySize()
{
    if (fObject == nullptr)
        return;
    // Measured on the object's own corners: the whole-unit box is wider by up to a unit on
    // each side, and a factor taken from it would leave the plant short of its size by
    // that much again at every growth.
    const V_Box16& box = fObject->worldBox;
    // The whole-unit box gives both corners a starting value, because the result of
    // ExactWorldBounds is not checked.
    V_Vector3 lo{IntToFixed(box.min[0]), IntToFixed(box.min[1]), IntToFixed(box.min[2])};
    V_Vector3 hi{IntToFixed(box.max[0]), IntToFixed(box.max[1]), IntToFixed(box.max[2])};
    (void)ExactWorldBounds(*fObject, lo, hi);
    // Converting to double before subtracting keeps a wide span from overflowing the fixed-point
    // type.
    const auto metres = [](Fixed a, Fixed b) { return (static_cast<double>(b) - a) / 65536.0 * kMetresPerUnit; };
    const double ex = metres(lo.x, hi.x);
    const double ey = metres(lo.y, hi.y);
    const double ez = metres(lo.z, hi.z);
    // An object flat along one axis cannot be scaled to a size, and dividing by its extent would
    // give no usable factor.
    if (ex == 0 || ey == 0 || ez == 0)
        return;
    // Factors are relative to the present size, so repeated calls do not compound: 3 m wanted over
    // 1.5 m measured gives 2, and the next call gives about 1. The width serves both horizontal
    // axes.
    const double fx = fWidth / ex;
    const double fy = fWidth / ey;
    const double fz = fHeight / ez;
    // The axes are scaled together or not at all, so a factor out of range cannot distort the
    // plant.
    if (!FitsFixed(fx) || !FitsFixed(fy) || !FitsFixed(fz))
        return;
    V_Vector3 at{};
    if (fObject->worldTransform != nullptr)
        fObject->worldTransform->GetPosition(at);
    // Scaling is about the object's own x and y but about height 0, so a plant with its foot at 0
    // stays there and grows upward.
    fObject->ScaleAbout(DoubleToFixed(fx), DoubleToFixed(fy), DoubleToFixed(fz), at.x, at.y, 0);
}

void CPlantLink::GetValues(double& age, double& height, double& width, int16_t& existing) const
{
    age = fAge;
    height = fHeight;
    width = fWidth;
    existing = fExisting;
}

void CPlantLink::SetValues(double age, double height, double width, int16_t existing)
{
    (void)width;  // the width follows from the plant's picture; it is never set
    const bool newHeight = std::fabs(fHeight - height) >= kHeightTolerance;
    // Only whole years count: from age 5 to 7.8 is 2.8, which becomes 2 and grows the plant to 7.
    const double years = std::trunc(age - fAge);
    // The limit keeps the cast to int32_t below within range; NaN and infinity are no change of
    // age.
    const bool newAge = std::isfinite(years) && years != 0 && std::fabs(years) < 1e6;
    if (!newHeight && !newAge && existing == fExisting)
        return;
    const double oldAge = fAge;
    const double oldHeight = fHeight;
    const int16_t oldExisting = fExisting;
    // SetHeight takes the new age along with the height, so Grow must not run as well or the years
    // would be added twice.
    if (newHeight)
        SetHeight(age, height);
    else if (newAge)
        Grow(static_cast<int32_t>(years));
    fExisting = existing;
    V_Controller* document = DocumentOf(fObject);
    // A plant that now differs is a change to the garden: closing must offer to save it.
    if (document != nullptr && (fAge != oldAge || fHeight != oldHeight || fExisting != oldExisting))
        document->SetModified(1);
    NotifyDocument(document);
}

std::vector<char> CPlantLink::GetCommonName() const { return NameOf(PlantID(), false); }
std::vector<char> CPlantLink::GetBotanicalName() const { return NameOf(PlantID(), true); }

// ---- CPlantList -------------------------------------------------------------------------------

void CPlantList::Add(CPlantLink* link) { fLinks.push_back(link); }

void CPlantList::Remove(CPlantLink* link)
{
    const auto it = std::find(fLinks.begin(), fLinks.end(), link);
    if (it != fLinks.end())
        fLinks.erase(it);
}

void CPlantList::ApplyEnvironment(const V_Object* document, int32_t season, int32_t years, int32_t weather)
{
    // The weather is set before ApplySky, which reads it to choose the texture.
    fWeather = ValidWeather(weather);
    if (fSkyObject != nullptr)
        ApplySky();
    // Must come before the loop, since Grow asks the list for its season.
    fSeason = ValidSeason(season);
    // Growing never adds or removes links, but walk a copy so a change could not upset it.
    const std::vector<CPlantLink*> links = fLinks;
    V_Controller* grown = nullptr;
    for (CPlantLink* link : links) {
        // The list holds every open garden's plants: the years are this garden's alone.
        V_Object3D* object = link->Object();
        if (document == nullptr || object == nullptr || object->scene == nullptr || object->scene->owner != document)
            continue;
        link->Grow(years);
        grown = DocumentOf(object);
    }
    // One notification after the loop, so the views are not told once for each plant.
    if (grown != nullptr)
        NotifyDocument(grown);
}

// Only records the values; no plant is grown and no sky is changed until a later call uses them.
void CPlantList::SetEnvironment(int32_t season, int32_t weather)
{
    fSeason = ValidSeason(season);
    fWeather = ValidWeather(weather);
}

const char* CPlantList::GetSkyTextureName() const
{
    // The names are looked up in the texture lists, so they must match the textures' names.
    // Weather 0 takes the default.
    switch (fWeather) {
    case 1: return "Overcast";
    case 2: return "Partly cloudy";
    case 3: return "Sunny";
    case 4: return "Sunset";
    default: return "NO TEXTURE";
    }
}

void CPlantList::ApplySky()
{
    if (fSkyObject == nullptr)
        return;
    // Stays 0 when no list has the texture; the sky then keeps the one it had.
    fSkyApplied = 0;
    const char* name = GetSkyTextureName();
    if (gTextureListsByLibrary != nullptr) {
        for (int32_t i = 0; i < gTextureListsByLibrary->Count(); ++i) {
            V_TextureList* list = gTextureListsByLibrary->Item(i);
            V_Texture* texture = list != nullptr ? list->FindByName(name) : nullptr;
            if (texture == nullptr)
                continue;
            // The user is moved only when the texture differs, so applying the same sky twice does
            // not add the sky object twice. Both tests need the old billboardTexture, which is why
            // it is assigned last.
            if (fSkyObject->billboardTexture != nullptr && fSkyObject->billboardTexture != texture)
                fSkyObject->billboardTexture->RemoveObjectUser(fSkyObject);
            if (fSkyObject->billboardTexture != texture)
                (void)texture->AddObjectUser(fSkyObject);
            if (V_Surface* surface = fSkyObject->GetSurface(kSkyFace); surface != nullptr)
                surface->SetSideTexture(texture, kSkySide);
            fSkyObject->billboardTexture = texture;
            fSkyApplied = 1;
            break;
        }
    }
    NotifyDocument(DocumentOf(fSkyObject));
}

std::vector<CPlantReportLine> CPlantList::BuildReportLines(bool newWanted, bool existingWanted)
{
    // The list holds the links of every open document, previews included; only plants
    // standing in a garden are counted.
    std::vector<CPlantLink*> sorted;
    for (CPlantLink* link : fLinks) {
        const V_Object3D* object = link->Object();
        // The null tests come first because InWorld reads the scene. Links with no object or no
        // scene are counted too.
        if (object == nullptr || object->scene == nullptr || (object->scene->IsDesignScene() && InWorld(*object)))
            sorted.push_back(link);
    }
    // Brings links of one plant together, which the grouping below relies on.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CPlantLink* a, const CPlantLink* b) { return a->PlantID() < b->PlantID(); });
    auto passes = [&](const CPlantLink* link) {
        return link->Existing() != 0 ? existingWanted : newWanted;
    };
    std::vector<CPlantReportLine> lines;
    size_t i = 0;
    while (i < sorted.size()) {
        if (!passes(sorted[i])) {
            ++i;
            continue;
        }
        CPlantReportLine line;
        line.commonName = sorted[i]->GetCommonName();
        line.botanicalName = sorted[i]->GetBotanicalName();
        size_t j = i;
        // Counts only wanted links but steps over the whole group. With new plants alone wanted,
        // an existing 7, two new 7s and a new 9 give a line for 7 counting the two and a line for
        // 9 counting one.
        for (; j < sorted.size() && sorted[j]->SamePlant(*sorted[i]); ++j)
            if (passes(sorted[j]))
                ++line.count;
        lines.push_back(std::move(line));
        i = j;
    }
    return lines;
}

const char* const* GetWeatherNames()
{
    // The position is the weather value, so entries 1 to 4 must keep the order of
    // GetSkyTextureName. The null ends the list.
    static const char* const names[] = {"Plain Blue Sky", "Overcast", "Partly cloudy", "Sunny", "Sunset", nullptr};
    return names;
}

// ---- Links for new objects --------------------------------------------------------------------

bool CreatePlantLink(const char* commonName, V_Object3D* object)
{
    if (gPlantLibrary == nullptr || commonName == nullptr || object == nullptr)
        return false;
    CPlantDatabase* database = gPlantLibrary->Database();
    uint32_t id = 0;
    float maxHeight = 0;
    float age = 0;
    float height = 0;
    float width = 0;
    // Every lookup is made before anything is changed, so a plant with a missing field leaves the
    // object and its present link alone.
    if (database == nullptr || !gPlantLibrary->FindByCommonName(commonName, id) ||
        !database->GetMaxHeight(id, maxHeight) || !database->GetAge(id, age) || !database->GetHeight(id, height) ||
        !database->GetWidth(id, width))
        return false;
    auto* link = new (std::nothrow) CPlantLink(id, maxHeight, age, height, width, 0, object);
    if (link == nullptr)
        return false;
    // The old link goes only after the new one exists, so a failed allocation does not cost the
    // object its link.
    if (object->plantLink != nullptr)
        PlantListDeleteLink(object->plantLink);
    object->plantLink = link;
    return true;
}

void AttachPlantLink(const char* commonName, V_Object3D* object)
{
    if (object == nullptr)
        return;
    // An object that already has a link keeps its plant, whatever name is passed, and is only
    // sized again.
    if (object->plantLink != nullptr)
        object->plantLink->Grow(0);
    else if (commonName != nullptr && commonName[0] != '\0')
        (void)CreatePlantLink(commonName, object);
}

// ---- Start-up ---------------------------------------------------------------------------------

namespace {

CPlantLink* NewLink(V_Object3D* object) { return new (std::nothrow) CPlantLink(object); }
// A null link answers -1, a failure, where 0 means success.
int32_t SerializeLink(CPlantLink* link, V_Stream& stream) { return link != nullptr ? link->Serialize(stream) : -1; }
void RefreshLink(CPlantLink* link)
{
    if (link != nullptr)
        link->Refresh();
}
void DeleteLink(CPlantLink* link) { delete link; }

}  // namespace

void InstallPlantServices()
{
    V_PlantListServices list;
    list.getGroundObject = [] { return gPlantList.GetGroundObject(); };
    list.setGroundObject = [](V_Object3D* object) { gPlantList.SetGroundObject(object); };
    list.getSkyObject = [] { return gPlantList.GetSkyObject(); };
    list.setSkyObject = [](V_Object3D* object) { gPlantList.SetSkyObject(object); };
    list.skyAppliedFlag = [] { return gPlantList.SkyAppliedFlag(); };
    list.setSkyApplied = [](int32_t flag) { gPlantList.SetSkyApplied(flag); };
    list.deletePlantLink = DeleteLink;
    // The scene passes weather first; the list takes season, years, weather.
    list.applyEnvironment = [](V_Scene* garden, int32_t weather, int32_t season, int32_t years) {
        gPlantList.ApplyEnvironment(garden != nullptr ? garden->owner : nullptr, season, years, weather);
    };
    list.applySky = [] { gPlantList.ApplySky(); };
    InstallPlantListServices(list);
    InstallPlantLinkServices({NewLink, SerializeLink, RefreshLink});
    // This hook takes season first, unlike applyEnvironment above; both are plain integers, so the
    // compiler would not notice a swap.
    gSetGardenEnvironmentHook = [](int32_t season, int32_t weather) { gPlantList.SetEnvironment(season, weather); };
    gAttachPlantLinkHook = AttachPlantLink;
}

void InstallCatalogueHooks()
{
    // The plant list's hooks go in with the catalogue, so plants read from documents from
    // then on are sized by it.
    gCatalogueHooks.open = [] {
        OpenContentDatabase();
        InstallPlantServices();
    };
    // The plant hooks stay installed after closing; the links' catalogue calls test gPlantLibrary
    // for null.
    gCatalogueHooks.close = ClosePlantCatalogue;
    InstallGalleryCatalogueHooks();
    InstallTexturePickerMaker();
    InstallTextureBarMakers();
}
