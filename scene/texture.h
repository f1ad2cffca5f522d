// Textures: named images that objects, surfaces and features show (V_Texture), the lists
// that hold them (V_TextureList: one per document, per library file, and the catalogue's),
// and the program-wide texture library (gTextureLibrary) that owns every image holder,
// numbers the textures of the document being read or written, and reads and writes the
// texture table 'TXTB' that ends every document.
//
// Use counts. A texture's image is loaded only while something shows it: the first user
// that registers loads it through the holder, the last one to leave unloads it. While a
// document pass numbers the textures (fileId other than -1), registering takes no image
// use; the table reader then lets every user take its use (ReacquireUsers).
//
// Texture table 'TXTB' (frozen, on disk; chunks of framework/v_stream.h): one 'TXTE' per
// texture that carries a file id, in list order (placeholders no entry filled left out),
// holding
//   'TXID'  32-bit file id, the one object, surface and feature chunks used
//   'TXNM'  the 64-byte name field (a C string, then whatever the field holds)
//   'TXPD'  the image's pixels (scene/texture_image.h); absent without an image
//   'TXST'  43 bytes of settings: drawOverColor, shaded, drawParam (bytes), extraValues
//           (three typed 16.16 fields), flipSwitch, flipY, spanSwitchA, spanSwitchB
//           (bytes), repeatX, repeatY, pixelsPerUnitX, pixelsPerUnitY (16.16), sizeUnitX,
//           sizeUnitY (words), realSizeX, realSizeY (bytes), extraWord (word)
// A reader also accepts 'TXRF' (a file reference) in place of 'TXPD', and drops an entry
// holding 'TXVD'. Texture library files keep their table inside a FORM 'VMDL'.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/colour.h"
#include "framework/fixed.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_object.h"
#include "plat/geometry.h"
#include "scene/texture_placement.h"

class V_Feature;
class V_FileStream;
class V_Object3D;
class V_Offscreen;
struct V_PathRecord;
class V_Pixmap;
class V_Stream;
class V_Surface;
class V_TextureImage;
class V_TextureList;

inline constexpr int32_t kTextureNameCapacity = 64;  // the terminating zero included
inline constexpr const char* kTextureDefaultName = "<UNINITIALIZED>";
// File ids: -1 unnumbered (outside a document pass), -2 written for "no texture".
inline constexpr int32_t kTextureUnnumbered = -1;
inline constexpr int32_t kTextureNoId = -2;

// Chunk tags. Frozen: on disk.
inline constexpr uint32_t kChunkTextureTable = FourCC("TXTB");
inline constexpr uint32_t kChunkTextureEntry = FourCC("TXTE");
inline constexpr uint32_t kChunkTextureId = FourCC("TXID");
inline constexpr uint32_t kChunkTextureName = FourCC("TXNM");
inline constexpr uint32_t kChunkTextureSettings = FourCC("TXST");
inline constexpr uint32_t kChunkTextureVoid = FourCC("TXVD");
inline constexpr uint32_t kChunkInsideTextureId = FourCC("TXOD");
inline constexpr uint32_t kChunkTextureAttributes = FourCC("TATR");
// Form type of design documents and texture library files.
inline constexpr uint32_t kFormDesign = FourCC("VMDL");
inline constexpr int32_t kTextureSettingsBytes = 43;

class V_Texture : public V_Object {
public:
    // Appends the texture to `list` (its owner list) with the defaults (Reset). 0, or
    // the array's code (the texture is then in no list; Delete is still safe).
    [[nodiscard]] int32_t Init(V_TextureList* list);
    // Name "<UNINITIALIZED>" and every setting and placement value at its default.
    void Reset();
    // Leaves the owner list, destroys the user lists and frees the texture. Releases no
    // image use: callers detach users first.
    void Delete();

    void GetName(char (&out)[kTextureNameCapacity]) const;
    // Takes `text` cut to 63 characters; the rest of the field becomes zero.
    void SetName(std::string_view text);
    // Appends "+" until no other texture of the owner list has the name; a full name has
    // its last character that is not yet "+" overwritten instead.
    void MakeUniqueName();

    // ---- Users ------------------------------------------------------------------------------
    // Register a user (appended, no duplicate check). 0, -1 without an image holder, or the
    // holder's load error; while numbered, 0 without taking an image use.
    [[nodiscard]] int32_t AddObjectUser(V_Object3D* object);
    [[nodiscard]] int32_t AddSurfaceUser(V_Surface* surface);
    [[nodiscard]] int32_t AddFeatureUser(V_Feature* feature);
    // Unregister one entry of the user; the image use goes with it unless numbered.
    void RemoveObjectUser(V_Object3D* object);
    void RemoveSurfaceUser(V_Surface* surface);
    void RemoveFeatureUser(V_Feature* feature);
    [[nodiscard]] int32_t ObjectUserCount() const;
    [[nodiscard]] int32_t SurfaceUserCount() const;
    [[nodiscard]] int32_t FeatureUserCount() const;
    // One direct image use (the Texture Bar's preview). -1 without a holder.
    [[nodiscard]] int32_t AcquireImage();
    void ReleaseImage();
    // Recomputes every user's texture coordinates and advances the scene's stamp once;
    // the number of users refitted. The values it fitted from are kept (refitValues).
    int32_t RefreshUsers();
    // The same for the users from these places of the object, surface and feature lists on.
    int32_t RefreshUsersFrom(int32_t firstObject, int32_t firstSurface, int32_t firstFeature);
    // Every fit of a user tells the values it used: one made from values other than those
    // of the last RefreshUsers leaves the users no longer known to be fitted alike.
    void NoteFit(const V_MappingValues& used)
    {
        if (usersFitted != 0 && !(used == refitValues))
            usersFitted = 0;
    }
    // True while every user is fitted from the values the texture has now: the last
    // RefreshUsers used them, and every fit since used the same.
    [[nodiscard]] bool UsersFittedAsNow() const { return usersFitted != 0 && MappingValues() == refitValues; }
    // Takes the texture off every user: only the sides and billboard that hold it.
    void DetachAllUsers();
    // Moves every user to `other` on the sides that hold this texture.
    void ReplaceWith(V_Texture* other);
    // True while an object, surface or feature shows the texture or something holds a
    // direct image use of it.
    [[nodiscard]] bool InUse() const;
    // Unnumbers the texture and lets every user take its image use (objects, then
    // surfaces, then features), stopping at the first error, which it answers.
    [[nodiscard]] int32_t ReacquireUsers();

    // ---- Images -----------------------------------------------------------------------------
    // A BMP or DIB file (by its extension) as a shared type-5 holder; -1 for other types.
    [[nodiscard]] int32_t ReadImageFile(V_FileStream& file);
    // The same after opening the file (closed again).
    [[nodiscard]] int32_t OpenImageFile(V_FileStream& file);
    // A type-4 holder for the 'TXPD' at `offset` of the library file `stream` reads.
    [[nodiscard]] int32_t ReadLibraryImage(V_FileStream& stream, int32_t offset);
    // A type-1 holder (pixels kept in memory).
    [[nodiscard]] int32_t MakeEmbeddedImage();

    // ---- Forwarding to the holder (the neutral answer without one) --------------------------
    [[nodiscard]] V_Pixmap* GetPixels(int32_t index) const;
    [[nodiscard]] int32_t ReleasePixels() const;
    [[nodiscard]] RGB48 GetImageColor() const;
    [[nodiscard]] plat::Rect GetBufferRect(int32_t index) const;
    [[nodiscard]] plat::Rect GetImageSubRect(int32_t index) const;
    // The thumbnail's port: a private 32 x 32 offscreen, or the shared texture strip once
    // it took the thumbnail. GetThumbnailRect is the thumbnail's rectangle in it (empty
    // without a holder); GetImageRect is the image's own, which says nothing about it.
    [[nodiscard]] V_Offscreen* GetOffscreen() const;
    [[nodiscard]] plat::Rect GetThumbnailRect() const;
    [[nodiscard]] plat::Rect GetImageRect() const;
    [[nodiscard]] int32_t LoadImage();
    void UnloadImage();
    [[nodiscard]] int32_t SetImageFromOffscreen(V_Offscreen* offscreen);
    [[nodiscard]] int32_t SetPreviewFromOffscreen(V_Offscreen* offscreen);
    // 'TXPD' of the image; kImageNothingWritten without pixels, -1 without a holder.
    [[nodiscard]] int32_t WriteImageChunk(V_Stream& stream);

    // ---- Placement values -------------------------------------------------------------------
    // The values users fit their texture coordinates from, as they stand now.
    [[nodiscard]] V_MappingValues MappingValues() const;
    // The stamp of `now` (MappingValues()): the one this texture answered when it last
    // saw the same values, or a new one (NextMappingStamp) when they differ. A stamp thus
    // stands for one set of values only, whichever texture and whenever.
    [[nodiscard]] uint64_t MappingStamp(const V_MappingValues& now);

    // Fields in the design's order.
    char name[kTextureNameCapacity] = {};
    int32_t drawOverColor = 0;
    int32_t shaded = 0;
    int32_t drawParam = 0;
    Fixed extraValues[3] = {0, 0, 0};
    int32_t flipSwitch = 0;
    int32_t flipY = 0;
    int32_t spanSwitchA = 0;
    int32_t spanSwitchB = 0;
    Fixed repeatX = 0;
    Fixed repeatY = 0;
    Fixed pixelsPerUnitX = 0;
    Fixed pixelsPerUnitY = 0;
    int32_t sizeUnitX = 0;
    int32_t sizeUnitY = 0;
    int32_t realSizeX = 0;
    int32_t realSizeY = 0;
    int32_t extraWord = 0;
    V_TextureList* ownerList = nullptr;
    V_TextureImage* image = nullptr;  // owned by the library, shared between textures
    int32_t userImageUses = 0;
    int32_t directImageUses = 0;
    V_TypedArray<V_Object3D*>* objectUsers = nullptr;
    V_TypedArray<V_Surface*>* surfaceUsers = nullptr;
    V_TypedArray<V_Feature*>* featureUsers = nullptr;
    int32_t fileId = kTextureUnnumbered;
    V_MappingValues seenValues{};  // what seenStamp stands for
    uint64_t seenStamp = 0;        // 0: none given yet
    // 1 for a placeholder made for a file id (TextureForId) that no table entry has filled.
    // Such a texture has no name or image of its own to store: the table leaves it out,
    // and the ids its users write make placeholders again when the file is read.
    uint8_t awaitingEntry = 0;
    // What the last RefreshUsers fitted every user from, and 1 while no fit since used other
    // values (NoteFit).
    V_MappingValues refitValues{};
    uint8_t usersFitted = 0;
    // The document pass (V_TextureLibrary::passSerial) that last added a user, and where
    // that pass's users begin in the object, surface and feature lists: users before them
    // were there when the pass began.
    uint32_t passSerial = 0;
    int32_t passFirstUser[3] = {0, 0, 0};

protected:
    ~V_Texture() override = default;

private:
    // Called before a user joins one of the lists, and after one left list `kind` (0
    // objects, 1 surfaces, 2 features) from place `at`: keeps passFirstUser while a pass
    // is bound.
    void NoteUserJoining();
    void NoteUserLeft(int32_t kind, int32_t at);
    // Step 2 onwards of registering: the image use of a registered user.
    [[nodiscard]] int32_t TakeUserUse(bool keepRasterTarget);
    void DropUserUse();
    [[nodiscard]] int32_t AdoptHolder(V_TextureImage* holder, bool made, int32_t result);
};

// `IsNonZero`(value, ignored): 1 when value is non-zero. The renderers derive span switches
// with it.
[[nodiscard]] constexpr int32_t IsNonZero(int32_t value, int32_t = 0) { return value != 0 ? 1 : 0; }

class V_TextureList : public V_TypedArray<V_Texture*> {
public:
    // Empty list (grow step 4), no owner. 0 or the array's code.
    [[nodiscard]] int32_t InitList();
    // Names compared as C strings of byte values (capitals before small letters, a name
    // before any longer name that starts with it).
    [[nodiscard]] int32_t Compare(const void* a, const void* b) override;
    void SetOwner(void* newOwner) { owner = newOwner; }
    [[nodiscard]] V_Texture* FindByName(std::string_view text) const;
    // The first texture with that name other than `except`.
    [[nodiscard]] V_Texture* FindOtherByName(std::string_view text, const V_Texture* except) const;
    [[nodiscard]] V_Texture* FindById(int32_t id) const;
    void ClearIds();
    // Makes a texture for an open image file. 0 or the image reader's error; `out` gets the
    // texture or null. A name the list had already gets "+" appended.
    [[nodiscard]] int32_t LoadTexture(std::string_view textureName, V_FileStream& file, V_Texture** out);

    void* owner = nullptr;  // told of new textures (TextureAdded); not owned

protected:
    ~V_TextureList() override = default;
};

class V_TextureLibrary : public V_Object {
public:
    // Empty holder list, ids from 1; builds the shading tables when gPaneOffscreen exists.
    // 0 or the array's code.
    [[nodiscard]] int32_t Init();
    // Releases every holder's pixel locks and frees it, then the shading tables and the
    // library.
    void Destroy() override;

    // A new holder in the list; it leaves the list when it is destroyed.
    [[nodiscard]] V_TextureImage* NewImage(int32_t type);
    [[nodiscard]] V_TextureImage* FindImageByFile(const V_PathRecord& path) const;
    [[nodiscard]] V_TextureImage* FindImageAtOffset(const V_PathRecord& path, int32_t offset) const;
    [[nodiscard]] int32_t ImageCount() const { return images != nullptr ? images->Count() : 0; }
    // Nesting; the outermost pair locks and unlocks the pixels of every holder in use.
    void LockImages();
    void UnlockImages();

    // ---- Document passes ----------------------------------------------------------------------
    void BeginDocument(V_FileStream* file, V_TextureList* list);
    void BeginLibrary(V_FileStream* file, V_TextureList* list);
    void EndDocument(V_FileStream* file);
    void EndLibrary(V_FileStream* file);
    // Reading: the bound list's texture with that id, or a new placeholder with it
    // (awaitingEntry 1); null for -2 (or any id below 1) or when no list is bound.
    [[nodiscard]] V_Texture* TextureForId(int32_t id);
    // Writing: -2 for null; an unnumbered texture takes the next id. -2 also when no list
    // is bound (nothing could resolve the id). A texture the bound list does not hold (a
    // texture set's) is numbered too and gets its table entry after the list's; the end
    // of the pass unnumbers it again.
    [[nodiscard]] int32_t IdForTexture(V_Texture* texture);
    [[nodiscard]] V_Texture* FindInBoundList(std::string_view text) const;
    [[nodiscard]] static bool NamesMatch(const char* a, const char* b);
    // Moves every user of `duplicate` to `kept` when the names match (1), else 0.
    int32_t MergeInto(V_Texture* kept, V_Texture* duplicate);
    // Looks among the loose textures for an image file of `file`'s path; when found the
    // file is opened (its result), otherwise -1.
    [[nodiscard]] int32_t LocateImageFile(V_FileStream& file);
    void RemoveCatalogueTextures();

    // ---- The texture table (texture_table.cpp) -----------------------------------------------
    // The body of one 'TXTB' for the bound list. Writing: 0 or the first stream error.
    // Reading: 0, the error that ended the reading, or kLoadCancelled.
    [[nodiscard]] int32_t SerializeTable(V_Stream& stream);
    // Writing: one 'TXTB' chunk. Reading: every 'TXTB' at this level and inside nested
    // FORMs of type 'VMDL' (up to 8 deep); everything else is skipped.
    [[nodiscard]] int32_t SerializeForm(V_Stream& stream);

    [[nodiscard]] V_TextureList* BoundList() const { return boundList; }
    [[nodiscard]] int32_t NextFileId() const { return nextFileId; }
    [[nodiscard]] int32_t LockDepth() const { return lockDepth; }

    // Fields in the design's order.
    V_TypedArray<V_TextureImage*>* images = nullptr;
    int32_t lockDepth = 0;
    V_TextureList* boundList = nullptr;
    int32_t nextFileId = 1;
    // Textures of other lists that this pass numbered, in numbering order.
    std::vector<V_Texture*> outsiders;
    // Counts the passes (BeginDocument); a texture notes the pass that gave it users.
    uint32_t passSerial = 0;
    // Users the last pass's end refitted: those of textures whose values changed since
    // their users were fitted, and those the pass added to the others.
    int32_t lastPassRefits = 0;

protected:
    ~V_TextureLibrary() override = default;

private:
    void EndPass();
    void ForgetOutsiders();
    [[nodiscard]] int32_t ReadEntry(V_Stream& stream, int32_t& result);
    [[nodiscard]] int32_t ReadForms(V_Stream& stream, int32_t depth);
};

// The one texture library, made by the application's start-up and destroyed at its end;
// null outside that time.
extern V_TextureLibrary* gTextureLibrary;
// Library mode: set by BeginLibrary, cleared at the end of every pass. While set, the
// table reader drops entries whose image file cannot be found and keeps library images
// lazy (read from the file on demand).
extern int32_t gTextureLibraryMode;

// Makes and initialises gTextureLibrary (start-up); DestroyTextureLibrary ends it.
[[nodiscard]] int32_t CreateTextureLibrary();
void DestroyTextureLibrary();
