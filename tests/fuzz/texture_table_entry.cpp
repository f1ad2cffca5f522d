// Fuzz entry: the texture table 'TXTB' read as a document's (from memory, images kept) and
// as a texture library's (from a file, images read again from it when shown), with users
// registered on the placeholders of ids 1 to 3 the way object chunks leave them.
#include <string>
#include <vector>

#include "framework/drawing_layer.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"
#include "plat/msgbox.h"
#include "plat/window.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

void StartOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        // Image files a table names may be refused with an alert: answered at once.
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return 1; });
        Require(CreateTextureLibrary() == 0, "the texture library is made");
        gMaxNameLength = 255;
        return true;
    }();
    (void)started;
}

bool InList(const V_TextureList* list, const V_Texture* t)
{
    for (int32_t i = 0; i < list->Count(); ++i)
        if (list->Item(i) == t)
            return true;
    return false;
}

// One pass over `stream`; checks that users only hold textures of the list and that the
// pass left everything unnumbered; then writes the table again and shows every texture.
void ReadPass(V_Stream& stream, V_FileStream* file, bool library)
{
    V_TextureList* list = NewObject<V_TextureList>();
    Require(list != nullptr && list->InitList() == 0, "a texture list is made");
    V_Scene* scene = NewObject<V_Scene>();
    Require(scene != nullptr, "a scene is made");
    scene->Attach(nullptr);
    std::vector<V_Object3D*> users;
    for (int32_t i = 0; i < 3; ++i) {
        V_Object3D* o = scene->CreateRoot();
        Require(o != nullptr, "an object is made");
        o->Init(scene);
        o->MakeGroup();
        users.push_back(o);
    }
    if (library)
        gTextureLibrary->BeginLibrary(file, list);
    else
        gTextureLibrary->BeginDocument(file, list);
    for (int32_t i = 0; i < 3; ++i) {
        users[static_cast<size_t>(i)]->SetTexture(gTextureLibrary->TextureForId(i + 1), kSideInside);
        users[static_cast<size_t>(i)]->SetBillboardTexture(gTextureLibrary->TextureForId(3 - i));
    }
    const int32_t r = gTextureLibrary->SerializeForm(stream);
    Require(r <= 0, "a table reads as done, refused or cancelled");
    if (library)
        gTextureLibrary->EndLibrary(file);
    else
        gTextureLibrary->EndDocument(file);
    for (V_Object3D* o : users) {
        for (V_Texture* t : {o->outsideTexture, o->billboardTexture}) {
            Require(t == nullptr || InList(list, t), "users hold only textures of the list");
        }
    }
    for (int32_t i = 0; i < list->Count(); ++i) {
        V_Texture* t = list->Item(i);
        Require(t->fileId == kTextureUnnumbered, "a pass leaves its textures unnumbered");
        Require(t->name[kTextureNameCapacity - 1] == '\0', "names end inside their field");
        if (t->AcquireImage() == 0)
            t->ReleaseImage();
    }
    // What was read can be written again.
    V_Stream out(kStreamWriting);
    gTextureLibrary->BeginDocument(nullptr, list);
    for (int32_t i = 0; i < list->Count(); ++i)
        (void)gTextureLibrary->IdForTexture(list->Item(i));
    Require(gTextureLibrary->SerializeForm(out) == 0, "a table read can be written to memory");
    gTextureLibrary->EndDocument(nullptr);

    for (V_Object3D* o : users)
        o->Destroy();
    scene->Destroy();
    while (list->Count() > 0) {
        V_Texture* t = list->Item(list->Count() - 1);
        t->DetachAllUsers();
        t->Delete();
    }
    list->Destroy();
    // Holders belong to the library; free them so each run starts alike.
    while (gTextureLibrary->ImageCount() > 0)
        gTextureLibrary->images->Item(gTextureLibrary->ImageCount() - 1)->Destroy();
}

}  // namespace

void TextureTableEntry(const uint8_t* data, size_t size)
{
    StartOnce();
    {
        V_Stream in(kStreamWriting);
        std::vector<uint8_t> copy(data, data + size);
        if (!copy.empty())
            (void)in.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
        (void)in.SetMode(kStreamReading);
        (void)in.SetPosition(0);
        ReadPass(in, nullptr, false);
    }
    const std::string path = std::string(ScratchFolder()) + "table.vtl";
    V_FileStream file;
    Require(file.InitFromPath(path) == 0, "the scratch file is named");
    (void)file.SetMode(kStreamWriting);
    if (file.Open() != 0)
        return;
    std::vector<uint8_t> copy(data, data + size);
    if (!copy.empty())
        (void)file.ReadWrite(copy.data(), static_cast<int32_t>(copy.size()));
    if (file.CloseFile() != 0)
        return;
    (void)file.SetMode(kStreamReading);
    if (file.Open() != 0)
        return;
    ReadPass(file, &file, true);
    (void)file.CloseFile();
}

}  // namespace fuzz
