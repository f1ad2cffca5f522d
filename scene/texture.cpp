// Texture records, texture lists and the texture library (see texture.h). The users'
// side of the texture calls (objects, surfaces, features) is in texture_users.cpp; the
// texture table in texture_table.cpp.
#include "scene/texture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/v_file_stream.h"
#include "scene/scene_services.h"
#include "scene/shade_tables.h"
#include "scene/texture_image.h"

// Keeps texture records, the named lists that hold them and the library that owns their images, so
// that textures naming the same picture share one holder. Objects, surfaces and features register
// with a texture; registration adds them to its user lists and takes a use of the holder, whose
// pixels load at the first use and unload at the last. File passes run from a Begin call to the
// matching End call: in between, textures carry file ids, and registering with a numbered texture
// takes no image use. The end of the pass refits the users whose placement may be stale, then
// clears the ids. The global library must exist before images are read or made.
V_TextureLibrary* gTextureLibrary = nullptr;
// 1 from BeginLibrary until EndPass, 0 otherwise; a plain document pass leaves it at 0.
int32_t gTextureLibraryMode = 0;

// User suppression: set only inside ReacquireUsers, while every user registers again and
// is in its list already.
static int32_t sSuppressUserAppend = 0;

namespace {

// One with 16 fraction bits, so 0x18000 would be 1.5 and 32 * kFixedOne is 32.0.
constexpr Fixed kFixedOne = 0x10000;

// Creates the list on first use, so a texture without users of a kind carries a null list. Returns
// 0 or a negative error.
template <class T>
int32_t AppendUser(V_TypedArray<T*>*& list, T* user)
{
    if (list == nullptr) {
        list = NewObject<V_TypedArray<T*>>();
        if (list == nullptr)
            return kArrayOutOfMemory;
        // A list that could not be set up is freed and nulled again, so the next registration
        // starts afresh instead of appending to a half-made list.
        if (const int32_t r = list->InitItems(0, 4); r != 0) {
            list->Destroy();
            list = nullptr;
            return r;
        }
    }
    const int32_t r = list->AppendItem(user);
    // AppendItem reports failure with a negative number; other results are folded to 0 because the
    // callers treat nonzero as an error.
    return r < 0 ? r : 0;
}

// Removes the first entry of `user`: the place it left, or -1 when it was not in the list.
template <class T>
int32_t RemoveUser(V_TypedArray<T*>* list, T* user)
{
    if (list == nullptr)
        return -1;
    const int32_t at = list->FindItem(user);
    if (at < 0)
        return -1;
    (void)list->Remove(at);
    return at;
}

// Nulls the caller's pointer as well, so the user counts read 0 afterwards and a second call does
// nothing.
template <class T>
void DestroyList(V_TypedArray<T*>*& list)
{
    if (list != nullptr) {
        list->Destroy();
        list = nullptr;
    }
}

// Names are compared as C strings inside their 64-byte field.
int32_t CompareNames(const char* a, const char* b)
{
    for (int32_t i = 0; i < kTextureNameCapacity; ++i) {
        // Compared as unsigned bytes, so the order of characters above 127 does not depend on
        // whether char is signed on the platform.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// The text is cut at its first NUL, since a stored name cannot go past one. When there is none,
// find gives npos and min falls back to the whole text.
bool NameEquals(const char* field, std::string_view text)
{
    const size_t length = strnlen(field, kTextureNameCapacity);
    return std::string_view(field, length) == text.substr(0, std::min<size_t>(text.size(), text.find('\0')));
}

// Expects the extension without its dot, in either case: "bmp" and "Dib" pass, ".bmp" does not.
bool IsImageFileExtension(const char* extension)
{
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (const char* p = extension; *p != '\0'; ++p)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return upper == "BMP" || upper == "DIB";
}

}  // namespace

// ---- V_Texture ----------------------------------------------------------------------------

int32_t V_Texture::Init(V_TextureList* list)
{
    // On failure the texture is not freed here: the caller calls Delete, as LoadTexture and
    // TextureForId do.
    image = nullptr;
    fileId = kTextureUnnumbered;
    userImageUses = 0;
    directImageUses = 0;
    Reset();
    ownerList = nullptr;
    if (list != nullptr) {
        const int32_t r = list->AppendItem(this);
        if (r < 0)
            return r;
        // Set only once the append has worked, so Delete on a failed texture does not search a
        // list it never joined.
        ownerList = list;
    }
    return 0;
}

// Restores the name and mapping settings alone. The image, file id, use counts and users are left
// as they are, so this can run on a texture in use without upsetting its counts.
void V_Texture::Reset()
{
    std::memset(name, 0, sizeof name);
    std::memcpy(name, kTextureDefaultName, std::strlen(kTextureDefaultName));
    drawOverColor = 0;
    shaded = 1;
    drawParam = 0;
    extraValues[0] = extraValues[1] = extraValues[2] = 0;
    flipSwitch = flipY = spanSwitchA = spanSwitchB = 0;
    repeatX = repeatY = kFixedOne;
    // 32.0 pixels per unit in each direction, and above it a repeat of 1.0.
    pixelsPerUnitX = pixelsPerUnitY = 32 * kFixedOne;
    sizeUnitX = sizeUnitY = 2;
    realSizeX = realSizeY = 0;
    extraWord = 0;
}

// Leaves the list before the memory goes, so the list keeps no pointer to a dead texture. The
// image holder is not freed: other textures may share it, and the library's list keeps it.
void V_Texture::Delete()
{
    if (ownerList != nullptr) {
        const int32_t at = ownerList->FindItem(this);
        if (at >= 0)
            (void)ownerList->Remove(at);
        ownerList = nullptr;
    }
    DestroyList(objectUsers);
    DestroyList(surfaceUsers);
    DestroyList(featureUsers);
    Destroy();
}

void V_Texture::GetName(char (&out)[kTextureNameCapacity]) const { std::memcpy(out, name, sizeof out); }

// Keeps at most 63 characters, and clearing the field first leaves the terminating NUL in place.
// For the same reason the text must not point into this texture's own name, which would be wiped
// before the copy.
void V_Texture::SetName(std::string_view text)
{
    const size_t end = std::min({text.size(), text.find('\0'), static_cast<size_t>(kTextureNameCapacity - 1)});
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text.data(), end);
}

// Changes the name at least once even when it is already unique, so LoadTexture calls it only for
// a taken name. With "Brick" and "Brick+" in the list, a new "Brick" becomes "Brick+", is found
// taken, and ends as "Brick++".
void V_Texture::MakeUniqueName()
{
    // Each round changes the name, so the loop ends: it appends until the field is full,
    // then turns the last character that is not "+" into one; a name of nothing but "+"
    // cannot change any more and stays as it is.
    for (;;) {
        const size_t length = strnlen(name, kTextureNameCapacity - 1);
        if (length < static_cast<size_t>(kTextureNameCapacity - 1)) {
            name[length] = '+';
            name[length + 1] = '\0';
        } else {
            // The field is full at 63 characters. Walks back over the trailing "+" signs to the
            // last character that can still change: a name ending in "ab++" ends in "a+++" after
            // this round.
            size_t at = length;
            while (at > 0 && name[at - 1] == '+')
                --at;
            if (at == 0)
                return;
            name[at - 1] = '+';
        }
        if (ownerList == nullptr || ownerList->FindOtherByName(name, this) == nullptr)
            return;
    }
}

// Takes one image use for a registered user, loading the pixels when the shared holder has none in
// use. Returns 0 without counting while the texture is numbered, so that reading a file can
// register users before the picture is known; ReacquireUsers takes those uses later.
int32_t V_Texture::TakeUserUse(bool keepRasterTarget)
{
    if (fileId != kTextureUnnumbered)
        return 0;
    if (image == nullptr)
        return -1;
    if (image->useCount == 0) {
        V_Offscreen* target = gRasterTarget;
        const int32_t r = LoadImage();
        // The load may leave the raster target pointing elsewhere. It is put back before the
        // result is looked at, so a failed load restores it too.
        if (keepRasterTarget)
            gRasterTarget = target;
        if (r != 0)
            return r;
    }
    // Two counts move together: the texture's own tally of user uses, and the holder's total over
    // the textures that share it.
    ++userImageUses;
    ++image->useCount;
    return 0;
}

void V_Texture::DropUserUse()
{
    // A user whose registration took no use (its load failed) must not take another
    // user's: the counts never fall below what was taken.
    if (fileId != kTextureUnnumbered || image == nullptr || userImageUses <= 0 || image->useCount <= 0)
        return;
    // The holder's count covers the textures sharing it, so the pixels go only with the last use
    // of all. Unload runs while the count still reads 1; the decrement follows.
    if (image->useCount == 1)
        UnloadImage();
    --userImageUses;
    --image->useCount;
}

int32_t V_Texture::AddObjectUser(V_Object3D* object)
{
    // Suppressed during ReacquireUsers, which walks these same lists: appending there would
    // lengthen the list at each step and the walk would not end.
    if (sSuppressUserAppend == 0) {
        NoteUserJoining();
        if (const int32_t r = AppendUser(objectUsers, object); r != 0)
            return r;
    }
    // A failed load is returned, but the user stays in the list, so it must still be removed
    // later. DropUserUse allows for the use that was not taken.
    return TakeUserUse(true);
}

// A surface showing the same texture on both sides registers once for each side: it has two
// entries and holds two uses, and each removal takes back one of each.
int32_t V_Texture::AddSurfaceUser(V_Surface* surface)
{
    if (sSuppressUserAppend == 0) {
        // Must come before the append: it records the user counts as they were without the
        // newcomer.
        NoteUserJoining();
        if (const int32_t r = AppendUser(surfaceUsers, surface); r != 0)
            return r;
    }
    return TakeUserUse(false);
}

int32_t V_Texture::AddFeatureUser(V_Feature* feature)
{
    if (sSuppressUserAppend == 0) {
        NoteUserJoining();
        if (const int32_t r = AppendUser(featureUsers, feature); r != 0)
            return r;
    }
    return TakeUserUse(false);
}

void V_Texture::RemoveObjectUser(V_Object3D* object)
{
    // A use is given back only if an entry was really found, so removing a stranger or removing
    // twice leaves the counts alone.
    if (const int32_t at = RemoveUser(objectUsers, object); at >= 0) {
        NoteUserLeft(0, at);
        DropUserUse();
    }
}

void V_Texture::RemoveSurfaceUser(V_Surface* surface)
{
    if (const int32_t at = RemoveUser(surfaceUsers, surface); at >= 0) {
        // The kind numbers index passFirstUser: 0 objects, 1 surfaces, 2 features, as
        // NoteUserJoining fills them.
        NoteUserLeft(1, at);
        DropUserUse();
    }
}

void V_Texture::RemoveFeatureUser(V_Feature* feature)
{
    if (const int32_t at = RemoveUser(featureUsers, feature); at >= 0) {
        NoteUserLeft(2, at);
        DropUserUse();
    }
}

// At the first registration of a pass, records where the pass's own users will begin in each list.
// With 3 surfaces already there and 2 joining, passFirstUser[1] is 3, and EndPass refits entries 3
// and 4. Later joins in the pass find the serial equal and leave the marks alone.
void V_Texture::NoteUserJoining()
{
    if (gTextureLibrary == nullptr || gTextureLibrary->boundList == nullptr ||
        passSerial == gTextureLibrary->passSerial)
        return;
    passSerial = gTextureLibrary->passSerial;
    passFirstUser[0] = ObjectUserCount();
    passFirstUser[1] = SurfaceUserCount();
    passFirstUser[2] = FeatureUserCount();
}

// Continuing that case, if the old surface at place 1 leaves, the mark drops from 3 to 2 and the
// two new surfaces, now at 2 and 3, are still the ones refitted. An entry leaving at or after the
// mark was the pass's own and moves nothing.
void V_Texture::NoteUserLeft(int32_t kind, int32_t at)
{
    // A user there before the pass leaving moves the pass's own users down by one.
    if (gTextureLibrary != nullptr && gTextureLibrary->boundList != nullptr &&
        passSerial == gTextureLibrary->passSerial && at < passFirstUser[kind])
        --passFirstUser[kind];
}

int32_t V_Texture::ObjectUserCount() const { return objectUsers != nullptr ? objectUsers->Count() : 0; }
int32_t V_Texture::SurfaceUserCount() const { return surfaceUsers != nullptr ? surfaceUsers->Count() : 0; }
int32_t V_Texture::FeatureUserCount() const { return featureUsers != nullptr ? featureUsers->Count() : 0; }

// Takes a use for a caller that is not a registered user, and does so even while the texture is
// numbered. Each success needs one ReleaseImage; after a failure nothing was counted.
int32_t V_Texture::AcquireImage()
{
    if (image == nullptr)
        return -1;
    if (image->useCount == 0) {
        if (const int32_t r = LoadImage(); r != 0)
            return r;
    }
    ++directImageUses;
    ++image->useCount;
    return 0;
}

void V_Texture::ReleaseImage()
{
    // Direct uses are tallied apart from user uses, so a surplus release cannot take back what a
    // registered user holds. With one surface and one direct use the holder counts 2, and
    // releasing leaves 1 with the pixels still loaded.
    if (image == nullptr || directImageUses <= 0 || image->useCount <= 0)
        return;
    if (image->useCount == 1)
        UnloadImage();
    --directImageUses;
    --image->useCount;
}

// Takes the image uses that registrations skipped while the texture was numbered. Meant for a
// texture whose listed users hold no use yet, since each success adds another. Stops at the first
// error, leaving the remaining users without a use.
int32_t V_Texture::ReacquireUsers()
{
    // Cleared first, because TakeUserUse counts nothing for a numbered texture.
    fileId = kTextureUnnumbered;
    sSuppressUserAppend = 1;
    int32_t r = 0;
    for (int32_t i = 0; r == 0 && i < ObjectUserCount(); ++i)
        r = AddObjectUser(objectUsers->Item(i));
    for (int32_t i = 0; r == 0 && i < SurfaceUserCount(); ++i)
        r = AddSurfaceUser(surfaceUsers->Item(i));
    for (int32_t i = 0; r == 0 && i < FeatureUserCount(); ++i)
        r = AddFeatureUser(featureUsers->Item(i));
    // Reset after an error as well; left at 1, it would keep later users of every texture out of
    // the lists.
    sSuppressUserAppend = 0;
    return r;
}

// ---- Images -------------------------------------------------------------------------------

int32_t V_Texture::AdoptHolder(V_TextureImage* holder, bool made, int32_t result)
{
    if (result != 0) {
        if (made)
            holder->Destroy();
        return result;
    }
    image = holder;
    return 0;
}

// Expects the file to be open already. A path the library knows is shared at once, without
// decoding the picture again.
int32_t V_Texture::ReadImageFile(V_FileStream& file)
{
    if (!IsImageFileExtension(file.Extension()) || gTextureLibrary == nullptr)
        return -1;
    V_PathRecord path;
    if (const int32_t r = file.GetPathRecord(path); r != 0)
        return r;
    if (V_TextureImage* shared = gTextureLibrary->FindImageByFile(path); shared != nullptr)
        return AdoptHolder(shared, false, 0);
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageBmp);
    if (holder == nullptr)
        return kImageNoMemory;
    int32_t r = holder->SetFile(&file);
    if (r == 0) {
        // The read: the picture decoded from the open file for its thumbnail.
        auto* bmp = static_cast<V_BmpImage*>(holder->image);
        r = bmp->LoadPixelsFrom(&file);
        if (r == 0) {
            // The icon's result is kept while the label is made and the pixels are freed, so a
            // failed icon still unloads them before the holder is destroyed.
            r = holder->MakeIcon(bmp->pixelPort);
            // The label shows the picture's own size, not its resampled pixels'.
            std::snprintf(bmp->sizeLabel, sizeof bmp->sizeLabel, "%dh x %dv", bmp->sourceRect.Width(),
                          bmp->sourceRect.Height());
            // The pixels served the icon and the label. No use was taken here, so the first user
            // loads them again.
            bmp->UnloadPixels();
        }
    }
    return AdoptHolder(holder, true, r);
}

// The extension is tested before the file is touched, and again in ReadImageFile because
// LoadTexture calls that directly. Once opened, the file is closed whether or not the read worked.
int32_t V_Texture::OpenImageFile(V_FileStream& file)
{
    if (!IsImageFileExtension(file.Extension()))
        return -1;
    (void)file.SetMode(kStreamReading);
    if (const int32_t r = file.Open(); r != 0)
        return r;
    const int32_t r = ReadImageFile(file);
    (void)file.CloseFile();
    return r;
}

// Records only the file and the offset; no pixels are read here. Textures share a holder when both
// agree, so two pictures in one library file get two holders.
int32_t V_Texture::ReadLibraryImage(V_FileStream& stream, int32_t offset)
{
    if (gTextureLibrary == nullptr)
        return -1;
    V_PathRecord path;
    if (const int32_t r = stream.GetPathRecord(path); r != 0)
        return r;
    if (V_TextureImage* shared = gTextureLibrary->FindImageAtOffset(path, offset); shared != nullptr)
        return AdoptHolder(shared, false, 0);
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageLibrary);
    if (holder == nullptr)
        return kImageNoMemory;
    int32_t r = holder->SetFileOffset(offset);
    if (r == 0)
        r = holder->SetFile(&stream);
    return AdoptHolder(holder, true, r);
}

// Makes a new holder at each call, as there is no path by which to find one to share. The pixels
// have to be supplied afterwards.
int32_t V_Texture::MakeEmbeddedImage()
{
    if (gTextureLibrary == nullptr)
        return -1;
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageEmbedded);
    if (holder == nullptr)
        return kImageNoMemory;
    image = holder;
    return 0;
}

V_Pixmap* V_Texture::GetPixels(int32_t index) const { return image != nullptr ? image->GetPort(index) : nullptr; }
// Having no image counts as success here, unlike loading or setting pixels, which return -1.
int32_t V_Texture::ReleasePixels() const { return image != nullptr ? image->ReleasePixels() : 0; }

RGB48 V_Texture::GetImageColor() const
{
    RGB48 out{};
    if (image != nullptr)
        image->GetColor(out);
    return out;
}

plat::Rect V_Texture::GetBufferRect(int32_t index) const
{
    plat::Rect out{};
    if (image != nullptr)
        image->GetPortRect(out, index);
    return out;
}

plat::Rect V_Texture::GetImageSubRect(int32_t index) const
{
    plat::Rect out{};
    if (image != nullptr)
        image->GetSourceRect(out, index);
    return out;
}

// Gathers everything a fit depends on. The rectangles are asked of the image at each call, so a
// changed picture shows up even when the texture's own fields did not move; without an image they
// are empty.
V_MappingValues V_Texture::MappingValues() const
{
    return V_MappingValues{GetBufferRect(0), GetImageSubRect(0), realSizeX, realSizeY, sizeUnitX, sizeUnitY,
                           pixelsPerUnitX, pixelsPerUnitY, repeatX, repeatY};
}

// Gives equal values the same number while they last, so a surface can compare one number to know
// whether its fit still holds. Only the latest values are remembered: going from A to B and back
// to A yields a third stamp, which costs a refit but never hides a change.
uint64_t V_Texture::MappingStamp(const V_MappingValues& now)
{
    if (seenStamp == 0 || !(now == seenValues)) {
        seenValues = now;
        seenStamp = NextMappingStamp();
    }
    return seenStamp;
}

V_Offscreen* V_Texture::GetOffscreen() const { return image != nullptr ? image->iconPort : nullptr; }
plat::Rect V_Texture::GetThumbnailRect() const { return image != nullptr ? image->iconRect : plat::Rect{}; }
plat::Rect V_Texture::GetImageRect() const { return GetImageSubRect(0); }
int32_t V_Texture::LoadImage() { return image != nullptr ? image->Load() : -1; }

void V_Texture::UnloadImage()
{
    if (image != nullptr)
        image->Unload();
}

int32_t V_Texture::SetImageFromOffscreen(V_Offscreen* offscreen)
{
    return image != nullptr ? image->SetPixelsFromPort(offscreen) : -1;
}

int32_t V_Texture::SetPreviewFromOffscreen(V_Offscreen* offscreen)
{
    return image != nullptr ? image->MakeIcon(offscreen) : -1;
}

int32_t V_Texture::WriteImageChunk(V_Stream& stream) { return image != nullptr ? image->SerializePixels(stream) : -1; }

// ---- V_TextureList ------------------------------------------------------------------------

int32_t V_TextureList::InitList()
{
    owner = nullptr;
    return InitItems(0, 4);
}

// The arguments point at list entries, which are themselves pointers, hence the double
// indirection. Neither entry may be null, although the searches below tolerate null ones.
int32_t V_TextureList::Compare(const void* a, const void* b)
{
    const V_Texture* ta = *static_cast<V_Texture* const*>(a);
    const V_Texture* tb = *static_cast<V_Texture* const*>(b);
    return CompareNames(ta->name, tb->name);
}

V_Texture* V_TextureList::FindByName(std::string_view text) const { return FindOtherByName(text, nullptr); }

// Returns the first match. The exception lets a texture already in the list ask whether someone
// else bears its name.
V_Texture* V_TextureList::FindOtherByName(std::string_view text, const V_Texture* except) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        V_Texture* t = Item(i);
        if (t != nullptr && t != except && NameEquals(t->name, text))
            return t;
    }
    return nullptr;
}

V_Texture* V_TextureList::FindById(int32_t id) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        V_Texture* t = Item(i);
        if (t != nullptr && t->fileId == id)
            return t;
    }
    return nullptr;
}

void V_TextureList::ClearIds()
{
    for (int32_t i = 0; i < Count(); ++i)
        if (V_Texture* t = Item(i); t != nullptr)
            t->fileId = kTextureUnnumbered;
}

// Adds a texture for an open image file, renaming it if the name is taken. On failure the texture
// is off the list again and the output stays null.
int32_t V_TextureList::LoadTexture(std::string_view textureName, V_FileStream& file, V_Texture** out)
{
    if (out != nullptr)
        *out = nullptr;
    // Asked before the new texture joins the list; afterwards the search would find the texture
    // itself.
    const bool taken = FindByName(textureName) != nullptr;
    V_Texture* texture = NewObject<V_Texture>();
    if (texture == nullptr)
        return kImageNoMemory;
    if (const int32_t r = texture->Init(this); r != 0) {
        texture->Delete();
        return r;
    }
    texture->SetName(textureName);
    if (const int32_t r = texture->ReadImageFile(file); r != 0) {
        // Whether or not the name was taken: a texture without its picture is not kept.
        texture->Delete();
        return r;
    }
    TextureAdded(owner, texture);
    if (taken)
        texture->MakeUniqueName();
    if (out != nullptr)
        *out = texture;
    return 0;
}

// ---- V_TextureLibrary ---------------------------------------------------------------------

int32_t V_TextureLibrary::Init()
{
    lockDepth = 0;
    boundList = nullptr;
    nextFileId = 1;
    images = NewObject<V_TypedArray<V_TextureImage*>>();
    if (images == nullptr)
        return kArrayOutOfMemory;
    if (const int32_t r = images->InitItems(0, 4); r != 0)
        return r;
    if (gPaneOffscreen != nullptr)
        BuildShadeTables();
    return 0;
}

// Textures hold bare pointers to the holders freed here, so none may use its image afterwards.
void V_TextureLibrary::Destroy()
{
    if (images != nullptr) {
        // Each holder leaves the list as it is freed.
        while (images->Count() > 0) {
            V_TextureImage* holder = images->Item(images->Count() - 1);
            const int32_t before = images->Count();
            if (holder != nullptr) {
                holder->ReleaseAllLocks();
                holder->Destroy();
            }
            // If the holder did not take itself off the list, or the entry was null, the entry is
            // removed by hand; otherwise the loop would not end.
            if (images->Count() == before)
                (void)images->Remove(before - 1);
        }
        images->Destroy();
        images = nullptr;
    }
    FreeShadeTables();
    // Also covers a library whose Init failed, because CreateTextureLibrary publishes it first.
    if (gTextureLibrary == this)
        gTextureLibrary = nullptr;
    V_Object::Destroy();
}

V_TextureImage* V_TextureLibrary::NewImage(int32_t type)
{
    if (images == nullptr)
        return nullptr;
    V_TextureImage* holder = NewObject<V_TextureImage>();
    if (holder == nullptr)
        return nullptr;
    // A holder that fails to start or to join the list is destroyed at once, so the caller gets
    // either a listed holder or null.
    if (holder->Init(type) != 0 || images->AppendItem(holder) < 0) {
        holder->Destroy();
        return nullptr;
    }
    holder->holderList = images;
    return holder;
}

V_TextureImage* V_TextureLibrary::FindImageByFile(const V_PathRecord& path) const
{
    for (int32_t i = 0; i < ImageCount(); ++i) {
        V_TextureImage* holder = images->Item(i);
        // Library holders are passed over: many of them can carry the same path, and only the
        // offset tells them apart.
        if (holder == nullptr || !holder->IsFileBacked() || holder->type == kImageLibrary)
            continue;
        V_PathRecord own;
        holder->GetPath(own);
        // A holder without a path matches nothing, not even an empty path asked for.
        if (own.text[0] != '\0' && std::strcmp(own.text, path.text) == 0)
            return holder;
    }
    return nullptr;
}

V_TextureImage* V_TextureLibrary::FindImageAtOffset(const V_PathRecord& path, int32_t offset) const
{
    for (int32_t i = 0; i < ImageCount(); ++i) {
        V_TextureImage* holder = images->Item(i);
        if (holder == nullptr || holder->type != kImageLibrary || holder->GetFileOffset() != offset)
            continue;
        V_PathRecord own;
        holder->GetPath(own);
        if (std::strcmp(own.text, path.text) == 0)
            return holder;
    }
    return nullptr;
}

// Calls nest and only the outermost pair acts: after two locks, the first unlock brings the depth
// from 2 to 1 and changes nothing, the second unlocks. Holders without a use are passed over.
void V_TextureLibrary::LockImages()
{
    if (lockDepth++ != 0)
        return;
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (V_TextureImage* holder = images->Item(i); holder != nullptr && holder->useCount > 0)
            (void)holder->LockPixels();
}

void V_TextureLibrary::UnlockImages()
{
    // A surplus unlock is ignored, so the depth never goes below 0.
    if (lockDepth <= 0 || --lockDepth != 0)
        return;
    for (int32_t i = 0; i < ImageCount(); ++i)
        if (V_TextureImage* holder = images->Item(i); holder != nullptr && holder->useCount > 0)
            holder->UnlockPixels();
}

// Binds the list that ids refer to until the pass ends. Leftover ids are cleared first, since one
// of them could pass for an id of this file.
void V_TextureLibrary::BeginDocument(V_FileStream*, V_TextureList* list)
{
    ForgetOutsiders();
    // A new serial makes the marks left on textures by earlier passes out of date, so the first
    // registration records them anew.
    ++passSerial;
    boundList = list;
    if (boundList != nullptr)
        boundList->ClearIds();
    nextFileId = 1;
}

void V_TextureLibrary::BeginLibrary(V_FileStream* file, V_TextureList* list)
{
    BeginDocument(file, list);
    gTextureLibraryMode = 1;
}

void V_TextureLibrary::EndPass()
{
    gTextureLibraryMode = 0;
    lastPassRefits = 0;
    if (boundList != nullptr) {
        // A pass changes no texture the list held before it and no fit of an old user:
        // it makes textures (every user of which is its own) and gives old textures users
        // (those it merged). Outside passes every change of a fit's inputs fits again
        // (an object's geometry or units, a surface's points or override, a feature's
        // outline), except a texture's values or image changing under its users, which
        // UsersFittedAsNow tells. So an old user is refitted only when its texture's
        // values moved; otherwise only the users this pass added are.
        for (int32_t i = 0; i < boundList->Count(); ++i) {
            V_Texture* t = boundList->Item(i);
            if (t == nullptr)
                continue;
            // The test covers users from before the pass as well; if it fails, all the texture's
            // users are refitted. Otherwise the marks limit the work to newcomers, and a texture
            // nobody joined costs nothing more.
            if (!t->UsersFittedAsNow())
                lastPassRefits += t->RefreshUsers();
            else if (t->passSerial == passSerial)
                lastPassRefits += t->RefreshUsersFrom(t->passFirstUser[0], t->passFirstUser[1], t->passFirstUser[2]);
        }
        // From here on registrations take image uses again, and FindById finds no stale number.
        boundList->ClearIds();
    }
    ForgetOutsiders();
    boundList = nullptr;
}

// Holds bare pointers, so a texture numbered from outside the bound list must live until the pass
// ends or the next begins.
void V_TextureLibrary::ForgetOutsiders()
{
    // An id left on a texture of another list would be taken for this pass's next time,
    // and while numbered the texture takes no image use for its users.
    for (V_Texture* t : outsiders)
        t->fileId = kTextureUnnumbered;
    outsiders.clear();
}

void V_TextureLibrary::EndDocument(V_FileStream*) { EndPass(); }
void V_TextureLibrary::EndLibrary(V_FileStream*) { EndPass(); }

// For reading: a reference may come before the texture's own entry, so an unknown id makes a
// placeholder in the bound list. The first mention of 5 creates it and the next returns the same
// texture.
V_Texture* V_TextureLibrary::TextureForId(int32_t id)
{
    // Ids are handed out from 1; -2 is "no texture", and anything else below 1 can only
    // come from a damaged file (-1 would find every unnumbered texture of the list).
    if (id < 1 || boundList == nullptr)
        return nullptr;
    if (V_Texture* found = boundList->FindById(id); found != nullptr)
        return found;
    V_Texture* placeholder = NewObject<V_Texture>();
    if (placeholder == nullptr)
        return nullptr;
    if (placeholder->Init(boundList) != 0) {
        placeholder->Delete();
        return nullptr;
    }
    // Set after Init, which resets it. Being numbered also lets users register with a texture that
    // has no image yet: TakeUserUse returns 0 for it instead of -1.
    placeholder->fileId = id;
    placeholder->awaitingEntry = 1;
    return placeholder;
}

// For writing: a texture gets its number at the first mention and keeps it for the pass. Two
// textures become 1 and 2, and mentioning the first again gives 1.
int32_t V_TextureLibrary::IdForTexture(V_Texture* texture)
{
    if (texture == nullptr || boundList == nullptr)
        return kTextureNoId;
    if (texture->fileId == kTextureUnnumbered) {
        // ClearIds reaches just the bound list, so a texture from elsewhere is remembered here to
        // have its number taken off later.
        if (boundList->FindItem(texture) < 0)
            outsiders.push_back(texture);
        texture->fileId = nextFileId++;
    }
    return texture->fileId;
}

V_Texture* V_TextureLibrary::FindInBoundList(std::string_view text) const
{
    return boundList != nullptr ? boundList->FindByName(text) : nullptr;
}

// A missing name matches anything. MergeInto passes name fields, which are never null, so there
// the text decides.
bool V_TextureLibrary::NamesMatch(const char* a, const char* b)
{
    return a == nullptr || b == nullptr || CompareNames(a, b) == 0;
}

// Returns 1 when the duplicate was replaced and 0 when nothing was done, including when both are
// the same texture.
int32_t V_TextureLibrary::MergeInto(V_Texture* kept, V_Texture* duplicate)
{
    if (kept == nullptr || duplicate == nullptr || kept == duplicate || !NamesMatch(kept->name, duplicate->name))
        return 0;
    duplicate->ReplaceWith(kept);
    return 1;
}

// Looks for a loose texture whose image comes from the path the file names. On success the file is
// open for reading and the caller has to close it; without a match the result is -1.
int32_t V_TextureLibrary::LocateImageFile(V_FileStream& file)
{
    if (gLooseTextures == nullptr)
        return -1;
    V_PathRecord wanted;
    if (file.GetPathRecord(wanted) != 0)
        return -1;
    for (int32_t i = 0; i < gLooseTextures->Count(); ++i) {
        V_Texture* t = gLooseTextures->Item(i);
        if (t == nullptr || t->image == nullptr || !t->image->IsFileBacked())
            continue;
        V_PathRecord own;
        t->image->GetPath(own);
        if (own.text[0] == '\0' || std::strcmp(own.text, wanted.text) != 0)
            continue;
        if (const int32_t r = file.SetPathRecord(own); r != 0)
            return r;
        (void)file.SetMode(kStreamReading);
        return file.Open();
    }
    return -1;
}

// Takes the document's unused textures off the list of all textures. They are neither deleted nor
// removed from the document's own list.
void V_TextureLibrary::RemoveCatalogueTextures()
{
    if (gDocumentTextures == nullptr || gAllTextures == nullptr)
        return;
    for (int32_t i = 0; i < gDocumentTextures->Count(); ++i) {
        V_Texture* t = gDocumentTextures->Item(i);
        // Another open garden may still show it; it stays on offer until nothing does.
        if (t == nullptr || t->InUse())
            continue;
        const int32_t at = gAllTextures->FindItem(t);
        if (at >= 0)
            (void)gAllTextures->Remove(at);
    }
}

// Calling it again while a library exists does nothing and returns 0.
int32_t CreateTextureLibrary()
{
    if (gTextureLibrary != nullptr)
        return 0;
    V_TextureLibrary* library = NewObject<V_TextureLibrary>();
    if (library == nullptr)
        return kArrayOutOfMemory;
    // Published before Init; if that fails, Destroy sets the global back to null, so a later call
    // can try again.
    gTextureLibrary = library;
    if (const int32_t r = library->Init(); r != 0) {
        library->Destroy();
        return r;
    }
    return 0;
}

void DestroyTextureLibrary()
{
    if (gTextureLibrary != nullptr)
        gTextureLibrary->Destroy();
}
