// Texture images: power-of-two pixmaps, thumbnails and their labels, library images read
// again from their offset, pixels written while unloaded, and the icon strip hand-off.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/app_palette.h"
#include "scene/texture_image.h"
#include "icon_strip_stand_in.h"
#include "texture_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::IconStripStandIn;
using scene_test::TextureFixture;

// The tests' 100 x 60 picture, shown: the port rounds each side up to a power of two and
// the source keeps the picture's own size.
void ExpectPicturePort(V_TextureImage& holder)
{
    plat::Rect port, source;
    holder.GetPortRect(port, 0);
    holder.GetSourceRect(source, 0);
    EXPECT_EQ(port.Width(), 128);
    EXPECT_EQ(port.Height(), 64);
    EXPECT_EQ(source.Width(), 100);
    EXPECT_EQ(source.Height(), 60);
}

TEST(TextureImageSizes, PowerOfTwoSides)
{
    const struct {
        int32_t n, side;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {100, 128}, {512, 512},
                 {513, 1024}, {1000, 1024}, {1024, 1024}, {3000, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(PowerOfTwoSide(c.n), c.side);
    }
    const plat::Rect r = PowerOfTwoRect(plat::Rect{5, 7, 5 + 3000, 7 + 20});
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.Width(), 1024);
    EXPECT_EQ(r.Height(), 32);
}

TEST(TextureImageSizes, ThumbnailsKeepTheirAspectInsideTheIcon)
{
    const struct {
        int32_t w, h;
        plat::Rect rect;
    } cases[] = {
        {64, 32, {0, 8, 32, 24}},
        {10, 30, {10, 0, 21, 32}},  // 10.67 and 21.33 truncated
        {32, 32, {0, 0, 32, 32}},
        {128, 64, {0, 8, 32, 24}},
        {1, 1000, {15, 0, 16, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const plat::Rect r = ThumbnailRect(c.w, c.h);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
}

TEST_F(TextureFixture, EmbeddedImageTakesPixelsOnceAtPowerOfTwoSize)
{
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageEmbedded);
    ASSERT_NE(holder, nullptr);
    char typeName[kImageTypeNameCapacity];
    holder->image->GetTypeName(typeName);
    EXPECT_STREQ(typeName, "Embed");
    EXPECT_EQ(holder->SetPixelsFromPort(nullptr), -1);

    V_Offscreen* picture = Picture(100, 60);
    ASSERT_EQ(holder->SetPixelsFromPort(picture), 0);
    ExpectPicturePort(*holder);
    V_Pixmap* first = holder->GetPort(0);
    // A second port changes nothing: document images receive their pixels once.
    V_Offscreen* other = Picture(8, 8);
    EXPECT_EQ(holder->SetPixelsFromPort(other), 0);
    EXPECT_EQ(holder->GetPort(0), first);
    // Unloading keeps them, and loading is a no-op.
    holder->Unload();
    EXPECT_EQ(holder->Load(), 0);
    EXPECT_EQ(holder->GetPort(0), first);

    ASSERT_EQ(holder->MakeIcon(picture), 0);
    char label[kImageSizeLabelCapacity];
    holder->image->GetSizeLabel(label);
    EXPECT_STREQ(label, "100h x 60v");
    EXPECT_EQ(holder->iconRect.top, 6);  // 100 x 60 in 32 x 32: 32 x 19 centred
    EXPECT_EQ(holder->iconRect.bottom, 25);
    picture->Dispose();
    other->Dispose();
}

// The image's colour is the average of its stored pixels' cube colours, each channel
// summed over every pixel and divided once (rounding down), for pictures of any shape.
TEST_F(TextureFixture, EmbeddedImageColourAveragesEveryStoredPixel)
{
    const struct {
        int32_t w, h;
    } sizes[] = {{1, 1}, {3, 5}, {100, 60}, {300, 17}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        V_TextureImage* holder = gTextureLibrary->NewImage(kImageEmbedded);
        ASSERT_NE(holder, nullptr);
        V_Offscreen* picture = Picture(size.w, size.h);
        ASSERT_EQ(holder->SetPixelsFromPort(picture), 0);
        picture->Dispose();
        V_Pixmap* stored = holder->GetPort(0);
        ASSERT_NE(stored, nullptr);
        plat::Rect b;
        stored->GetBounds(b);
        uint64_t sum[3] = {0, 0, 0};
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x) {
                RGB48 c;
                CubeColor(c, stored->GetRowTable()[y][x]);
                sum[0] += c.red;
                sum[1] += c.green;
                sum[2] += c.blue;
            }
        const auto n = static_cast<uint64_t>(b.Width()) * static_cast<uint64_t>(b.Height());
        RGB48 got;
        holder->GetColor(got);
        EXPECT_EQ(got, (RGB48{static_cast<uint16_t>(sum[0] / n), static_cast<uint16_t>(sum[1] / n),
                              static_cast<uint16_t>(sum[2] / n)}));
        if (size.w > 1) {
            EXPECT_NE(got, RGB48{}) << "the picture is not black";
        }
    }
}

TEST_F(TextureFixture, PlainHoldersHaveNoPixels)
{
    for (const int32_t type : {0, 2}) {
        SCOPED_TRACE(type);
        V_TextureImage* holder = gTextureLibrary->NewImage(type);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->Load(), 0);
        EXPECT_EQ(holder->GetPort(0), nullptr);
        EXPECT_EQ(holder->SetFileOffset(3), -1);
        EXPECT_EQ(holder->GetFileOffset(), -1);
        V_FileStream file;
        ASSERT_EQ(file.InitFromPath(dir_ + "x.bmp"), 0);
        EXPECT_EQ(holder->SetFile(&file), -1);
        std::string description;
        holder->image->GetDescription(description);
        EXPECT_EQ(description, "blah");
        V_Stream out(kStreamWriting);
        EXPECT_EQ(holder->SerializePixels(out), kImageNothingWritten);
        int32_t length = -1;
        (void)out.GetLength(&length);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(TextureFixture, LibraryImageReadsItsChunkAgainFromTheOffset)
{
    const int32_t offset = WriteLibraryFile("lib.vtx", 37, 100, 60);
    V_TextureImage* holder = LibraryHolder("lib.vtx", offset);
    EXPECT_EQ(holder->GetFileOffset(), offset);
    EXPECT_TRUE(holder->IsFileBacked());
    EXPECT_EQ(holder->GetPort(0), nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(holder->Load(), 0);
        ExpectPicturePort(*holder);
        holder->Unload();
        EXPECT_EQ(holder->GetPort(0), nullptr);
    }
    // Written while unloaded: loaded for the write, unloaded again, and the chunk reads
    // back as the picture.
    V_Stream out(kStreamWriting);
    ASSERT_EQ(holder->SerializePixels(out), 0);
    EXPECT_EQ(holder->GetPort(0), nullptr);
    (void)out.SetMode(kStreamReading);
    (void)out.SetPosition(0);
    ASSERT_EQ(out.ReadChunkHeader(), kChunkTexturePixels);
    V_Pixmap* back = NewObject<V_Pixmap>();
    EXPECT_EQ(back->ReadWrite(out, nullptr, 0), 0);
    plat::Rect bounds;
    back->GetBounds(bounds);
    EXPECT_EQ(bounds.Width(), 128);
    EXPECT_EQ(bounds.Height(), 64);
    back->Dispose();
}

TEST_F(TextureFixture, LibraryImageRefusesWhatIsNotItsChunk)
{
    const int32_t offset = WriteLibraryFile("lib.vtx", 20, 16, 16);
    const struct {
        const char* file;
        int32_t offset;
    } cases[] = {
        {"lib.vtx", offset + 2},  // inside the chunk: no 'TXPD' header there
        {"lib.vtx", 0},           // the padding
        {"lib.vtx", 100000},      // beyond the file
        {"missing.vtx", offset},  // no such file
        {"lib.vtx", -1},          // no offset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.offset);
        V_TextureImage* holder = LibraryHolder(c.file, c.offset);
        EXPECT_NE(holder->Load(), 0);
        EXPECT_EQ(holder->GetPort(0), nullptr);
        V_Stream out(kStreamWriting);
        EXPECT_EQ(holder->SerializePixels(out), kImageNothingWritten);
        holder->Destroy();
    }
}

TEST_F(TextureFixture, BmpHolderLoadsShowsAndSaves)
{
    WriteBmp("brick.bmp", 100, 60);
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageBmp);
    V_FileStream file;
    ASSERT_EQ(file.InitFromPath(dir_ + "brick.bmp"), 0);
    ASSERT_EQ(holder->SetFile(&file), 0);
    // Drawing the thumbnail loads the pixels for the drawing only.
    ASSERT_EQ(holder->SetPath(PathOf("brick.bmp")), 0);
    char label[kImageSizeLabelCapacity];
    holder->image->GetSizeLabel(label);
    EXPECT_STREQ(label, "100h x 60v");
    EXPECT_EQ(holder->GetPort(0), nullptr);
    EXPECT_EQ(holder->iconPort->GetPixel(5, 2), (RGB48{0xFFFF, 0xFFFF, 0xFFFF})) << "above the thumbnail";

    // Loading gives pixels now (a BMP texture can be shown), at power-of-two size.
    ASSERT_EQ(holder->Load(), 0);
    V_Pixmap* pixels = holder->GetPort(0);
    ASSERT_NE(pixels, nullptr);
    ExpectPicturePort(*holder);
    // A thumbnail drawn while the texture is shown leaves its pixels alone.
    ASSERT_EQ(holder->MakeIconFromImage(), 0);
    EXPECT_EQ(holder->GetPort(0), pixels);
    // Saving writes the pixels.
    V_Stream out(kStreamWriting);
    EXPECT_EQ(holder->SerializePixels(out), 0);
    holder->Unload();
    EXPECT_EQ(holder->GetPort(0), nullptr);
    V_Stream again(kStreamWriting);
    EXPECT_EQ(holder->SerializePixels(again), 0) << "loaded for the write";
    EXPECT_EQ(scene_test::Contents(again), scene_test::Contents(out));
    EXPECT_EQ(holder->GetPort(0), nullptr);

    // A broken or missing file gives no pixels and an error.
    V_TextureImage* missing = gTextureLibrary->NewImage(kImageBmp);
    V_FileStream gone;
    ASSERT_EQ(gone.InitFromPath(dir_ + "gone.bmp"), 0);
    ASSERT_EQ(missing->SetFile(&gone), 0);
    EXPECT_NE(missing->Load(), 0);
    EXPECT_EQ(missing->GetPort(0), nullptr);
}

TEST_F(TextureFixture, LoadedBmpTexturesShareTheirHolder)
{
    WriteBmp("wall.bmp", 40, 20);
    V_TextureList* list = NewList();
    V_Texture* first = nullptr;
    V_Texture* second = nullptr;
    V_Texture* third = nullptr;
    V_FileStream file;
    ASSERT_EQ(file.InitFromPath(dir_ + "wall.bmp"), 0);
    (void)file.SetMode(kStreamReading);
    ASSERT_EQ(file.Open(), 0);
    ASSERT_EQ(list->LoadTexture("wall", file, &first), 0);
    (void)file.SetPosition(0);
    ASSERT_EQ(list->LoadTexture("wall", file, &second), 0);
    (void)file.SetPosition(0);
    ASSERT_EQ(list->LoadTexture("wall", file, &third), 0);
    (void)file.CloseFile();
    EXPECT_STREQ(first->name, "wall");
    EXPECT_STREQ(second->name, "wall+");
    EXPECT_STREQ(third->name, "wall++");
    EXPECT_EQ(first->image, second->image);
    EXPECT_EQ(gTextureLibrary->ImageCount(), 1);
    char label[kImageSizeLabelCapacity];
    first->image->image->GetSizeLabel(label);
    EXPECT_STREQ(label, "40h x 20v");
    EXPECT_EQ(first->GetPixels(0), nullptr) << "not loaded while nothing shows it";
    ASSERT_EQ(first->AcquireImage(), 0);
    EXPECT_EQ(first->GetBufferRect(0).Width(), 64);
    EXPECT_EQ(first->GetImageRect().Width(), 40);
    first->ReleaseImage();
}

TEST_F(TextureFixture, HoldersLeaveTheLibraryWhenFreed)
{
    V_TextureImage* a = gTextureLibrary->NewImage(kImageEmbedded);
    V_TextureImage* b = gTextureLibrary->NewImage(kImageBmp);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(gTextureLibrary->ImageCount(), 2);
    a->Destroy();
    EXPECT_EQ(gTextureLibrary->ImageCount(), 1);
    EXPECT_EQ(gTextureLibrary->images->Item(0), b);
    char typeName[kImageTypeNameCapacity];
    b->image->GetTypeName(typeName);
    EXPECT_STREQ(typeName, "BMP");

    // A holder leaves its own library's list, not the program's library, and a second
    // library coming and going does not stop the program's holders from leaving theirs.
    auto* other = NewObject<V_TextureLibrary>();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Init(), 0);
    V_TextureImage* c = other->NewImage(kImageEmbedded);
    V_TextureImage* d = other->NewImage(kImageEmbedded);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    c->Destroy();
    EXPECT_EQ(other->ImageCount(), 1);
    EXPECT_EQ(other->images->Item(0), d);
    EXPECT_EQ(gTextureLibrary->ImageCount(), 1);
    other->Destroy();
    EXPECT_EQ(gTextureLibrary->ImageCount(), 1);
    b->Destroy();
    EXPECT_EQ(gTextureLibrary->ImageCount(), 0);
}

TEST_F(TextureFixture, ThumbnailsMoveIntoTheIconStrip)
{
    IconStripStandIn strip;
    V_TextureImage* first = gTextureLibrary->NewImage(kImageEmbedded);
    V_TextureImage* second = gTextureLibrary->NewImage(kImageEmbedded);
    V_Offscreen* picture = Picture(64, 32);
    ASSERT_EQ(first->MakeIcon(picture), 0);
    ASSERT_EQ(second->MakeIcon(picture), 0);
    EXPECT_EQ(first->iconPort, strip.Offscreen());
    EXPECT_EQ(second->iconPort, strip.Offscreen());
    EXPECT_EQ(first->iconRect.left, 0);
    EXPECT_EQ(second->iconRect.left, kIconSide);
    EXPECT_EQ(strip.Cells(), 2);
    // The thumbnail (0, 8, 32, 24) sits in its cell with white above and below.
    const RGB48 white{0xFFFF, 0xFFFF, 0xFFFF};
    EXPECT_EQ(strip.Offscreen()->GetPixel(kIconSide + 5, 3), white);
    EXPECT_NE(strip.Offscreen()->GetPixel(kIconSide + 5, 12), white);
    // Drawn again: the strip keeps the one cell.
    ASSERT_EQ(first->MakeIcon(picture), 0);
    EXPECT_EQ(strip.Cells(), 2);

    first->Destroy();
    second->Destroy();
    picture->Dispose();
}

TEST_F(TextureFixture, ReferenceChunkNamesTheImageFile)
{
    V_TextureImage* holder = gTextureLibrary->NewImage(kImageBmp);
    V_FileStream file;
    ASSERT_EQ(file.InitFromPath(dir_ + "brick.bmp"), 0);
    (void)file.SetMode(kStreamWriting);
    ASSERT_EQ(file.Open(), 0);  // the reference resolves only to a file that exists
    ASSERT_EQ(file.CloseFile(), 0);
    ASSERT_EQ(holder->SetFile(&file), 0);
    V_PathRecord path;
    holder->GetPath(path);
    EXPECT_STREQ(path.text, (dir_ + "brick.bmp").c_str());
    std::string description;
    holder->image->GetDescription(description);
    EXPECT_EQ(description, dir_ + "brick.bmp");

    // Into a memory stream (the clipboard): no document to be relative to.
    V_Stream out(kStreamWriting);
    ASSERT_EQ(holder->image->SerializeReference(out), 0);
    const Bytes bytes = scene_test::Contents(out);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(bytes.data(), "TXRF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "FPTH", 4), 0);
    // The reference reads back to the same file.
    (void)out.SetMode(kStreamReading);
    (void)out.SetPosition(0);
    ASSERT_EQ(out.ReadChunkHeader(), kChunkTextureReference);
    V_FileStream back;
    (void)back.Init(9, 0, 0, "", "");
    (void)back.Serialize(out);
    std::string full;
    ASSERT_EQ(back.GetFullPath(full), 0);
    EXPECT_EQ(full, dir_ + "brick.bmp");
}

}  // namespace
