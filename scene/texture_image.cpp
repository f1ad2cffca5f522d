// Texture images and their holder (see texture_image.h).
#include "scene/texture_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/app_init.h"
#include "framework/app_palette.h"
#include "framework/bmp_codec.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "framework/v_array.h"
#include "framework/v_stream.h"
#include "scene/scene_services.h"

namespace {

// Turns pictures from library files, BMP files and ports into 8-bit pixmaps with power-of-two
// sides, and draws small thumbnails of them. V_TextureImage is the holder: Init picks one V_Image
// kind from the type number, and later calls are forwarded to it. Library and BMP images need a
// path (library ones an offset too) before Load; they decode into a temporary picture that
// StoreResampled scales into pixelPort. Embedded images get their pixels through SetPixelsFromPort
// instead. A non-null pixelPort means "loaded" throughout, and the thumbnail moves from a private
// port to the shared strip once the strip takes it.
constexpr RGB48 kWhite{0xFFFF, 0xFFFF, 0xFFFF};

void CopyName(char* out, int32_t capacity, const char* text)
{
    // Text longer than the field is cut to capacity - 1 characters and still ends in a zero.
    std::snprintf(out, static_cast<size_t>(capacity), "%s", text);
}

// The average colour of a pixmap's cube indices.
RGB48 AverageColor(V_Pixmap& pixmap)
{
    plat::Rect bounds;
    pixmap.GetBounds(bounds);
    uint8_t** rows = pixmap.GetRowTable();
    // An empty pixmap answers black here, which also keeps the pixel count n below from being a
    // zero divisor.
    if (rows == nullptr || bounds.IsEmpty())
        return RGB48{};
    // How often each index occurs, then each colour once times its count: the same sums
    // as adding every pixel's colour.
    uint64_t counts[256] = {};
    for (int32_t y = 0; y < bounds.Height(); ++y) {
        // Rows and columns count from 0 whatever the left and top of the bounds are.
        const uint8_t* row = rows[y];
        for (int32_t x = 0; x < bounds.Width(); ++x)
            ++counts[row[x]];
    }
    const RGB48* colors = CubeColorsOfBytes();
    // The sums need 64 bits: 1024 x 1024 pixels of 65535 add up to about 6.9e10. The divisions
    // below drop the fraction, so one pixel of 65535 and one of 0 average to 32767.
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = 0; i < 256; ++i) {
        sum[0] += counts[i] * colors[i].red;
        sum[1] += counts[i] * colors[i].green;
        sum[2] += counts[i] * colors[i].blue;
    }
    const uint64_t n = static_cast<uint64_t>(bounds.Width()) * static_cast<uint64_t>(bounds.Height());
    return RGB48{static_cast<uint16_t>(sum[0] / n), static_cast<uint16_t>(sum[1] / n),
                 static_cast<uint16_t>(sum[2] / n)};
}

}  // namespace

// ---- Sizes --------------------------------------------------------------------------------

int32_t PowerOfTwoSide(int32_t n)
{
    // Rounds up within 2 to 1024: 300 gives 512, 256 stays 256, 0 or 1 gives 2, and 5000 gives
    // 1024, so a large picture is shrunk rather than enlarged.
    int32_t side = 2;
    while (side < n && side < 1024)
        side *= 2;
    return side;
}

plat::Rect PowerOfTwoRect(const plat::Rect& source)
{
    // The corner stays and only the far edges move: {10, 20, 310, 120} is 300 x 100 and becomes
    // {10, 20, 522, 148}, which is 512 x 128. Two rectangles therefore compare equal exactly when
    // both sides are already allowed sizes.
    return {source.left, source.top, source.left + PowerOfTwoSide(source.Width()),
            source.top + PowerOfTwoSide(source.Height())};
}

plat::Rect ThumbnailRect(int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return {0, 0, kIconSide, kIconSide};
    // The longer side fills the icon and the shorter one is centred. With a 32-pixel icon, 100 x
    // 200 gives s = 0.16 and m = 8, so {8, 0, 24, 32}. The margin stays below half the side, so
    // even a 1 x 1000 picture keeps one column, {15, 0, 16, 32}.
    if (h >= w) {
        const double s = static_cast<double>(kIconSide) / h;
        const double m = (kIconSide - w * s) / 2.0;
        return {static_cast<int32_t>(m), 0, static_cast<int32_t>(kIconSide - m), kIconSide};
    }
    const double s = static_cast<double>(kIconSide) / w;
    const double m = (kIconSide - h * s) / 2.0;
    return {0, static_cast<int32_t>(m), kIconSide, static_cast<int32_t>(kIconSide - m)};
}

// ---- V_Image ------------------------------------------------------------------------------

void V_Image::Init()
{
    pixelPort = nullptr;
    sourceRect = {};
}

void V_Image::Destroy()
{
    // The virtual unload runs first so that a kind can do its own release; DisposePixels then
    // finds null if the pixels went with it.
    UnloadPixels();
    DisposePixels();  // pixels an image keeps (embedded) go with it
    V_Object::Destroy();
}

// Base answers for kinds that have nothing to load. Success from LoadPixels therefore does not
// promise pixels, and callers such as DrawIcon and SerializePixels test pixelPort again
// afterwards. The empty UnloadPixels leaves in place pixels that could not be loaded a second
// time.
int32_t V_Image::LoadPixels() { return 0; }
void V_Image::UnloadPixels() {}
int32_t V_Image::ReleasePixels() { return 0; }
int32_t V_Image::SetPixelsFromPort(V_Offscreen*) { return 0; }
void V_Image::BuildLevels() {}

void V_Image::DisposePixels()
{
    // Clearing the pointer marks the image as unloaded and makes a second call harmless.
    if (pixelPort != nullptr) {
        pixelPort->Dispose();
        pixelPort = nullptr;
    }
}

// An image without pixels counts as locked successfully, so a caller may lock a mixed set of
// loaded and unloaded images.
int32_t V_Image::LockPixels() { return pixelPort != nullptr ? pixelPort->Lock() : 0; }
void V_Image::UnlockPixels()
{
    if (pixelPort != nullptr)
        pixelPort->Unlock();
}
void V_Image::ReleaseAllLocks()
{
    if (pixelPort == nullptr)
        return;
    // Undoes however many nested locks are open; the level is read once, before the unlocks start.
    for (int32_t n = pixelPort->DrawingLevel(); n > 0; --n)
        pixelPort->Unlock();
}

V_Pixmap* V_Image::GetPort(int32_t) { return pixelPort; }
void V_Image::GetSourceRect(plat::Rect& out, int32_t) { out = sourceRect; }
void V_Image::GetPortRect(plat::Rect& out, int32_t)
{
    out = {};
    if (pixelPort != nullptr)
        pixelPort->GetBounds(out);
}
void V_Image::GetColor(RGB48& out) { out = color; }
void V_Image::GetTypeName(char (&out)[kImageTypeNameCapacity]) { std::memcpy(out, typeName, sizeof out); }
void V_Image::GetSizeLabel(char (&out)[kImageSizeLabelCapacity]) { std::memcpy(out, sizeLabel, sizeof out); }
void V_Image::GetDescription(std::string& out) { out = "blah"; }
int32_t V_Image::SerializeReference(V_Stream&) { return 0; }

int32_t V_Image::StoreResampled(V_Offscreen* source)
{
    // Scales a copy of `source`, which stays the caller's to dispose. A 300 x 200 picture is
    // stretched to 512 x 256 pixels, while sourceRect goes on telling the 300 x 200 it came from.
    plat::Rect from;
    source->GetBounds(from);
    const plat::Rect to = PowerOfTwoRect(from);
    if (GetMemoryState() != 0)
        return kImageNoMemory;
    V_Pixmap* pixmap = NewObject<V_Pixmap>();
    if (pixmap == nullptr)
        return kImageNoMemory;
    if (pixmap->Create(to, 8) != 0) {
        pixmap->Dispose();
        return kImageNoMemory;
    }
    plat::Rect pixBounds;
    pixmap->GetBounds(pixBounds);
    (void)source->BeginDraw();
    (void)pixmap->BeginDraw();
    source->CopyTo(pixmap, from, pixBounds);
    pixmap->EndDraw();
    source->EndDraw();
    // The old pixels go only now that the new pixmap is complete, so the failures above leave the
    // image as it was.
    DisposePixels();
    pixelPort = pixmap;
    sourceRect = from;
    color = AverageColor(*pixmap);
    return 0;
}

void V_Image::DrawThumbnail(V_Offscreen* source, V_Port* destination, plat::Rect& out,
                            V_Image* labelOwner, int32_t labelWidth, int32_t labelHeight)
{
    plat::Rect from;
    source->GetBounds(from);
    // `out` tells the caller which part of the destination was drawn; the copy does not touch the
    // margins beside it.
    out = ThumbnailRect(from.Width(), from.Height());
    if (labelOwner != nullptr)
        std::snprintf(labelOwner->sizeLabel, sizeof labelOwner->sizeLabel, "%dh x %dv", labelWidth,
                      labelHeight);
    (void)source->BeginDraw();
    (void)destination->BeginDraw();
    source->CopyToWithRop(destination, from, out, plat::SRCCOPY);
    destination->EndDraw();
    source->EndDraw();
}

int32_t V_Image::DrawIcon(V_Port* destination, plat::Rect& out)
{
    if (destination == nullptr)
        return -1;
    // Pixels that were loaded before stay: a texture in use must not lose them because
    // its thumbnail was drawn.
    const bool wasLoaded = pixelPort != nullptr;
    if (const int32_t r = LoadPixels(); r != 0)
        return r;
    // Catches the kinds whose LoadPixels answers 0 without making pixels.
    if (pixelPort == nullptr)
        return -1;
    plat::Rect bounds;
    pixelPort->GetBounds(bounds);
    // BMP images label the picture's own size, the others their pixels'.
    const bool ownSize = std::strcmp(typeName, "BMP") == 0;
    // A 300 x 200 BMP is labelled "300h x 200v" although its stored pixels are 512 x 256; a
    // library image of that size would be labelled "512h x 256v".
    DrawThumbnail(pixelPort, destination, out, this, ownSize ? sourceRect.Width() : bounds.Width(),
                  ownSize ? sourceRect.Height() : bounds.Height());
    if (!wasLoaded)
        UnloadPixels();
    return 0;
}

int32_t V_Image::DrawIconFromPort(V_Image* labelOwner, V_Offscreen* source, V_Port* destination,
                                  plat::Rect& out)
{
    // Needs no loaded pixels, because the picture comes from `source`; only the size label of
    // `labelOwner` changes, and a null owner skips that.
    if (source == nullptr || destination == nullptr)
        return -1;
    plat::Rect bounds;
    source->GetBounds(bounds);
    DrawThumbnail(source, destination, out, labelOwner, bounds.Width(), bounds.Height());
    return 0;
}

int32_t V_Image::SerializePixels(V_Stream& stream)
{
    // Pixels loaded just for writing are dropped again at the end, while those already in use
    // stay. A failed load is answered before the chunk begins, so no empty 'TXPD' is left in the
    // stream.
    const bool wasLoaded = pixelPort != nullptr;
    if (!wasLoaded && LoadPixels() != 0)
        return kImageNothingWritten;
    if (pixelPort == nullptr)
        return kImageNothingWritten;
    int32_t r = stream.BeginChunk(kChunkTexturePixels);
    if (r == 0) {
        r = pixelPort->ReadWrite(stream, nullptr, 0);
        // The chunk is closed even after a failed write, and the earlier error wins over the
        // closing one.
        const int32_t closed = stream.EndChunk();
        if (r == 0)
            r = closed;
    }
    if (!wasLoaded)
        UnloadPixels();
    return r;
}

// ---- V_FileImage --------------------------------------------------------------------------

void V_FileImage::Init()
{
    fileBacked = 1;
    // `file` can stay null when memory is short; the other methods of this class test for that.
    file = NewObject<V_FileStream>();
    if (file != nullptr)
        (void)file->Init(11, 0, 0, "", "");
    path.Reset();
}

void V_FileImage::Destroy()
{
    if (file != nullptr) {
        file->Destroy();
        file = nullptr;
    }
    V_Image::Destroy();
}

void V_FileImage::GetDescription(std::string& out)
{
    out.clear();
    if (file != nullptr)
        (void)file->GetFullPath(out);
}

int32_t V_FileImage::SerializeReference(V_Stream& stream)
{
    if (file == nullptr)
        return 0;
    // The cast is valid only for a file stream, so other kinds give no reference base.
    file->SetReferenceBase(stream.GetKind() == kStreamKindFile ? static_cast<V_FileStream*>(&stream)
                                                               : nullptr);
    int32_t r = stream.BeginChunk(kChunkTextureReference);
    if (r == 0) {
        r = file->Serialize(stream);
        file->SetReferenceBase(nullptr);
        const int32_t closed = stream.EndChunk();
        if (r == 0)
            r = closed;
    }
    // Covers the path where BeginChunk failed: `file` must not keep pointing at a stream that may
    // be gone after this call.
    file->SetReferenceBase(nullptr);
    return r;
}

int32_t V_FileImage::SetPath(const V_PathRecord& record)
{
    if (file == nullptr)
        return 0;
    // Sets the file object, not the `path` record; SetPathRecord fills that one separately.
    if (const int32_t r = file->SetPathRecord(record); r != 0)
        return r;
    (void)file->SetDialog(11, "");
    return file->ChooseFile();
}

void V_FileImage::GetPath(V_PathRecord& out)
{
    out.Reset();
    if (file != nullptr)
        (void)file->GetPathRecord(out);
}

void V_FileImage::SetPathRecord(const V_PathRecord& record) { path.CopyFrom(record); }

// ---- V_LibraryImage -----------------------------------------------------------------------

void V_LibraryImage::Init()
{
    // No file object of its own: the library file is named by the path record.
    fileBacked = 1;
    CopyName(typeName, kImageTypeNameCapacity, "Embed");
    path.Reset();
    // Marks the offset as not set yet; LoadPixels refuses negative offsets.
    fileOffset = -1;
    V_Image::Init();
}

void V_LibraryImage::Destroy()
{
    // With `file` null, V_FileImage::Destroy skips its own file step and goes straight on to the
    // pixels.
    file = nullptr;
    V_FileImage::Destroy();
}

int32_t V_LibraryImage::SetPath(const V_PathRecord& record)
{
    // Only remembers the path without looking for the file, so a missing library file shows up in
    // LoadPixels.
    SetPathRecord(record);
    return 0;
}

void V_LibraryImage::GetPath(V_PathRecord& out) { out.CopyFrom(path); }

void V_LibraryImage::UnloadPixels() { DisposePixels(); }

int32_t V_LibraryImage::LoadPixels()
{
    // Both the path and the offset must have been set before the first load.
    if (path.text[0] == '\0' || fileOffset < 0)
        return -1;
    if (pixelPort != nullptr)
        return 0;
    // Each load opens the library through a stream of its own and closes it again, so the image
    // holds no open file between loads.
    V_FileStream* library = NewObject<V_FileStream>();
    if (library == nullptr)
        return kImageNoMemory;
    (void)library->Init(5, FourCC("????"), FourCC("????"), "", "");
    int32_t r = library->SetPathRecord(path);
    if (r == 0)
        r = library->ChooseFile();
    if (r == 0)
        r = library->Open();
    if (r == 0) {
        // A pixmap reads every stored depth whatever the screen's (it keeps cube indices).
        V_Pixmap* picture = NewObject<V_Pixmap>();
        if (picture == nullptr) {
            r = kImageNoMemory;
        } else {
            (void)library->SetMode(kStreamReading);
            (void)library->SetPosition(fileOffset);
            // The offset names a 'TXPD' header; anything else there gives no pixels.
            if (library->ReadChunkHeader() == kChunkTexturePixels) {
                r = picture->ReadWrite(*library, nullptr, 0);
                (void)library->EndChunk();
                if (r == 0)
                    r = StoreResampled(picture);
            } else {
                r = -1;
            }
            // StoreResampled made its own copy, so the picture as read is disposed whether or not
            // that worked.
            picture->Dispose();
        }
        (void)library->CloseFile();
    }
    library->Destroy();
    return r;
}

// ---- V_BmpImage ---------------------------------------------------------------------------

void V_BmpImage::Init()
{
    V_FileImage::Init();
    CopyName(typeName, kImageTypeNameCapacity, "BMP");
}

int32_t V_BmpImage::LoadPixels() { return LoadPixelsFrom(nullptr); }

int32_t V_BmpImage::LoadPixelsFrom(V_Stream* stream)
{
    if (file == nullptr)
        return -1;
    if (pixelPort != nullptr)
        return 0;
    // Without a stream the image opens and closes its own file; a stream handed in is read where
    // it stands and left open for its caller.
    const bool opened = stream == nullptr;
    if (opened) {
        (void)file->SetMode(kStreamReading);
        if (const int32_t r = file->Open(); r != 0)
            return r;
        stream = file;
    }
    // Stands until a picture is stored, so a BMP that cannot be decoded gives this code too.
    int32_t r = kImageNoMemory;
    V_Offscreen* picture = nullptr;
    if (V_BmpReader* reader = NewObject<V_BmpReader>(); reader != nullptr) {
        reader->Init(stream);
        if (reader->Read() == 0)
            picture = reader->GetOffscreen();
        // The offscreen was fetched before the reader is freed, and from then on it is disposed
        // here.
        reader->Free();
    }
    if (picture != nullptr) {
        r = StoreResampled(picture);
        picture->Dispose();
    }
    if (opened) {
        const int32_t closed = file->CloseFile();
        if (r == 0)
            r = closed;
    }
    return r;
}

void V_BmpImage::UnloadPixels() { DisposePixels(); }

// ---- V_EmbeddedImage ----------------------------------------------------------------------

void V_EmbeddedImage::Init()
{
    CopyName(typeName, kImageTypeNameCapacity, "Embed");
    V_Image::Init();
}

int32_t V_EmbeddedImage::SetPixelsFromPort(V_Offscreen* port)
{
    // The first pixels stay: a later call answers 0 and changes nothing until DisposePixels has
    // run.
    if (pixelPort != nullptr)
        return 0;
    if (port == nullptr)
        return -1;
    plat::Rect from;
    port->GetBounds(from);
    const plat::Rect to = PowerOfTwoRect(from);
    if (GetMemoryState() != 0)
        return kImageNoMemory;
    // A 256 x 256 cube-index port passes this test; a 300 x 200 one fails it and goes through the
    // 512 x 256 scratch port below.
    if (port->PixelLayout() == V_PixelLayout::CubeBytes && from == to) {
        // Cube indices of the right size already (the texture table's pictures, pictures
        // made by code): kept one to one, without a trip through a screen-depth section
        // that could round their colours and that needs a display.
        V_Pixmap* pixmap = NewObject<V_Pixmap>();
        if (pixmap == nullptr)
            return kImageNoMemory;
        if (pixmap->CreateFromPort(port) != 0 || GetMemoryState() != 0) {
            pixmap->Dispose();
            return kImageNoMemory;
        }
        pixelPort = pixmap;
        sourceRect = from;
        color = AverageColor(*pixmap);
        return 0;
    }
    V_Offscreen* scratch = NewObject<V_Offscreen>();
    if (scratch == nullptr)
        return kImageNoMemory;
    // The scratch port starts at 0, 0 even when the source's corner lies elsewhere.
    const plat::Rect scratchRect{0, 0, to.Width(), to.Height()};
    int32_t r = scratch->Create(scratchRect, 8, &kWhite);
    if (r != 0) {
        scratch->Dispose();
        return kImageNoMemory;
    }
    (void)port->BeginDraw();
    (void)scratch->BeginDraw();
    port->CopyTo(scratch, from, scratchRect);
    scratch->EndDraw();
    port->EndDraw();
    V_Pixmap* pixmap = NewObject<V_Pixmap>();
    if (pixmap == nullptr) {
        r = kImageNoMemory;
    } else if ((r = pixmap->CreateFromPort(scratch)) != 0 || GetMemoryState() != 0) {
        // CreateFromPort may have succeeded while the memory state reports trouble; r must then
        // become an error, or the caller would expect pixels.
        if (r == 0)
            r = kImageNoMemory;
        pixmap->Dispose();
    } else {
        pixelPort = pixmap;
        sourceRect = from;
        color = AverageColor(*pixmap);
    }
    scratch->Dispose();
    return r;
}

// ---- V_TextureImage -----------------------------------------------------------------------

int32_t V_TextureImage::Init(int32_t newType)
{
    image = nullptr;
    type = newType;
    useCount = 0;
    iconRect = {0, 0, kIconSide, kIconSide};
    iconPort = NewObject<V_Offscreen>();
    // The thumbnail is optional: if its port cannot be made, Init carries on and the icon methods
    // answer -1.
    if (iconPort != nullptr) {
        if (iconPort->Create(iconRect, 8, &kWhite) == 0) {
            iconOwned = 1;
        } else {
            iconPort->Dispose();
            iconPort = nullptr;
        }
    }
    switch (type) {
    case kImageEmbedded: image = NewObject<V_EmbeddedImage>(); break;
    case kImageLibrary: image = NewObject<V_LibraryImage>(); break;
    case kImageBmp: image = NewObject<V_BmpImage>(); break;
    default: image = NewObject<V_Image>(); break;
    }
    if (image == nullptr)
        return kImageNoMemory;
    image->Init();
    // File-backed images have no path yet and embedded ones no pixels, so their thumbnails are
    // made later through SetPath, MakeIcon or MakeIconFromImage.
    if (!image->IsFileBacked() && type != kImageEmbedded && iconPort != nullptr) {
        plat::Rect drawn;
        (void)image->DrawIcon(iconPort, drawn);
    }
    return 0;
}

void V_TextureImage::Destroy()
{
    if (image != nullptr) {
        image->Destroy();
        image = nullptr;
    }
    // Leaves the holder list so that it keeps no pointer to a destroyed holder.
    if (holderList != nullptr) {
        if (const int32_t at = holderList->FindItem(this); at >= 0)
            (void)holderList->Remove(at);
        holderList = nullptr;
    }
    // The strip is shared with other thumbnails, so only a private port is disposed.
    if (iconPort != nullptr && iconOwned != 0)
        iconPort->Dispose();
    iconPort = nullptr;
    V_Object::Destroy();
}

int32_t V_TextureImage::SetFileOffset(int32_t offset)
{
    // The type test is what makes the cast below valid.
    if (type != kImageLibrary || image == nullptr)
        return -1;
    static_cast<V_LibraryImage*>(image)->fileOffset = offset;
    return 0;
}

int32_t V_TextureImage::GetFileOffset() const
{
    if (type != kImageLibrary || image == nullptr)
        return -1;
    return static_cast<V_LibraryImage*>(image)->fileOffset;
}

int32_t V_TextureImage::SetFile(V_FileStream* file)
{
    if (!IsFileBacked() || file == nullptr)
        return -1;
    auto* fileImage = static_cast<V_FileImage*>(image);
    V_PathRecord record;
    if (const int32_t r = file->GetPathRecord(record); r != 0)
        return r;
    if (const int32_t r = fileImage->SetPath(record); r != 0)
        return r;
    // The record is stored only after SetPath accepted the file, so a refused path does not
    // replace the old one there.
    fileImage->SetPathRecord(record);
    return 0;
}

int32_t V_TextureImage::SetPath(const V_PathRecord& record)
{
    if (!IsFileBacked())
        return -1;
    // The thumbnail is tried even when the path failed, and its own result is dropped: the caller
    // hears only about the path.
    const int32_t r = static_cast<V_FileImage*>(image)->SetPath(record);
    (void)MakeIconFromImage();
    return r;
}

void V_TextureImage::GetPath(V_PathRecord& out)
{
    out.Reset();
    if (IsFileBacked())
        static_cast<V_FileImage*>(image)->GetPath(out);
}

int32_t V_TextureImage::MakeIcon(V_Offscreen* source)
{
    if (iconPort == nullptr || source == nullptr || image == nullptr)
        return -1;
    // The image is passed as its own label owner, so its size label takes the bounds of `source`.
    const int32_t r = image->DrawIconFromPort(image, source, iconPort, iconRect);
    HandIconToStrip();
    return r;
}

int32_t V_TextureImage::MakeIconFromImage()
{
    if (iconPort == nullptr || image == nullptr)
        return -1;
    if (iconOwned == 0)
        return 0;  // the thumbnail lives in the strip already
    plat::Rect drawn;
    const int32_t r = image->DrawIcon(iconPort, drawn);
    HandIconToStrip();
    return r;
}

void V_TextureImage::HandIconToStrip()
{
    if (!TextureIconStripExists() || iconPort == nullptr || iconOwned == 0)
        return;
    V_Offscreen* strip = TextureIconStripOffscreen();
    if (strip == nullptr || strip == iconPort)
        return;
    // iconRect goes in as the whole private thumbnail and serves afterwards as the thumbnail's
    // place in the strip; a refusal sets it back to the full icon.
    iconPort->GetBounds(iconRect);
    if (TextureIconStripAdd(iconPort, iconRect, plat::SRCCOPY) != 0) {
        iconRect = {0, 0, kIconSide, kIconSide};
        return;  // the private thumbnail stays
    }
    // The private port may go only after the strip has taken its copy. Clearing iconOwned then
    // keeps Destroy from disposing the strip and MakeIconFromImage from drawing again.
    iconPort->Dispose();
    iconPort = strip;
    iconOwned = 0;
}

int32_t V_TextureImage::Load()
{
    if (image == nullptr)
        return -1;
    const int32_t r = image->LoadPixels();
    // Levels are built from loaded pixels, so a failed load skips them.
    if (r == 0)
        image->BuildLevels();
    return r;
}

void V_TextureImage::Unload()
{
    if (image != nullptr)
        image->UnloadPixels();
}

int32_t V_TextureImage::LockPixels() { return image != nullptr ? image->LockPixels() : 0; }
void V_TextureImage::UnlockPixels()
{
    if (image != nullptr)
        image->UnlockPixels();
}
void V_TextureImage::ReleaseAllLocks()
{
    if (image != nullptr)
        image->ReleaseAllLocks();
}
int32_t V_TextureImage::ReleasePixels() { return image != nullptr ? image->ReleasePixels() : 0; }
V_Pixmap* V_TextureImage::GetPort(int32_t index) { return image != nullptr ? image->GetPort(index) : nullptr; }
void V_TextureImage::GetColor(RGB48& out)
{
    // Cleared first so that the caller gets a defined value, black, when there is no image.
    out = {};
    if (image != nullptr)
        image->GetColor(out);
}
void V_TextureImage::GetPortRect(plat::Rect& out, int32_t index)
{
    out = {};
    if (image != nullptr)
        image->GetPortRect(out, index);
}
void V_TextureImage::GetSourceRect(plat::Rect& out, int32_t index)
{
    out = {};
    if (image != nullptr)
        image->GetSourceRect(out, index);
}
int32_t V_TextureImage::SerializePixels(V_Stream& stream)
{
    // Without an image, writing reports "nothing written", whereas setting pixels below is an
    // error, -1, because the picture would be lost.
    return image != nullptr ? image->SerializePixels(stream) : kImageNothingWritten;
}
int32_t V_TextureImage::SetPixelsFromPort(V_Offscreen* port)
{
    return image != nullptr ? image->SetPixelsFromPort(port) : -1;
}
