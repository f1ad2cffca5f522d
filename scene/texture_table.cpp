// The texture table 'TXTB' that ends every document (layout in texture.h).
//
// Writing stores one entry per texture the pass numbered, so exactly the textures that
// the objects, surfaces and features written before it refer to, less placeholders that
// no entry filled (their users' ids make placeholders again on reading).
//
// Reading meets each texture first as a placeholder (TextureForId, made when an object,
// surface or feature chunk named its id) and fills it from its entry. The bytes come from
// files: every count and length is bounded by the chunk that holds it, an entry without an
// id fills nothing and is skipped, and an entry that cannot be kept takes its texture off
// every user before the texture is deleted, so no user is left pointing at it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/progress.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"

namespace {

struct PixmapDisposer {
    void operator()(V_Pixmap* picture) const { picture->Dispose(); }
};

// One settings field: bytes are read back signed, words signed, fixed values as typed
// 16.16 fields.
int32_t TransferByte(V_Stream& stream, int32_t& field)
{
    uint8_t b = static_cast<uint8_t>(field);
    const int32_t r = stream.ReadWriteValue(&b, kValueByte);
    if (r == 0 && stream.Mode() == kStreamReading)
        field = static_cast<int8_t>(b);
    return r;
}

int32_t TransferWord(V_Stream& stream, int32_t& field)
{
    uint16_t w = static_cast<uint16_t>(field);
    const int32_t r = stream.ReadWriteValue(&w, kValueBig16);
    if (r == 0 && stream.Mode() == kStreamReading)
        field = static_cast<int16_t>(w);
    return r;
}

int32_t TransferFixed(V_Stream& stream, Fixed& field) { return SerializeTypedField(stream, &field, kFieldLong); }

// The 43-byte 'TXST' body, both ways. A body that ends early leaves the rest as it was.
int32_t TransferSettings(V_Stream& stream, V_Texture& t)
{
    int32_t r = 0;
    const auto step = [&r](int32_t result) {
        if (r == 0)
            r = result;
        return r == 0;
    };
    step(TransferByte(stream, t.drawOverColor)) && step(TransferByte(stream, t.shaded)) &&
        step(TransferByte(stream, t.drawParam)) && step(TransferFixed(stream, t.extraValues[0])) &&
        step(TransferFixed(stream, t.extraValues[1])) && step(TransferFixed(stream, t.extraValues[2])) &&
        step(TransferByte(stream, t.flipSwitch)) && step(TransferByte(stream, t.flipY)) &&
        step(TransferByte(stream, t.spanSwitchA)) && step(TransferByte(stream, t.spanSwitchB)) &&
        step(TransferFixed(stream, t.repeatX)) && step(TransferFixed(stream, t.repeatY)) &&
        step(TransferFixed(stream, t.pixelsPerUnitX)) && step(TransferFixed(stream, t.pixelsPerUnitY)) &&
        step(TransferWord(stream, t.sizeUnitX)) && step(TransferWord(stream, t.sizeUnitY)) &&
        step(TransferByte(stream, t.realSizeX)) && step(TransferByte(stream, t.realSizeY)) &&
        step(TransferWord(stream, t.extraWord));
    return r;
}

// Keeps the first real error: a chunk write that failed.
void Keep(int32_t& first, int32_t result)
{
    if (first == 0 && result < 0)
        first = result;
}

// `storedName` is the name the entry stores, which may differ from the texture's own (see
// EntryName).
int32_t WriteEntry(V_Stream& stream, V_Texture& t, char (&storedName)[kTextureNameCapacity])
{
    int32_t first = 0;
    Keep(first, stream.BeginChunk(kChunkTextureEntry));
    if (first != 0)
        return first;
    if ((first = stream.BeginChunk(kChunkTextureId)) == 0) {
        int32_t id = t.fileId;
        Keep(first, stream.ReadWriteValue(&id, kValueBig32));
        Keep(first, stream.EndChunk());
    }
    if (first == 0 && (first = stream.BeginChunk(kChunkTextureName)) == 0) {
        Keep(first, stream.ReadWrite(storedName, kTextureNameCapacity));
        Keep(first, stream.EndChunk());
    }
    // A texture without a holder, or whose image has no pixels to give, stores no image
    // chunk; that is not a failure of the table.
    if (first == 0 && t.image != nullptr)
        Keep(first, t.WriteImageChunk(stream));
    if (first == 0 && (first = stream.BeginChunk(kChunkTextureSettings)) == 0) {
        Keep(first, TransferSettings(stream, t));
        Keep(first, stream.EndChunk());
    }
    Keep(first, stream.EndChunk());
    return first;
}

// The name `t` is stored under: its own, with "+" appended (as MakeUniqueName does) while
// an entry written before took it. A reader merges an entry into a texture of the same
// name it settled already, so two textures of one name (the garden's own and a texture
// set's) would come back as one picture.
void EntryName(const V_Texture& t, std::vector<std::string>& written, char (&out)[kTextureNameCapacity])
{
    // The field is stored as it is (bytes after the name included) unless it must change;
    // a reader takes at most its first 63 characters as the name.
    std::memcpy(out, t.name, sizeof out);
    const auto stored = [&out] { return std::string(out, strnlen(out, kTextureNameCapacity - 1)); };
    const auto taken = [&] { return std::find(written.begin(), written.end(), stored()) != written.end(); };
    if (taken())
        out[kTextureNameCapacity - 1] = '\0';
    while (taken()) {
        const size_t length = strnlen(out, kTextureNameCapacity - 1);
        if (length < static_cast<size_t>(kTextureNameCapacity - 1)) {
            out[length] = '+';
            out[length + 1] = '\0';
        } else {
            size_t at = length;
            while (at > 0 && out[at - 1] == '+')
                --at;
            if (at == 0)
                break;
            out[at - 1] = '+';
        }
    }
    written.push_back(stored());
}

// Progress after every sub-chunk and entry; true when the user cancelled.
bool Cancelled(V_Stream& stream)
{
    if (gBuildingIcons != 0)
        return false;
    SetProgressPosition(stream.Position());
    return StepProgress(0) != 0;
}

}  // namespace

int32_t V_TextureLibrary::SerializeTable(V_Stream& stream)
{
    if (boundList == nullptr)
        return 0;
    if (stream.Mode() == kStreamWriting) {
        int32_t first = 0;
        std::vector<std::string> written;
        const auto write = [&](V_Texture* t) {
            // A placeholder no entry filled has nothing to store; were it written, its
            // default name would merge it into the next such placeholder on reading.
            if (t == nullptr || t->fileId == kTextureUnnumbered || t->awaitingEntry != 0)
                return;
            char storedName[kTextureNameCapacity];
            EntryName(*t, written, storedName);
            Keep(first, WriteEntry(stream, *t, storedName));
        };
        for (int32_t i = 0; i < boundList->Count(); ++i)
            write(boundList->Item(i));
        // Textures of a texture set that the garden shows: without their entries the ids
        // written for them would come back as empty placeholders.
        for (V_Texture* t : outsiders)
            write(t);
        return first;
    }

    int32_t result = 0;
    while (const uint32_t tag = stream.ReadChunkHeader()) {
        int32_t stop = 0;
        if (tag == kChunkTextureEntry)
            stop = ReadEntry(stream, result);
        (void)stream.EndChunk();
        if (stop != 0)
            break;
        if (Cancelled(stream)) {
            result = kLoadCancelled;
            break;
        }
    }
    return result;
}

// Reads one 'TXTE' (the entry's chunk is open). Returns non-zero when the table must stop
// (an error, stored in `result`, or a cancel).
int32_t V_TextureLibrary::ReadEntry(V_Stream& stream, int32_t& result)
{
    V_Texture* texture = nullptr;
    V_Texture* duplicate = nullptr;
    bool fileLocated = false;
    bool fileResolved = false;
    bool forCatalogue = false;
    bool discard = false;
    bool cancelled = false;
    bool madeImage = false;  // the texture's image holder was made for this entry
    // The entry's own pixels were read into `preview` and wait for an image holder, which
    // is made only if the entry is kept: every paste of a clip carries its pictures, and
    // an entry merged into the garden's texture of the same name would make an image (a
    // copy of the pixels and their average colour) only to destroy it.
    bool pixelsWaiting = false;
    // The entry's picture, kept for the thumbnail until the entry is settled: the shared
    // icon strip never gives a cell back, so a texture the entry does not keep (a paste's
    // copy merged into the garden's own) must not take one, or every paste would leave
    // its thumbnails there for the program's life.
    std::unique_ptr<V_Pixmap, PixmapDisposer> preview;
    int32_t error = 0;
    const bool fromFile = stream.GetKind() == kStreamKindFile;

    while (const uint32_t tag = stream.ReadChunkHeader()) {
        const int32_t chunkStart = stream.Position() - 8;
        // Nothing can be filled before the entry names its texture.
        if (texture == nullptr && tag != kChunkTextureId) {
            (void)stream.EndChunk();
            continue;
        }
        switch (tag) {
        case kChunkTextureId: {
            int32_t id = kTextureNoId;
            if (texture == nullptr && stream.ReadWriteValue(&id, kValueBig32) == 0)
                texture = TextureForId(id);
            break;
        }
        case kChunkTextureName: {
            char bytes[kTextureNameCapacity] = {};
            const int32_t n = std::clamp(stream.ChunkBytesLeft(), 0, kTextureNameCapacity);
            if (n > 0 && stream.ReadWrite(bytes, n) != 0)
                break;
            bytes[kTextureNameCapacity - 1] = '\0';
            const std::string_view text(bytes, strnlen(bytes, kTextureNameCapacity));
            if (!fileLocated && !fileResolved) {
                // Only a texture that is already settled can take this entry's users: not
                // the entry's own, nor a placeholder of this pass still waiting for its
                // entry.
                duplicate = nullptr;
                for (int32_t i = 0; i < boundList->Count(); ++i) {
                    V_Texture* other = boundList->Item(i);
                    if (other != nullptr && other != texture && other->fileId == kTextureUnnumbered &&
                        std::string_view(other->name, strnlen(other->name, kTextureNameCapacity)) == text) {
                        duplicate = other;
                        break;
                    }
                }
                if (duplicate != nullptr)
                    discard = false;
            }
            std::memset(texture->name, 0, sizeof texture->name);
            std::memcpy(texture->name, bytes, static_cast<size_t>(n));
            texture->name[kTextureNameCapacity - 1] = '\0';
            break;
        }
        case kChunkTexturePixels: {
            if (texture->image != nullptr || pixelsWaiting)
                break;  // one image per texture; a second 'TXPD' changes nothing
            // Lazy holders read their pixels from the file again whenever shown. Only a
            // library file stays as it is: a document can be saved over itself, after
            // which the offsets would point into the new contents.
            const bool lazy = fromFile && gTextureLibraryMode != 0;
            int32_t r = lazy ? texture->ReadLibraryImage(static_cast<V_FileStream&>(stream), chunkStart) : 0;
            if (r == 0) {
                // A pixmap reads every stored depth whatever the screen's, and keeps the
                // colours as cube indices, which is what the texture ends up holding.
                V_Pixmap* picture = NewObject<V_Pixmap>();
                if (picture == nullptr) {
                    r = kImageNoMemory;
                } else {
                    r = picture->ReadWrite(stream, nullptr, 0);
                    if (r == 0) {
                        preview.reset(picture);
                        forCatalogue = true;
                        pixelsWaiting = !lazy;
                    } else {
                        picture->Dispose();
                    }
                }
            }
            if (r != 0) {
                discard = true;
                error = r;
            }
            break;
        }
        case kChunkTextureReference: {
            V_FileStream* file = NewObject<V_FileStream>();
            if (file == nullptr)
                break;
            (void)file->Init(9, 0, 0, "", "");
            file->SetReferenceBase(fromFile ? static_cast<V_FileStream*>(&stream) : nullptr);
            const int32_t resolved = file->Serialize(stream);
            file->SetReferenceBase(nullptr);
            if (resolved == 0) {
                fileResolved = true;
            } else if (gTextureLibraryMode != 0) {
                discard = true;
            } else if (LocateImageFile(*file) == 0) {
                (void)file->CloseFile();
                duplicate = nullptr;
                fileLocated = true;
                forCatalogue = true;
            } else {
                discard = true;
            }
            if (!discard && texture->image == nullptr && !pixelsWaiting)
                (void)texture->OpenImageFile(*file);
            file->Destroy();
            break;
        }
        case kChunkTextureVoid:
            discard = true;
            break;
        case kChunkTextureSettings:
            (void)TransferSettings(stream, *texture);
            break;
        default:
            break;
        }
        (void)stream.EndChunk();
        if (error != 0)
            break;
        if (Cancelled(stream)) {
            cancelled = true;
            break;
        }
    }

    if (texture == nullptr) {
        if (error != 0 || cancelled)
            result = error != 0 ? error : kLoadCancelled;
        return error != 0 || cancelled ? 1 : 0;
    }
    // A texture the entry does not keep goes with the image made for it: the library keeps
    // its holders for the program's life, and every paste of a clip carries its pictures.
    const auto drop = [&] {
        texture->DetachAllUsers();
        if (madeImage && texture->image != nullptr && texture->image->useCount == 0) {
            V_TextureImage* own = texture->image;
            texture->image = nullptr;
            own->Destroy();
        }
        texture->Delete();
    };
    if (error != 0 || discard || cancelled) {
        drop();
        if (error != 0) {
            result = error;
            return 1;
        }
        if (cancelled) {
            result = kLoadCancelled;
            return 1;
        }
        return 0;
    }
    if (duplicate != nullptr) {
        (void)MergeInto(duplicate, texture);
        // Users that could not move (none are expected) must not keep a dead texture.
        drop();
        return 0;
    }
    if (pixelsWaiting) {
        int32_t r = texture->MakeEmbeddedImage();
        madeImage = r == 0;
        if (r == 0)
            r = texture->SetImageFromOffscreen(preview.get());
        if (r != 0) {
            drop();
            result = r;
            return 1;
        }
    }
    if (preview != nullptr)
        (void)texture->SetPreviewFromOffscreen(preview.get());
    // A texture kept without an image (its entry had no pixels) cannot give its users an
    // image use; that is what the entry said, not a failure of the table.
    texture->awaitingEntry = 0;
    const int32_t reacquired = texture->ReacquireUsers();
    if (texture->image != nullptr)
        result = reacquired;
    // Only a texture that joined the catalogue's list is the program's to delete at a
    // garden's close; a document's own list deletes its textures itself.
    if (forCatalogue && gLoadingCatalogues == 0 && gDocumentTextures != nullptr && gAllTextures != nullptr &&
        boundList == gAllTextures)
        (void)gDocumentTextures->AppendItem(texture);
    return 0;
}

namespace {

// Library files keep their table one FORM deep; forms nested deeper than this are not a
// library's and are skipped, so hostile nesting cannot exhaust the stack.
constexpr int32_t kMaxFormNesting = 8;

}  // namespace

int32_t V_TextureLibrary::SerializeForm(V_Stream& stream)
{
    if (stream.Mode() == kStreamWriting) {
        if (const int32_t r = stream.BeginChunk(kChunkTextureTable); r != 0)
            return r;
        const int32_t r = SerializeTable(stream);
        const int32_t closed = stream.EndChunk();
        return r != 0 ? r : closed;
    }
    return ReadForms(stream, 0);
}

int32_t V_TextureLibrary::ReadForms(V_Stream& stream, int32_t depth)
{
    int32_t result = 0;
    while (const uint32_t tag = stream.ReadChunkHeader()) {
        if (tag == kChunkTextureTable) {
            result = SerializeTable(stream);
        } else if (tag == kChunkForm && depth < kMaxFormNesting) {
            uint32_t formType = 0;
            if (stream.ReadWriteValue(&formType, kValueBig32) == 0 && formType == kFormDesign)
                result = ReadForms(stream, depth + 1);
        }
        (void)stream.EndChunk();
        if (result == kLoadCancelled || result < 0)
            break;
    }
    return result;
}
