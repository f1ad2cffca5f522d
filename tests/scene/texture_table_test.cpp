// The texture table: a document pass writes only the textures in use and reads back to
// the same bytes; the entries a reader must drop, merge, cut or skip; stream errors,
// cancels and truncations; and tables read from and written over a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/progress.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "icon_strip_stand_in.h"
#include "texture_fixture.h"

namespace {

using scene_test::Bytes;
using scene_test::ReadStream;
using scene_test::IconStripStandIn;
using scene_test::TextureFixture;

// The library does not open this chunk itself. The passes below wrap each object's
// SerializeTextures in it, so writer and reader must use the same tag.
constexpr uint32_t kChunkObjectTextures = FourCC("PLTX");

// Builds chunk bytes by hand for the entries a writer never makes.
struct ChunkWriter {
    // Everything goes into this one stream. Open may be called inside an open chunk, and Close
    // ends the innermost one, so each Open needs its Close before Done takes the bytes.
    V_Stream s{kStreamWriting};
    ChunkWriter& Open(uint32_t tag)
    {
        EXPECT_EQ(s.BeginChunk(tag), 0);
        return *this;
    }
    ChunkWriter& Close()
    {
        EXPECT_EQ(s.EndChunk(), 0);
        return *this;
    }
    // Writes a chunk whose whole body is one big-endian 32-bit value, the form the entry ids take.
    ChunkWriter& Long(uint32_t tag, int32_t v)
    {
        Open(tag);
        EXPECT_EQ(s.ReadWriteValue(&v, kValueBig32), 0);
        return Close();
    }
    ChunkWriter& Raw(uint32_t tag, const std::string& bytes)
    {
        Open(tag);
        // An empty string gives a chunk with a header and no body, as the void mark of an entry
        // needs.
        if (!bytes.empty()) {
            // ReadWrite serves both directions and wants a writable buffer, so the const bytes are
            // copied first.
            std::string copy = bytes;
            EXPECT_EQ(s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
        }
        return Close();
    }
    ChunkWriter& Name(const std::string& name)
    {
        // A name normally fills a fixed field of kTextureNameCapacity bytes, padded with zeros.
        std::string field(kTextureNameCapacity, '\0');
        std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), field.size()));
        // A name longer than the field is written whole rather than cut here, so that the cutting
        // is left to the reader. The case with 80 letters depends on this.
        return Raw(kChunkTextureName, name.size() > field.size() ? name : field);
    }
    ChunkWriter& Pixels(int32_t w, int32_t h)
    {
        // The body is what V_Pixmap writes of itself, taken from a fixture picture of the given
        // size. Pixmap and picture are needed only until the bytes are in the stream, and both are
        // disposed before the chunk is closed.
        Open(kChunkTexturePixels);
        V_Offscreen* picture = TextureFixture::Picture(w, h);
        V_Pixmap* pixmap = NewObject<V_Pixmap>();
        EXPECT_EQ(pixmap->CreateFromPort(picture), 0);
        EXPECT_EQ(pixmap->ReadWrite(s, nullptr, 0), 0);
        pixmap->Dispose();
        picture->Dispose();
        return Close();
    }
    Bytes Done() { return scene_test::Contents(s); }
};

class TextureTableTest : public TextureFixture {
protected:
    // One document pass writing the objects' 'PLTX' chunks, then the table.
    Bytes WritePass(V_TextureList* list, const std::vector<V_Object3D*>& objects, int32_t* result = nullptr)
    {
        // Objects go first and the table last. Saving an object's references is what gives its
        // textures their ids, and SerializeForm writes entries only for textures that got one in
        // this pass.
        V_Stream s(kStreamWriting);
        gTextureLibrary->BeginDocument(nullptr, list);
        for (V_Object3D* o : objects) {
            EXPECT_EQ(s.BeginChunk(kChunkObjectTextures), 0);
            EXPECT_EQ(o->SerializeTextures(s), 0);
            EXPECT_EQ(s.EndChunk(), 0);
        }
        const int32_t r = gTextureLibrary->SerializeForm(s);
        // A caller that passes result receives the answer unchecked. Without it, anything but 0
        // fails the test.
        if (result != nullptr)
            *result = r;
        else
            EXPECT_EQ(r, 0);
        // Ends the numbering of this pass. Afterwards the textures are back at kTextureUnnumbered,
        // so the next save starts afresh.
        gTextureLibrary->EndDocument(nullptr);
        return scene_test::Contents(s);
    }
    // The reading pass over the same layout; new groups receive the 'PLTX' bodies.
    int32_t ReadPass(V_Stream& s, V_TextureList* list, const std::vector<V_Object3D*>& objects, bool library = false)
    {
        if (library)
            gTextureLibrary->BeginLibrary(nullptr, list);
        else
            gTextureLibrary->BeginDocument(nullptr, list);
        for (V_Object3D* o : objects) {
            // Stops at the first header that is not an object chunk, as happens with cut or
            // damaged bytes. The remaining objects then get no textures, and the table is still
            // tried from where the stream stands.
            if (s.ReadChunkHeader() != kChunkObjectTextures)
                break;
            (void)o->SerializeTextures(s);
            (void)s.EndChunk();
        }
        // The table comes after the objects, so the ids they read have already been turned into
        // placeholders, which the entries now fill, merge or drop.
        const int32_t r = gTextureLibrary->SerializeForm(s);
        if (library)
            gTextureLibrary->EndLibrary(nullptr);
        else
            gTextureLibrary->EndDocument(nullptr);
        return r;
    }
    int32_t ReadPass(const Bytes& bytes, V_TextureList* list, const std::vector<V_Object3D*>& objects)
    {
        ReadStream s(bytes);
        return ReadPass(s, list, objects);
    }
    // A table body (the entries) wrapped in 'TXTB', read with `users` registered with the
    // placeholders of ids 1, 2, ... (one group each, outside side).
    int32_t ReadTable(const Bytes& entries, V_TextureList* list, const std::vector<V_Object3D*>& users)
    {
        // Only the table is built here. No object chunks precede it, so the users are attached to
        // their placeholders directly.
        ChunkWriter w;
        w.Open(kChunkTextureTable);
        if (!entries.empty()) {
            Bytes copy = entries;
            EXPECT_EQ(w.s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
        }
        w.Close();
        ReadStream s(w.Done());
        gTextureLibrary->BeginDocument(nullptr, list);
        // User 0 gets the placeholder of id 1, user 1 that of id 2, and so on. A texture set with
        // kSideInside is found in outsideTexture, and one set with kSideOutside in insideTexture;
        // the checks throughout these tests follow that pairing.
        for (size_t i = 0; i < users.size(); ++i)
            users[i]->SetTexture(gTextureLibrary->TextureForId(static_cast<int32_t>(i) + 1), kSideInside);
        const int32_t r = gTextureLibrary->SerializeForm(s);
        gTextureLibrary->EndDocument(nullptr);
        return r;
    }
    // Compares pointers only and never looks into t, so it can be asked about a texture that may
    // no longer exist.
    static bool InList(const V_TextureList* list, const V_Texture* t)
    {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->Item(i) == t)
                return true;
        return false;
    }
    // A texture of `list` with an embedded picture.
    V_Texture* Pictured(V_TextureList* list, const char* name, int32_t w, int32_t h)
    {
        V_Texture* t = NewTexture(list, name);
        // The embedded image holder has to exist before a picture can be put into it.
        EXPECT_EQ(t->MakeEmbeddedImage(), 0);
        V_Offscreen* picture = Picture(w, h);
        EXPECT_EQ(t->SetImageFromOffscreen(picture), 0);
        picture->Dispose();
        return t;
    }
};

TEST_F(TextureTableTest, OnlyUsedTexturesAreWrittenAndReadBackToTheSameBytes)
{
    V_TextureList* list = NewList();
    V_Texture* brick = Pictured(list, "brick", 20, 10);
    // Each setting from here to extraWord gets a value of its own, several of them negative or
    // with a fraction, so a field that is skipped, swapped or loses its sign shows up after
    // reading.
    brick->drawOverColor = 1;
    brick->shaded = 0;
    brick->extraValues[1] = -0x18000;
    brick->repeatX = 0x30000;
    brick->pixelsPerUnitY = 0x123456;
    brick->sizeUnitX = 7;
    brick->realSizeY = 1;
    brick->flipY = -1;
    brick->extraWord = -2;
    V_Texture* plain = NewTexture(list, "plain");  // no image holder
    // This texture sits in the list with a picture, but no object shows it, so neither its name
    // nor its pixels may reach the file.
    Pictured(list, "unused", 8, 8);
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    V_Object3D* c = NewGroup();
    a->SetTexture(brick, kSideInside);
    b->SetTexture(plain, kSideOutside);
    // The second object shows brick as well, on its other side. Both references must lead to a
    // single entry and, after reading, to one shared texture.
    b->SetTexture(brick, kSideInside);

    const Bytes written = WritePass(list, {a, b, c});
    // Two entries: brick with its pixels, plain without.
    const std::string text(written.begin(), written.end());
    // Counts entries by searching the raw bytes for the tag, so the number does not depend on the
    // reader being right.
    size_t entries = 0;
    for (size_t at = text.find("TXTE"); at != std::string::npos; at = text.find("TXTE", at + 1))
        ++entries;
    EXPECT_EQ(entries, 2u);
    EXPECT_EQ(text.find("unused"), std::string::npos);
    size_t pixels = 0;
    for (size_t at = text.find("TXPD"); at != std::string::npos; at = text.find("TXPD", at + 1))
        ++pixels;
    EXPECT_EQ(pixels, 1u);

    V_TextureList* back = NewList();
    V_Object3D* a2 = NewGroup();
    V_Object3D* b2 = NewGroup();
    V_Object3D* c2 = NewGroup();
    ASSERT_EQ(ReadPass(written, back, {a2, b2, c2}), 0);
    ASSERT_EQ(back->Count(), 2);
    V_Texture* brick2 = a2->outsideTexture;
    ASSERT_NE(brick2, nullptr);
    EXPECT_EQ(b2->outsideTexture, brick2);
    EXPECT_STREQ(brick2->name, "brick");
    // Ids are valid only during a pass, so a texture that was just read carries none.
    EXPECT_EQ(brick2->fileId, kTextureUnnumbered);
    EXPECT_NE(brick2->GetPixels(0), nullptr);
    // Two objects show brick, a2 and b2, and each of them counts as one use of its image.
    EXPECT_EQ(brick2->image->useCount, 2);
    EXPECT_EQ(brick2->drawOverColor, 1);
    EXPECT_EQ(brick2->shaded, 0);
    EXPECT_EQ(brick2->extraValues[1], -0x18000);
    EXPECT_EQ(brick2->repeatX, 0x30000);
    EXPECT_EQ(brick2->pixelsPerUnitY, 0x123456);
    EXPECT_EQ(brick2->sizeUnitX, 7);
    EXPECT_EQ(brick2->realSizeY, 1);
    EXPECT_EQ(brick2->flipY, -1);
    EXPECT_EQ(brick2->extraWord, -2);
    ASSERT_NE(b2->insideTexture, nullptr);
    EXPECT_STREQ(b2->insideTexture->name, "plain");
    // A texture saved without an image holder comes back without one, not with an empty one.
    EXPECT_EQ(b2->insideTexture->image, nullptr);
    EXPECT_EQ(c2->outsideTexture, nullptr);

    // Saving what was read must give the same bytes. This also covers fields that are not compared
    // one by one above.
    EXPECT_EQ(WritePass(back, {a2, b2, c2}), written);
}

// Ids the table lacks give each user its own placeholder, all named alike. Saved and read
// again, every user keeps a texture of its own, and the second save is the first's bytes.
// A placeholder an entry filled is an ordinary texture and is stored.
TEST_F(TextureTableTest, PlaceholdersWithoutEntriesKeepTheirUsersApartAcrossSaves)
{
    V_TextureList* list = NewList();
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    V_Object3D* c = NewGroup();
    // The only entry is for id 3, so just c's placeholder is filled. Those of a and b, ids 1 and
    // 2, stay as they were made.
    const Bytes filled = ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 3).Name("filled").Close().Done();
    ASSERT_EQ(ReadTable(filled, list, {a, b, c}), 0);
    ASSERT_NE(a->outsideTexture, nullptr);
    ASSERT_NE(b->outsideTexture, nullptr);
    // The two waiting placeholders share a name but must stay separate textures, or a and b would
    // show the same one from here on.
    ASSERT_NE(a->outsideTexture, b->outsideTexture);
    ASSERT_STREQ(c->outsideTexture->name, "filled");

    const Bytes once = WritePass(list, {a, b, c});
    V_TextureList* back = NewList();
    V_Object3D* a2 = NewGroup();
    V_Object3D* b2 = NewGroup();
    V_Object3D* c2 = NewGroup();
    ASSERT_EQ(ReadPass(once, back, {a2, b2, c2}), 0);
    ASSERT_NE(a2->outsideTexture, nullptr);
    ASSERT_NE(b2->outsideTexture, nullptr);
    // The names alone cannot tell these two apart, so reading must not merge them by name.
    EXPECT_NE(a2->outsideTexture, b2->outsideTexture);
    ASSERT_NE(c2->outsideTexture, nullptr);
    EXPECT_STREQ(c2->outsideTexture->name, "filled");
    // Two placeholders and the filled texture make three.
    EXPECT_EQ(back->Count(), 3);
    EXPECT_EQ(WritePass(back, {a2, b2, c2}), once);
}

// Textures of another list (a texture set's) that the document's objects show: each gets
// an entry, under a name no other entry of the table has, and keeps no id after the pass.
TEST_F(TextureTableTest, TexturesOfAnotherListAreWrittenWithTheDocument)
{
    V_TextureList* own = NewList();
    V_TextureList* set = NewList();
    // Two textures in different lists have the same name, which a reader that merges by name would
    // turn into one unless the writer tells them apart.
    V_Texture* ownBrick = Pictured(own, "Brick", 16, 8);
    V_Texture* setBrick = Pictured(set, "Brick", 8, 8);
    V_Texture* gravel = Pictured(set, "Gravel", 32, 16);
    gravel->repeatX = 0x28000;
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    V_Object3D* c = NewGroup();
    a->SetTexture(ownBrick, kSideInside);
    b->SetTexture(setBrick, kSideInside);
    c->SetTexture(gravel, kSideInside);
    // setBrick is now shown by two objects, b and c, and must still be written only once.
    c->SetTexture(setBrick, kSideOutside);

    const Bytes written = WritePass(own, {a, b, c});
    // Textures of the other list are numbered for the pass too, so their ids have to be cleared
    // just like those of the document's own.
    for (V_Texture* t : {ownBrick, setBrick, gravel})
        EXPECT_EQ(t->fileId, kTextureUnnumbered) << t->name;
    EXPECT_EQ(WritePass(own, {a, b, c}), written) << "a second save numbers the same way";
    EXPECT_EQ(own->Count(), 1) << "saving changes no list";

    V_TextureList* back = NewList();
    V_Object3D* a2 = NewGroup();
    V_Object3D* b2 = NewGroup();
    V_Object3D* c2 = NewGroup();
    ASSERT_EQ(ReadPass(written, back, {a2, b2, c2}), 0);
    // Four references lead to three textures, because b and c share one.
    EXPECT_EQ(back->Count(), 3);
    // Pairs each texture read back with its source. The document's own Brick keeps its name, while
    // the one from the other list is stored as Brick+ to avoid the clash, and Gravel, which
    // clashes with nothing, is unchanged.
    const struct {
        V_Texture* read;
        const char* name;
        V_Texture* original;
    } cases[] = {
        {a2->outsideTexture, "Brick", ownBrick},
        {b2->outsideTexture, "Brick+", setBrick},
        {c2->outsideTexture, "Gravel", gravel},
        {c2->insideTexture, "Brick+", setBrick},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(k.read, nullptr);
        // A texture still marked as waiting would mean that its reference was read but no entry
        // filled it.
        EXPECT_EQ(k.read->awaitingEntry, 0);
        EXPECT_STREQ(k.read->name, k.name);
        EXPECT_NE(k.read->GetPixels(0), nullptr);
        EXPECT_EQ(k.read->GetImageRect(), k.original->GetImageRect());
        EXPECT_EQ(k.read->repeatX, k.original->repeatX);
    }
    EXPECT_NE(a2->outsideTexture, b2->outsideTexture) << "the garden's Brick and the set's stay apart";
    EXPECT_EQ(b2->outsideTexture, c2->insideTexture);
}

TEST_F(TextureTableTest, ADocumentWithoutTexturesHasAnEmptyTable)
{
    V_TextureList* list = NewList();
    NewTexture(list, "nobody uses me");
    const Bytes written = WritePass(list, {});
    // An empty table is still written: four bytes of tag followed by a 32-bit length of zero.
    EXPECT_EQ(written, (Bytes{'T', 'X', 'T', 'B', 0, 0, 0, 0}));
    V_TextureList* back = NewList();
    EXPECT_EQ(ReadPass(written, back, {}), 0);
    EXPECT_EQ(back->Count(), 0);
}

TEST_F(TextureTableTest, EntriesTheReaderDropsMergesOrCuts)
{
    // Longer than the name field, so the reader has to cut it. The expected name in the table
    // below is 63 letters.
    const std::string longName(80, 'L');
    struct Case {
        const char* what;
        // The bytes are built by a function that runs inside the loop, so a failed write is
        // reported under the trace of its own case.
        std::function<Bytes()> entries;
        int32_t users;
        // After reading: the name the first user's texture has ("" for none) and whether
        // it has an image; how many textures the list holds; how many thumbnails went to
        // the icon strip, which never gives a cell back (only a kept texture takes one).
        const char* name;
        bool image;
        int32_t listCount;
        int32_t thumbnails;
        // The width of the picture the kept image was made from (0: not checked). Its
        // holder is made once the entry is known to be kept, from the first picture read.
        int32_t width = 0;
    };
    // The list starts with one texture, "kept", so a count of 1 means the entry was merged or
    // dropped and 2 means that the user's texture stayed. The case with two users expects 3:
    // "kept", the texture of id 1 and the placeholder of id 2, which no entry fills.
    const Case cases[] = {
        {"void entry dropped, its user loses the texture",
         [] {
             // The void mark comes after the id and a name, and still the whole entry is dropped.
             return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("gone").Raw(kChunkTextureVoid, "").Close().Done();
         },
         1, "", false, 1, 0},
        {"entry without pixels keeps name and settings",
         [] {
             ChunkWriter w;
             w.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("bare");
             // Settings but no pixels: the texture is kept under its name and gets no image.
             return w.Raw(kChunkTextureSettings, std::string(43, '\0')).Close().Done();
         },
         1, "bare", false, 2, 0},
        {"named like a texture the list holds: merged into it",
         [] { return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("kept").Pixels(4, 4).Close().Done(); },
         1, "kept", false, 1, 0},
        {"pixels before a name the list holds: merged, its picture only read",
         [] { return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Pixels(4, 4).Name("kept").Close().Done(); },
         1, "kept", false, 1, 0},
        {"long names are cut to 63 characters",
         [longName] { return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name(longName).Close().Done(); },
         1, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", false, 2, 0},
        {"an entry without an id fills nothing",
         [] { return ChunkWriter{}.Open(kChunkTextureEntry).Name("orphan").Pixels(4, 4).Close().Done(); },
         1, "<UNINITIALIZED>", false, 2, 0},
        {"sub-chunks before the id are skipped",
         [] {
             // The name arrives before the id, when it is not yet known which texture it belongs
             // to, and is lost. The pixels after the id count, so the texture has an image but
             // keeps its default name.
             return ChunkWriter{}.Open(kChunkTextureEntry).Name("early").Long(kChunkTextureId, 1).Pixels(4, 4).Close().Done();
         },
         1, "<UNINITIALIZED>", true, 2, 1},
        {"a default name does not merge into a placeholder still waiting",
         [] {
             // The entry's name equals that of the placeholder still waiting for id 2. Merging by
             // name here would put both users on one texture.
             return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name(kTextureDefaultName).Close().Done();
         },
         2, "<UNINITIALIZED>", false, 3, 0},
        {"unknown sub-chunks and entries are skipped",
         [] {
             ChunkWriter w;
             w.Raw(FourCC("JUNK"), "abc").Open(kChunkTextureEntry).Raw(FourCC("ZZZZ"), "z").Long(kChunkTextureId, 1);
             // Both the unknown chunk before the entry and the one inside it must be passed over
             // by their length, or the id, name and pixels behind them would be misread.
             return w.Name("ok").Pixels(3, 5).Close().Done();
         },
         1, "ok", true, 2, 1},
        {"pixels after a name the list holds, then a name it does not: kept with its picture",
         [] {
             // The first name alone would mean a merge, which makes no image. The second name
             // reverses that, so the picture read in between must still be at hand when the entry
             // ends.
             return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("kept").Pixels(4, 4).Name("fresh").Close().Done();
         },
         1, "fresh", true, 2, 1, 4},
        {"a second picture changes nothing",
         [] {
             // The pictures differ in width, 4 and 8, so the width check shows that the first one
             // was used.
             return ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("two").Pixels(4, 4).Pixels(8, 8).Close().Done();
         },
         1, "two", true, 2, 1, 4},
    };
    IconStripStandIn strip;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The strip's count only grows from case to case, so each case is measured by the
        // difference.
        const int32_t cellsBefore = strip.Cells();
        V_TextureList* list = NewList();
        V_Texture* kept = NewTexture(list, "kept");
        std::vector<V_Object3D*> users;
        for (int32_t i = 0; i < c.users; ++i)
            users.push_back(NewGroup());
        EXPECT_EQ(ReadTable(c.entries(), list, users), 0);
        // Only the first user's texture is checked. Further users are there to keep more
        // placeholders waiting.
        V_Texture* shown = users[0]->outsideTexture;
        if (c.name[0] == '\0') {
            EXPECT_EQ(shown, nullptr);
        } else {
            ASSERT_NE(shown, nullptr);
            EXPECT_STREQ(shown->name, c.name);
            EXPECT_EQ(shown->image != nullptr, c.image);
            if (c.width != 0) {
                EXPECT_EQ(shown->GetImageSubRect(0).Width(), c.width);
            }
            EXPECT_TRUE(InList(list, shown));
        }
        EXPECT_EQ(list->Count(), c.listCount);
        EXPECT_TRUE(InList(list, kept));
        EXPECT_EQ(strip.Cells() - cellsBefore, c.thumbnails);
        for (V_Object3D* o : users)
            DestroyObject(o);
    }
}

// Textures brought in with their own pixels join the program-wide list of brought-in
// textures only when they joined the catalogue's list: a list of the document's own
// deletes its textures itself, and the close of a garden deletes that program-wide list's,
// so a texture in both would be deleted twice.
TEST_F(TextureTableTest, OnlyCatalogueTexturesJoinTheBroughtInList)
{
    const Bytes entry = ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("pix").Pixels(4, 4).Close().Done();
    V_TextureList* brought = NewList();
    V_TextureList* catalogue = NewList();
    // Both lists are program-wide, so they are kept here and put back at the end for the tests
    // that follow.
    V_TextureList* const savedBrought = gDocumentTextures;
    V_TextureList* const savedAll = gAllTextures;
    gDocumentTextures = brought;
    gAllTextures = catalogue;
    struct Case {
        const char* what;
        bool intoCatalogue;
        int32_t broughtCount;
    };
    for (const Case& c : {Case{"the document's own list", false, 0}, Case{"the catalogue's list", true, 1}}) {
        SCOPED_TRACE(c.what);
        // The same entry is read twice. Only the list it goes into changes, and the second time
        // that list is the one gAllTextures points to.
        V_TextureList* list = c.intoCatalogue ? catalogue : NewList();
        V_Object3D* user = NewGroup();
        EXPECT_EQ(ReadTable(entry, list, {user}), 0);
        ASSERT_NE(user->outsideTexture, nullptr);
        EXPECT_TRUE(InList(list, user->outsideTexture));
        EXPECT_EQ(brought->Count(), c.broughtCount);
        // Checks that the one texture counted is the one the user shows.
        EXPECT_EQ(InList(brought, user->outsideTexture), c.broughtCount != 0);
        DestroyObject(user);
        // Only the list of brought-in textures is emptied here; the fixture deletes the
        // textures with their owner lists.
        while (brought->Count() > 0)
            (void)brought->Remove(brought->Count() - 1);
    }
    gDocumentTextures = savedBrought;
    gAllTextures = savedAll;
}

TEST_F(TextureTableTest, WritingAnswersTheFirstStreamError)
{
    V_TextureList* list = NewList();
    V_Texture* brick = Pictured(list, "brick", 6, 6);
    V_Texture* plain = NewTexture(list, "plain");
    // The function is run again for each failure the helper brings about, so it opens and ends its
    // own document pass every time. The numbering of one run must not leak into the next.
    scene_test::ExpectWriterAnswersEveryFailure([&](V_Stream& s) {
        gTextureLibrary->BeginDocument(nullptr, list);
        (void)gTextureLibrary->IdForTexture(brick);
        (void)gTextureLibrary->IdForTexture(plain);
        // The answer is kept until EndDocument has run, because the pass has to be ended after a
        // failed write as well.
        const int32_t r = gTextureLibrary->SerializeForm(s);
        gTextureLibrary->EndDocument(nullptr);
        return r;
    });
}

TEST_F(TextureTableTest, TruncatedTablesLeaveNoUserOnADeletedTexture)
{
    V_TextureList* list = NewList();
    V_Texture* brick = Pictured(list, "brick", 5, 3);
    V_Texture* wood = NewTexture(list, "wood");
    V_Object3D* a = NewGroup();
    a->SetTexture(brick, kSideInside);
    // One texture with pixels and one without, on the two sides of a single object, so the damage
    // can fall in either kind of entry.
    a->SetTexture(wood, kSideOutside);
    const Bytes written = WritePass(list, {a});
    const auto check = [&](const Bytes& bytes) {
        V_TextureList* back = NewList();
        V_Object3D* reader = NewGroup();
        ReadStream s(bytes);
        const int32_t r = ReadPass(s, back, {reader});
        // Damaged input may give an error or still be read as a table, but a positive answer is
        // not accepted.
        EXPECT_LE(r, 0);
        for (V_Texture* t : {reader->outsideTexture, reader->insideTexture}) {
            if (t != nullptr) {
                // A reader that drops a half-read texture must also take it off the objects
                // showing it. A texture that is still shown therefore has to be in the list.
                EXPECT_TRUE(InList(back, t));
                // The pass must clear the ids even when the table ended early.
                EXPECT_EQ(t->fileId, kTextureUnnumbered);
            }
        }
        DestroyObject(reader);
    };
    // Runs the check on shortened copies of the file, and the next line does the same with altered
    // ones.
    scene_test::ForEachTruncation(written, [&](const Bytes& b, size_t) { check(b); });
    scene_test::ForEachCorruption(written, 150, 19, check);
}

TEST_F(TextureTableTest, CancelEndsTheTable)
{
    const Bytes entries = ChunkWriter{}.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("a").Close().Done();
    // The cancel is noticed through the global progress window, so one has to be open before the
    // table is read.
    ASSERT_EQ(OpenProgressWindow(), 0);
    ASSERT_NE(gProgressWindow, nullptr);
    gProgressWindow->result = 1;  // the Cancel button was pressed
    V_TextureList* list = NewList();
    V_Object3D* user = NewGroup();
    // The entry itself is well formed, so this answer can come only from the cancel.
    EXPECT_EQ(ReadTable(entries, list, {user}), kLoadCancelled);
    EXPECT_EQ(user->outsideTexture, nullptr) << "the entry cut short is dropped with its users";
    // Closed before the test ends, as its result still says cancel.
    CloseProgressWindow();
}

TEST_F(TextureTableTest, ATableWrittenOverItsOwnFileKeepsThePixels)
{
    V_TextureList* list = NewList();
    Pictured(list, "brick", 12, 9);
    V_Object3D* a = NewGroup();
    a->SetTexture(list->Item(0), kSideInside);
    const Bytes original = WritePass(list, {a});
    const std::string path = dir_ + "garden.vmd";
    const auto writeFile = [&](const Bytes& bytes) { (void)WriteFile("garden.vmd", bytes); };
    writeFile(original);
    // Read from the file, then saved over it (the written file differs in length: junk
    // first), then shown: the pixels are the texture's own.
    V_TextureList* back = NewList();
    V_Object3D* reader = NewGroup();
    {
        // The stream lives only in this block and is closed before the file is overwritten below.
        V_FileStream f;
        ASSERT_EQ(f.InitFromPath(path), 0);
        (void)f.SetMode(kStreamReading);
        ASSERT_EQ(f.Open(), 0);
        ASSERT_EQ(ReadPass(f, back, {reader}), 0);
        (void)f.CloseFile();
    }
    ASSERT_NE(reader->outsideTexture, nullptr);
    // The junk replaces the whole file. If the texture still fetched its pixels from there,
    // showing it again would find nothing usable.
    Bytes junk(300, 0xEE);
    writeFile(junk);
    // reader was the only object showing the texture, so its image is now without users.
    reader->SetTexture(nullptr, kSideInside);  // unloaded ...
    V_Object3D* again = NewGroup();
    again->SetTexture(back->Item(0), kSideInside);  // ... and shown again
    EXPECT_NE(back->Item(0)->GetPixels(0), nullptr);
    // Equal bytes mean that the name, the settings and every pixel survived, although the file
    // they were read from is gone.
    EXPECT_EQ(WritePass(back, {again}), original);
}

TEST_F(TextureTableTest, LibraryFilesKeepImagesInTheFile)
{
    // A library file: the table inside a FORM 'VMDL', among other chunks.
    ChunkWriter w;
    w.Raw(FourCC("INFO"), "library");
    w.Open(kChunkForm);
    // The form type is a bare value directly after the form's header, and the table chunk follows
    // it inside the same body.
    uint32_t form = kFormDesign;
    ASSERT_EQ(w.s.ReadWriteValue(&form, kValueBig32), 0);
    w.Open(kChunkTextureTable);
    w.Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("lazy").Pixels(30, 20).Close();
    // A reference to a file that is not there: dropped at once in library mode.
    w.Open(kChunkTextureEntry).Long(kChunkTextureId, 2).Name("lost");
    w.Open(kChunkTextureReference);
    V_FileStream ref;
    // The path leads into a folder that is never made, so opening the referenced picture has to
    // fail.
    ASSERT_EQ(ref.InitFromPath(dir_ + "nowhere/lost.bmp"), 0);
    ASSERT_EQ(ref.Serialize(w.s), 0);
    // Ends the reference and the "lost" entry. The next line ends the table and the form around
    // it.
    w.Close().Close();
    w.Close().Close();
    const Bytes bytes = w.Done();
    const std::string path = WriteFile("stones.vtl", bytes);
    V_TextureList* list = NewList();
    V_Object3D* lazyUser = NewGroup();
    V_Object3D* lostUser = NewGroup();
    V_FileStream f;
    ASSERT_EQ(f.InitFromPath(path), 0);
    (void)f.SetMode(kStreamReading);
    ASSERT_EQ(f.Open(), 0);
    // The library pass is given the open file, unlike the document passes, which get null. Its
    // textures keep their images there.
    gTextureLibrary->BeginLibrary(&f, list);
    lazyUser->SetTexture(gTextureLibrary->TextureForId(1), kSideInside);
    lostUser->SetTexture(gTextureLibrary->TextureForId(2), kSideInside);
    lazyUser->SetTexture(nullptr, kSideInside);  // shown by nothing while it loads
    (void)lazyUser;
    EXPECT_EQ(gTextureLibrary->SerializeForm(f), 0);
    gTextureLibrary->EndLibrary(&f);
    (void)f.CloseFile();
    // The entry was dropped, so the user that held its placeholder must be left without a texture.
    EXPECT_EQ(lostUser->outsideTexture, nullptr);
    ASSERT_EQ(list->Count(), 1);
    V_Texture* lazy = list->Item(0);
    ASSERT_NE(lazy->image, nullptr);
    EXPECT_EQ(lazy->image->type, kImageLibrary);
    EXPECT_EQ(lazy->GetPixels(0), nullptr) << "read from the file only when shown";
    // Loads the pixels now, although the stream used for the table has been closed, so the image
    // has to reach the file by itself.
    ASSERT_EQ(lazy->AcquireImage(), 0);
    // The picture is 30 pixels wide but its buffer is 32. The image rect still reports the
    // picture's own height of 20.
    EXPECT_EQ(lazy->GetBufferRect(0).Width(), 32);
    EXPECT_EQ(lazy->GetImageRect().Height(), 20);
    lazy->ReleaseImage();
    // No other user holds the image, so giving it up unloads the pixels again.
    EXPECT_EQ(lazy->GetPixels(0), nullptr);
}

TEST_F(TextureTableTest, DeeplyNestedFormsAreSkipped)
{
    // 20000 forms, each inside the last, with a table at the bottom: too deep for a
    // library file, and too deep to follow one call per level.
    const int32_t depth = 20000;
    Bytes bytes;
    const Bytes table = ChunkWriter{}.Open(kChunkTextureTable).Open(kChunkTextureEntry).Long(kChunkTextureId, 1).Name("deep").Close().Close().Done();
    // Stores a 32-bit value with its highest byte first, as the chunk headers need.
    const auto put32 = [&bytes](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    // Each level takes 12 bytes: tag, length and form type. The table's bytes follow the last
    // level.
    bytes.resize(static_cast<size_t>(depth) * 12 + table.size());
    for (int32_t i = 0; i < depth; ++i) {
        const size_t at = static_cast<size_t>(i) * 12;
        put32(at, kChunkForm);
        // A length covers all that follows the tag and the length itself, up to the end of the
        // bytes. At the innermost level that is the table plus 4 for the form type, and each level
        // further out adds 12.
        put32(at + 4, static_cast<uint32_t>(bytes.size() - at - 8));
        put32(at + 8, kFormDesign);
    }
    std::copy(table.begin(), table.end(), bytes.begin() + static_cast<std::ptrdiff_t>(depth) * 12);
    V_TextureList* list = NewList();
    V_Object3D* user = NewGroup();
    ReadStream s(bytes);
    gTextureLibrary->BeginDocument(nullptr, list);
    user->SetTexture(gTextureLibrary->TextureForId(1), kSideInside);
    // Forms nested too deep are skipped and not reported as an error, so the answer is still 0.
    EXPECT_EQ(gTextureLibrary->SerializeForm(s), 0);
    gTextureLibrary->EndDocument(nullptr);
    ASSERT_NE(user->outsideTexture, nullptr);
    EXPECT_STREQ(user->outsideTexture->name, kTextureDefaultName) << "the table was never reached";

    // Two levels deep, as a library file might be, it is read.
    Bytes shallow;
    ChunkWriter w;
    uint32_t form = kFormDesign;
    // Each form needs its type written right after it is opened. The table's bytes then go inside
    // the second one.
    w.Open(kChunkForm);
    EXPECT_EQ(w.s.ReadWriteValue(&form, kValueBig32), 0);
    w.Open(kChunkForm);
    EXPECT_EQ(w.s.ReadWriteValue(&form, kValueBig32), 0);
    Bytes copy = table;
    EXPECT_EQ(w.s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    // Ends the two forms only, since the table's bytes already hold their own complete chunks.
    w.Close().Close();
    V_TextureList* other = NewList();
    V_Object3D* second = NewGroup();
    ReadStream s2(w.Done());
    gTextureLibrary->BeginDocument(nullptr, other);
    second->SetTexture(gTextureLibrary->TextureForId(1), kSideInside);
    EXPECT_EQ(gTextureLibrary->SerializeForm(s2), 0);
    gTextureLibrary->EndDocument(nullptr);
    // The same table bytes fill the placeholder here, so it was the depth and not the table that
    // kept it from being read above.
    EXPECT_STREQ(second->outsideTexture->name, "deep");
}

}  // namespace
