// Texture records and lists: image use counts, file ids of a document pass, capped and
// unique names, byte-order sorting, and moving users between textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scene/texture.h"
#include "scene/texture_image.h"
#include "texture_fixture.h"

namespace {

using scene_test::TextureFixture;

// Stand-ins for users that are only counted, never called.
V_Surface* FakeSurface(uintptr_t n) { return reinterpret_cast<V_Surface*>(0x1000 * n); }
// Different n give different non-null addresses, so FakeFeature(9) is 0x9000, while n = 0 would
// give null. A surface and a feature made from the same n share an address.
V_Feature* FakeFeature(uintptr_t n) { return reinterpret_cast<V_Feature*>(0x1000 * n); }

// One texture whose image sits in a library file, so the tests can watch it load and unload.
class TextureUses : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        offset_ = WriteLibraryFile("uses.vtx", 10, 16, 16);
        list_ = NewList();
        texture_ = NewTexture(list_, "brick");
        texture_->image = LibraryHolder("uses.vtx", offset_);
    }
    // The image counts as loaded when it has a port for index 0. The texture must have an image
    // holder, since the pointer is not checked.
    bool Loaded() const { return texture_->image->GetPort(0) != nullptr; }

    int32_t offset_ = 0;
    V_TextureList* list_ = nullptr;
    V_Texture* texture_ = nullptr;
};

// A use is counted per side, not per object: one side adds 1, kSideBoth adds 2. The counts run 1,
// 3, 3, 2, 3, 2, 1, 1, 0, and the image is unloaded only at the last step, when they reach 0.
TEST_F(TextureUses, FirstUserLoadsLastUserUnloads)
{
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    // Each step: the action, then whether the image is loaded, the holder's use count and
    // the record's user uses.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool loaded;
        int32_t holderUses, userUses;
    };
    V_Pixmap* firstPixels = nullptr;
    const Step steps[] = {
        {"a shows it", [&] { a->SetTexture(texture_, kSideInside); firstPixels = texture_->GetPixels(0); }, true, 1, 1},
        {"b shows it", [&] { b->SetTexture(texture_, kSideBoth); }, true, 3, 3},
        {"a again on its side", [&] { a->SetTexture(texture_, kSideInside); }, true, 3, 3},
        {"a leaves", [&] { a->SetTexture(nullptr, kSideInside); }, true, 2, 2},
        {"a surface", [&] { EXPECT_EQ(texture_->AddSurfaceUser(FakeSurface(1)), 0); }, true, 3, 3},
        {"b leaves its outside", [&] { b->SetTexture(nullptr, kSideInside); }, true, 2, 2},
        {"the surface leaves", [&] { texture_->RemoveSurfaceUser(FakeSurface(1)); }, true, 1, 1},
        {"one that never came", [&] { texture_->RemoveFeatureUser(FakeFeature(9)); }, true, 1, 1},
        {"b goes", [&] { DestroyObject(b); }, false, 0, 0},
    };
    // The steps share one texture and build on the counts left before them, so moving or dropping
    // a row changes the numbers expected after it.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(Loaded(), s.loaded);
        EXPECT_EQ(texture_->image->useCount, s.holderUses);
        EXPECT_EQ(texture_->userImageUses, s.userUses);
        if (s.loaded) {
            EXPECT_EQ(texture_->GetPixels(0), firstPixels) << "loaded once, kept while used";
        }
    }
    EXPECT_EQ(texture_->ObjectUserCount(), 0);
}

TEST_F(TextureUses, NumberedTexturesLoadOnlyWhenReacquired)
{
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    // With a file id set, the texture records its users but takes no image use for them: two
    // objects and a feature register here while the use count stays 0 and nothing loads.
    texture_->fileId = 3;
    a->SetTexture(texture_, kSideInside);
    b->SetBillboardTexture(texture_);
    EXPECT_EQ(texture_->AddFeatureUser(FakeFeature(2)), 0);
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(texture_->image->useCount, 0);
    EXPECT_EQ(texture_->ObjectUserCount(), 2);

    // Reacquiring clears the file id and takes one use per recorded user: two object entries and
    // one feature give 3.
    ASSERT_EQ(texture_->ReacquireUsers(), 0);
    EXPECT_EQ(texture_->fileId, kTextureUnnumbered);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(texture_->image->useCount, 3);
    EXPECT_EQ(texture_->userImageUses, 3);
    EXPECT_EQ(texture_->ObjectUserCount(), 2) << "no user is appended twice";
    EXPECT_EQ(texture_->FeatureUserCount(), 1);

    // The Texture Bar's preview takes a use of its own.
    ASSERT_EQ(texture_->AcquireImage(), 0);
    // The three users leave in turn, and the use taken by AcquireImage alone keeps the image
    // loaded until ReleaseImage gives it back.
    DestroyObject(a);
    DestroyObject(b);
    texture_->RemoveFeatureUser(FakeFeature(2));
    EXPECT_TRUE(Loaded());
    texture_->ReleaseImage();
    EXPECT_FALSE(Loaded());
    texture_->ReleaseImage();  // one too many changes nothing
    EXPECT_EQ(texture_->image->useCount, 0);
}

TEST_F(TextureUses, LockingKeepsThePixelsOfImagesInUse)
{
    V_Texture* idle = NewTexture(list_, "idle");
    // idle gets real pixels but no user and no acquired use, so the lock has an image with pixels
    // that it must pass over.
    idle->image = gTextureLibrary->NewImage(kImageEmbedded);
    V_Offscreen* picture = Picture(4, 4);
    ASSERT_EQ(idle->SetImageFromOffscreen(picture), 0);
    picture->Dispose();
    ASSERT_EQ(texture_->AcquireImage(), 0);
    V_Pixmap* used = texture_->GetPixels(0);
    V_Pixmap* unused = idle->GetPixels(0);
    gTextureLibrary->LockImages();
    gTextureLibrary->LockImages();  // nested: only the outermost pair locks
    EXPECT_EQ(used->DrawingLevel(), 1);
    EXPECT_EQ(unused->DrawingLevel(), 0) << "an image nothing shows stays unlocked";
    // The depth goes from 2 to 1 here, so the pixels stay locked; the next call brings it to 0 and
    // unlocks them.
    gTextureLibrary->UnlockImages();
    EXPECT_EQ(used->DrawingLevel(), 1);
    gTextureLibrary->UnlockImages();
    EXPECT_EQ(used->DrawingLevel(), 0);
    gTextureLibrary->UnlockImages();  // unbalanced: nothing moves
    EXPECT_EQ(used->DrawingLevel(), 0);
    EXPECT_EQ(gTextureLibrary->LockDepth(), 0);
    texture_->ReleaseImage();
}

TEST_F(TextureUses, ImagesThatCannotLoadTakeNoUse)
{
    // bare has no image holder at all. Calls that need one answer -1, and the getters answer null,
    // an empty rectangle or black.
    V_Texture* bare = NewTexture(list_, "bare");
    EXPECT_EQ(bare->AddSurfaceUser(FakeSurface(1)), -1);
    EXPECT_EQ(bare->AcquireImage(), -1);
    EXPECT_EQ(bare->GetPixels(0), nullptr);
    EXPECT_TRUE(bare->GetBufferRect(0).IsEmpty());
    EXPECT_EQ(bare->GetImageColor(), (RGB48{0, 0, 0}));
    V_Stream out(kStreamWriting);
    EXPECT_EQ(bare->WriteImageChunk(out), -1);
    bare->RemoveSurfaceUser(FakeSurface(1));

    // A holder whose file went: registering answers the error and takes nothing, and the
    // user's leaving does not take another user's use.
    V_Texture* gone = NewTexture(list_, "gone");
    gone->image = LibraryHolder("missing.vtx", 0);
    V_Texture* fine = texture_;
    fine->image = gone->image;
    EXPECT_NE(gone->AddSurfaceUser(FakeSurface(1)), 0);
    EXPECT_EQ(gone->image->useCount, 0);
    gone->RemoveSurfaceUser(FakeSurface(1));
    EXPECT_EQ(gone->image->useCount, 0);
    EXPECT_EQ(gone->userImageUses, 0);
    (void)fine;
}

TEST_F(TextureFixture, FileIdsOfADocumentPass)
{
    V_TextureList* list = NewList();
    V_Texture* a = NewTexture(list, "a");
    V_Texture* b = NewTexture(list, "b");
    a->fileId = 7;  // left over: the pass starts by clearing
    EXPECT_EQ(gTextureLibrary->IdForTexture(a), kTextureNoId) << "no list bound";
    gTextureLibrary->BeginDocument(nullptr, list);
    EXPECT_EQ(a->fileId, kTextureUnnumbered);
    EXPECT_EQ(gTextureLibrary->IdForTexture(nullptr), kTextureNoId);
    // Ids are handed out in order of first request, not of place in the list: b asks first and
    // gets 1, a gets 2, and asking for b again repeats 1.
    EXPECT_EQ(gTextureLibrary->IdForTexture(b), 1);
    EXPECT_EQ(gTextureLibrary->IdForTexture(a), 2);
    EXPECT_EQ(gTextureLibrary->IdForTexture(b), 1);
    EXPECT_EQ(gTextureLibrary->NextFileId(), 3);

    // Reading: known ids find their texture, others make a placeholder once.
    EXPECT_EQ(gTextureLibrary->TextureForId(2), a);
    // Id 40 belongs to no texture yet, so a new one joins the list with that id, the default name
    // and no image. A second request finds it, which keeps the list at 3.
    V_Texture* placeholder = gTextureLibrary->TextureForId(40);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->fileId, 40);
    EXPECT_STREQ(placeholder->name, kTextureDefaultName);
    EXPECT_EQ(placeholder->image, nullptr);
    EXPECT_EQ(gTextureLibrary->TextureForId(40), placeholder);
    EXPECT_EQ(list->Count(), 3);
    for (const int32_t bad : {kTextureNoId, -1, 0, -77}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(gTextureLibrary->TextureForId(bad), nullptr);
    }
    EXPECT_EQ(list->Count(), 3);

    // Ending the pass unbinds the list and clears the ids, the placeholder's included, so an id
    // from this pass finds nothing afterwards.
    gTextureLibrary->EndDocument(nullptr);
    EXPECT_EQ(gTextureLibrary->BoundList(), nullptr);
    for (int32_t i = 0; i < list->Count(); ++i)
        EXPECT_EQ(list->Item(i)->fileId, kTextureUnnumbered);
    EXPECT_EQ(gTextureLibrary->TextureForId(1), nullptr);

    // The library pass hands out ids as a document pass does but also raises the mode flag, which
    // EndLibrary must lower again.
    gTextureLibrary->BeginLibrary(nullptr, list);
    EXPECT_EQ(gTextureLibraryMode, 1);
    EXPECT_EQ(gTextureLibrary->IdForTexture(a), 1) << "every pass counts from 1";
    gTextureLibrary->EndLibrary(nullptr);
    EXPECT_EQ(gTextureLibraryMode, 0);
}

TEST_F(TextureFixture, NamesAreCutAndMadeUnique)
{
    V_TextureList* list = NewList();
    V_Texture* t = NewTexture(list, "");
    const std::string longName(80, 'x');
    t->SetName(longName);
    EXPECT_EQ(std::string(t->name), std::string(63, 'x'));
    EXPECT_EQ(t->name[63], '\0');
    // The five characters include a zero at index 2, where the name ends. Index 3 would hold 'c'
    // if copying went on past it, or 'x' if the long name before it were not wiped.
    t->SetName(std::string("ab\0cd", 5));
    EXPECT_STREQ(t->name, "ab");
    EXPECT_EQ(t->name[3], '\0') << "the field's tail is cleared";

    // A plus is added until the name is free, and the first one comes even when no other texture
    // has the name, as with "alone". At 63 characters the plus replaces a letter from the end: 63
    // q's become 62 and a plus, then 61 and two. A name of 63 pluses has nothing left to change
    // and stays a duplicate.
    const struct {
        std::string taken;  // names already in the list ("|"-separated)
        std::string name;
        std::string unique;
    } cases[] = {
        {"brick", "brick", "brick+"},
        {"brick|brick+", "brick", "brick++"},
        {"", "alone", "alone+"},
        {std::string(63, 'q'), std::string(63, 'q'), std::string(62, 'q') + "+"},
        {std::string(62, 'q') + "+", std::string(62, 'q') + "+", std::string(61, 'q') + "++"},
        {std::string(63, '+'), std::string(63, '+'), std::string(63, '+')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unique);
        V_TextureList* names = NewList();
        size_t start = 0;
        while (!c.taken.empty() && start <= c.taken.size()) {
            // Without another bar, find answers npos, which min turns into the string's end. For
            // "brick|brick+" the pieces are 0 to 5 and 6 to 12; start then becomes 13, past the
            // length of 12, and the loop ends.
            const size_t bar = std::min(c.taken.find('|', start), c.taken.size());
            NewTexture(names, c.taken.substr(start, bar - start).c_str());
            start = bar + 1;
        }
        V_Texture* made = NewTexture(names, c.name.c_str());
        made->MakeUniqueName();
        EXPECT_EQ(std::string(made->name), c.unique);
    }
}

TEST_F(TextureFixture, ListsSortByByteOrder)
{
    V_TextureList* list = NewList();
    // 'B' and 'Z' have lower codes than 'a', and a space is lower than 'b', so capitals lead and
    // "a b" comes before "ab". A shorter name precedes one that continues it.
    for (const char* name : {"abc", "ab", "b", "B", "a", "Zebra", "a b"})
        NewTexture(list, name);
    list->Sort();
    std::vector<std::string> order;
    for (int32_t i = 0; i < list->Count(); ++i)
        order.emplace_back(list->Item(i)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "Zebra", "a", "a b", "ab", "abc", "b"}));
    EXPECT_EQ(list->FindByName("ab"), list->Item(4));
    EXPECT_EQ(list->FindByName("abcd"), nullptr);
}

TEST_F(TextureFixture, LoadingRefusesWhatItCannotRead)
{
    V_TextureList* list = NewList();
    NewTexture(list, "wall");
    const struct {
        const char* file;
        const char* name;
    } cases[] = {
        {"wall.pic", "wall"},     // not a BMP or DIB
        {"wall.txt", "other"},
        {"missing.bmp", "wall"},  // a taken name: the failed texture is not kept either
        {"missing.dib", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        V_FileStream file;
        // This must succeed in each row, so that the refusal below comes from LoadTexture and not
        // from naming the file.
        ASSERT_EQ(file.InitFromPath(dir_ + c.file), 0);
        // A non-null start value shows that LoadTexture itself clears the result on failure.
        V_Texture* out = reinterpret_cast<V_Texture*>(1);
        EXPECT_NE(list->LoadTexture(c.name, file, &out), 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(list->Count(), 1);
        EXPECT_EQ(gTextureLibrary->ImageCount(), 0) << "the holder made for the read is freed";
    }
}

TEST_F(TextureFixture, DetachingTakesOnlyWhatHoldsTheTexture)
{
    V_TextureList* list = NewList();
    V_Texture* t = NewTexture(list, "t");
    V_Texture* other = NewTexture(list, "other");
    V_Object3D* both = NewGroup();
    V_Object3D* outsideOnly = NewGroup();
    V_Object3D* billboard = NewGroup();
    both->SetTexture(t, kSideBoth);
    outsideOnly->SetTexture(t, kSideInside);
    // kSideOutside fills insideTexture and kSideInside fills outsideTexture, as the checks below
    // show. The constants' names read the other way round from the fields.
    outsideOnly->SetTexture(other, kSideOutside);
    billboard->SetBillboardTexture(t);
    billboard->SetTexture(other, kSideInside);
    // Entries are counted per side: two for both, one for outsideOnly and one for billboard.
    EXPECT_EQ(t->ObjectUserCount(), 4);

    t->DetachAllUsers();
    EXPECT_EQ(t->ObjectUserCount(), 0);
    EXPECT_EQ(both->outsideTexture, nullptr);
    EXPECT_EQ(both->insideTexture, nullptr);
    EXPECT_EQ(outsideOnly->outsideTexture, nullptr);
    EXPECT_EQ(outsideOnly->insideTexture, other);
    EXPECT_EQ(billboard->billboardTexture, nullptr);
    EXPECT_EQ(billboard->outsideTexture, other);
    EXPECT_EQ(other->ObjectUserCount(), 2);
}

TEST_F(TextureFixture, ReplacingMovesEveryUserAndSide)
{
    V_TextureList* list = NewList();
    V_Texture* old = NewTexture(list, "same");
    V_Texture* kept = NewTexture(list, "same");
    V_Texture* third = NewTexture(list, "different");
    V_Object3D* a = NewGroup();
    V_Object3D* b = NewGroup();
    a->SetTexture(old, kSideInside);
    a->SetTexture(third, kSideOutside);
    b->SetTexture(old, kSideOutside);
    b->SetBillboardTexture(old);

    // MergeInto takes the texture to keep first and the one to empty second. It answers 0 and
    // moves nobody when the names differ or both are the same texture.
    EXPECT_EQ(gTextureLibrary->MergeInto(third, old), 0) << "names differ";
    EXPECT_EQ(old->ObjectUserCount(), 3);
    EXPECT_EQ(gTextureLibrary->MergeInto(old, old), 0);
    EXPECT_EQ(gTextureLibrary->MergeInto(kept, old), 1);
    EXPECT_EQ(old->ObjectUserCount(), 0);
    EXPECT_EQ(kept->ObjectUserCount(), 3);
    EXPECT_EQ(a->outsideTexture, kept);
    EXPECT_EQ(a->insideTexture, third);
    EXPECT_EQ(b->insideTexture, kept);
    EXPECT_EQ(b->billboardTexture, kept);
    EXPECT_TRUE(V_TextureLibrary::NamesMatch(nullptr, "x"));
}

TEST_F(TextureFixture, ObjectTextureSides)
{
    V_TextureList* list = NewList();
    V_Texture* t = NewTexture(list, "t");
    V_Object3D* group = NewGroup();
    group->SetTexture(t, kSideInside);
    group->SetTexture(t, kSideInside);
    EXPECT_EQ(t->ObjectUserCount(), 1) << "the texture a side holds already is not registered again";
    // The outside holds t already, so only the inside is registered, which takes the count from 1
    // to 2.
    group->SetTexture(t, kSideBoth);
    EXPECT_EQ(group->insideTexture, t) << "side 1 still sets the inside";
    EXPECT_EQ(t->ObjectUserCount(), 2);
    EXPECT_EQ(group->GetTexture(0), t);
    EXPECT_EQ(group->GetTexture(1), t);
    // Whatever side 3 touches, it must leave no entry behind that clearing both sides would not
    // remove.
    group->SetTexture(t, 3);
    group->ApplyTexture(nullptr, kSideBoth);
    EXPECT_EQ(t->ObjectUserCount(), 0);

    V_Object3D* empty = scene_->CreateRoot();
    empty->Init(scene_);
    objects_.push_back(empty);
    empty->SetTexture(t, kSideBoth);
    EXPECT_EQ(empty->outsideTexture, nullptr);
    EXPECT_EQ(scene_->root->GetTexture(0), nullptr);
    EXPECT_DOUBLE_EQ(group->UnitSizeMetres(), 0.0254);
}

}  // namespace
