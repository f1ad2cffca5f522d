// Texture images: the holder every picture-showing texture owns through the texture
// library (V_TextureImage), and the image classes that know where the pixels come from:
// kept in the document (V_EmbeddedImage), stored at an offset inside a texture library
// file (V_LibraryImage), or a BMP file (V_BmpImage).
//
// Loaded pixels are always a V_Pixmap of colour-cube indices whose sides are powers of
// two from 2 to 1024, so the textured rasteriser can address them with masks and shifts.
// The picture's own size stays in the source rectangle.
//
// Chunks (frozen, on disk), written inside a texture table entry:
//   'TXPD'  the pixel port's stored image record (V_Offscreen::ReadWrite, flag 0): a
//           pixmap writes the 256 cube colours as 'CMAP' and its rows of indices as 'DATA'
//   'TXRF'  a file image's 'FPTH' reference, relative to the document when the stream is
//           a file
//
// Results: 0, -1 (no file, offset or port; not this kind of image), kImageNoMemory (no
// pixmap, no temporary offscreen, no image from the reader, or the low-memory state), or
// a stream or file error passed up unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "framework/colour.h"
#include "framework/fourcc.h"
#include "framework/v_array.h"
#include "framework/v_file_stream.h"
#include "framework/v_object.h"
#include "plat/geometry.h"

class V_Offscreen;
class V_Pixmap;
class V_Port;
class V_Stream;
class V_TextureImage;

// Holder types. Frozen: the texture code and the galleries pass them around.
inline constexpr int32_t kImagePlain = 0;     // no pixels (pictures, movies)
inline constexpr int32_t kImageEmbedded = 1;  // pixels kept in the document
inline constexpr int32_t kImageLibrary = 4;   // 'TXPD' at an offset inside a library file
inline constexpr int32_t kImageBmp = 5;       // a BMP or DIB file

inline constexpr int32_t kImageNoMemory = -108;
// SerializePixels: the image had no pixels to write and wrote nothing (not an error).
inline constexpr int32_t kImageNothingWritten = 1;

inline constexpr uint32_t kChunkTexturePixels = FourCC("TXPD");
inline constexpr uint32_t kChunkTextureReference = FourCC("TXRF");

inline constexpr int32_t kIconSide = 32;
inline constexpr int32_t kImageTypeNameCapacity = 32;
inline constexpr int32_t kImageSizeLabelCapacity = 64;

// The smallest power of two from 2 up that is not below n, 1024 when that would be 1024
// or more: 1 and 2 give 2, 3 gives 4, 100 gives 128, 1000 and 3000 give 1024.
[[nodiscard]] int32_t PowerOfTwoSide(int32_t n);
// The rectangle at the source's top-left corner with power-of-two sides.
[[nodiscard]] plat::Rect PowerOfTwoRect(const plat::Rect& source);
// Where a w x h picture's thumbnail lies in the 32 x 32 icon, keeping its aspect ratio
// and centred across the shorter side (coordinates truncated toward zero).
[[nodiscard]] plat::Rect ThumbnailRect(int32_t w, int32_t h);

class V_Image : public V_Object {
public:
    // ---- Virtual operations, in slot order -----------------------------------------------
    // No pixel port, empty source rectangle.
    virtual void Init();
    // UnloadPixels, then free.
    void Destroy() override;
    // Makes the pixels available; the base has none to load (0).
    [[nodiscard]] virtual int32_t LoadPixels();
    // Frees pixels that can be loaded again; the base keeps them.
    virtual void UnloadPixels();
    [[nodiscard]] virtual int32_t ReleasePixels();
    // Draws the thumbnail of the image's own pixels into `destination` and stores where
    // (see ThumbnailRect) in `out`. Pixels loaded for the drawing are unloaded again;
    // pixels that were loaded already stay. 0 or the load's error (-1 without pixels).
    [[nodiscard]] virtual int32_t DrawIcon(V_Port* destination, plat::Rect& out);
    // The same from a given source port, the size label set on `labelOwner`.
    [[nodiscard]] virtual int32_t DrawIconFromPort(V_Image* labelOwner, V_Offscreen* source,
                                                   V_Port* destination, plat::Rect& out);
    // Takes the pixels from a port (embedded images); the base answers 0.
    [[nodiscard]] virtual int32_t SetPixelsFromPort(V_Offscreen* port);
    // Detail levels; one level needs nothing.
    virtual void BuildLevels();
    virtual int32_t LockPixels();
    virtual void UnlockPixels();
    // Unlocks the pixel port as often as its drawing level counts.
    virtual void ReleaseAllLocks();
    [[nodiscard]] virtual V_Pixmap* GetPort(int32_t index);
    virtual void GetSourceRect(plat::Rect& out, int32_t index);
    // The pixel port's bounds, or an empty rectangle.
    virtual void GetPortRect(plat::Rect& out, int32_t index);
    virtual void GetColor(RGB48& out);
    virtual void GetTypeName(char (&out)[kImageTypeNameCapacity]);
    virtual void GetSizeLabel(char (&out)[kImageSizeLabelCapacity]);
    // "blah"; file images: the full path of their file.
    virtual void GetDescription(std::string& out);
    // 'TXRF' of file images; the base writes nothing (0).
    [[nodiscard]] virtual int32_t SerializeReference(V_Stream& stream);
    // Writes 'TXPD' with the pixels, loading them for the write when they are not loaded
    // (and unloading them again). kImageNothingWritten when there are none to write.
    [[nodiscard]] virtual int32_t SerializePixels(V_Stream& stream);

    [[nodiscard]] bool HasPixels() const { return pixelPort != nullptr; }
    [[nodiscard]] bool IsFileBacked() const { return fileBacked != 0; }

    // Fields in the design's order.
    int32_t fileBacked = 0;
    V_Pixmap* pixelPort = nullptr;  // owned; null while not loaded
    char typeName[kImageTypeNameCapacity] = {};
    char sizeLabel[kImageSizeLabelCapacity] = {};
    RGB48 color{};                  // the average of the pixels, set when they arrive
    plat::Rect sourceRect{};        // the picture at its own size

protected:
    ~V_Image() override = default;
    // Makes the power-of-two pixmap from `source` (resampling copy) and keeps it with
    // the source rectangle. 0 or kImageNoMemory (nothing kept).
    [[nodiscard]] int32_t StoreResampled(V_Offscreen* source);
    void DisposePixels();
    // Draws `source` into the thumbnail place of `destination`; the label shows w x h.
    void DrawThumbnail(V_Offscreen* source, V_Port* destination, plat::Rect& out,
                       V_Image* labelOwner, int32_t labelWidth, int32_t labelHeight);
};

// An image read from a file: owns a file object naming it and a copy of its path.
class V_FileImage : public V_Image {
public:
    // Makes its file (kind 11, no types) and an empty path record.
    void Init() override;
    void Destroy() override;
    void GetDescription(std::string& out) override;
    [[nodiscard]] int32_t SerializeReference(V_Stream& stream) override;
    // Gives its file the path and lets it settle its type; 0 or the error, 0 without file.
    [[nodiscard]] virtual int32_t SetPath(const V_PathRecord& record);
    virtual void GetPath(V_PathRecord& out);
    virtual void SetPathRecord(const V_PathRecord& record);

    V_FileStream* file = nullptr;  // owned
    V_PathRecord path{};

protected:
    ~V_FileImage() override = default;
};

// An image whose 'TXPD' lies at an offset inside a texture library file. It keeps only
// the file's path (never a pointer to the file it was given, which dies with the read)
// and reads the chunk again whenever its pixels are needed.
class V_LibraryImage : public V_FileImage {
public:
    void Init() override;
    void Destroy() override;
    // Reads the 'TXPD' at the offset; -1 without a path or offset, or when the chunk
    // there is not 'TXPD'.
    [[nodiscard]] int32_t LoadPixels() override;
    void UnloadPixels() override;
    void GetPath(V_PathRecord& out) override;
    [[nodiscard]] int32_t SetPath(const V_PathRecord& record) override;

    int32_t fileOffset = 0;  // -1: none

protected:
    ~V_LibraryImage() override = default;
};

// A BMP or DIB file, decoded whenever its pixels are needed.
class V_BmpImage : public V_FileImage {
public:
    void Init() override;
    [[nodiscard]] int32_t LoadPixels() override;
    // Reads the BMP data of `stream` (positioned at its start), or of the image's own
    // file when null. 0 (also when loaded already), -1 without a file, kImageNoMemory,
    // or the file's error.
    [[nodiscard]] int32_t LoadPixelsFrom(V_Stream* stream);
    void UnloadPixels() override;

protected:
    ~V_BmpImage() override = default;
};

// Pixels kept in the document: received once and kept until the image goes.
class V_EmbeddedImage : public V_Image {
public:
    void Init() override;
    [[nodiscard]] int32_t SetPixelsFromPort(V_Offscreen* port) override;

protected:
    ~V_EmbeddedImage() override = default;
};

// The holder: the image of one type, its 32 x 32 thumbnail and its use count.
class V_TextureImage : public V_Object {
public:
    // Makes the image for the type and a white 8-bit 32 x 32 icon offscreen; a plain
    // image draws its thumbnail at once. 0, or kImageNoMemory when the image could not
    // be made (Destroy is still safe).
    [[nodiscard]] int32_t Init(int32_t newType);
    // Destroys the image and the private thumbnail and leaves the library's holder list.
    void Destroy() override;

    [[nodiscard]] int32_t SetFileOffset(int32_t offset);
    [[nodiscard]] int32_t GetFileOffset() const;
    // Points a file-backed image at `file`'s path (the file object stays the caller's).
    [[nodiscard]] int32_t SetFile(V_FileStream* file);
    // SetPath of the image, then the thumbnail drawn and handed to the icon strip.
    [[nodiscard]] int32_t SetPath(const V_PathRecord& record);
    void GetPath(V_PathRecord& out);
    // Draws the thumbnail from `source` and hands it to the icon strip.
    [[nodiscard]] int32_t MakeIcon(V_Offscreen* source);
    // Draws the thumbnail from the image's own pixels (loading them for the drawing) and
    // hands it to the icon strip; the drawing's result.
    [[nodiscard]] int32_t MakeIconFromImage();
    [[nodiscard]] int32_t Load();
    void Unload();

    int32_t LockPixels();
    void UnlockPixels();
    void ReleaseAllLocks();
    [[nodiscard]] int32_t ReleasePixels();
    [[nodiscard]] V_Pixmap* GetPort(int32_t index);
    void GetColor(RGB48& out);
    void GetPortRect(plat::Rect& out, int32_t index);
    void GetSourceRect(plat::Rect& out, int32_t index);
    [[nodiscard]] int32_t SerializePixels(V_Stream& stream);
    [[nodiscard]] int32_t SetPixelsFromPort(V_Offscreen* port);

    [[nodiscard]] bool IsFileBacked() const { return image != nullptr && image->IsFileBacked(); }

    // Fields in the design's order.
    int32_t type = 0;
    V_Image* image = nullptr;           // owned
    V_Offscreen* iconPort = nullptr;    // private (owned) until handed to the icon strip
    plat::Rect iconRect{};
    int32_t useCount = 0;               // kept by the texture records
    int32_t iconOwned = 0;              // 1 while iconPort is the private offscreen
    // The texture library's holder list this holder is in (set by V_TextureLibrary::NewImage;
    // not owned): Destroy takes the holder out of it, so the list never keeps a freed holder.
    V_TypedArray<V_TextureImage*>* holderList = nullptr;

protected:
    ~V_TextureImage() override = default;

private:
    void HandIconToStrip();
};
