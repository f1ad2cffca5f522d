// The trace underlay record: its 'TRAC' body both ways, the chunks in either order, files
// of other types, a second 'FILE', a 'POSN' without an object, and hostile bytes.
#include "document/trace_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "scene/transform.h"

namespace {

namespace fs = std::filesystem;

// Global because the alert hook is a lambda without captures and has no other way to reach the
// test's list.
std::vector<std::string> g_alerts;

// Copies the whole stream from its start and leaves it in writing mode.
std::vector<uint8_t> Bytes(V_Stream& s)
{
    int32_t n = 0;
    s.GetLength(&n);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    // ReadWriteAt moves data in the direction of the current mode. Without this switch the zeros
    // in the buffer would be written over the stream.
    s.SetMode(kStreamReading);
    if (n > 0) {
        EXPECT_EQ(s.ReadWriteAt(out.data(), n, 0), 0);
    }
    s.SetMode(kStreamWriting);
    return out;
}

class TraceRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPlantListServices(V_PlantListServices{});
        g_alerts.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        // The process number keeps test programs that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("yd_trace_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // All three files hold the same single byte, so only the name can tell their types apart.
        for (const char* name : {"plan.bmp", "photo.jpg", "site.dxf"})
            std::ofstream(folder / name) << "x";
    }
    void TearDown() override
    {
        // The groups were set up with the scene, so they go before it. Records are not tracked
        // here, and each test destroys its own.
        for (V_Object3D* o : objects)
            o->Destroy();
        scene->Destroy();
        gDocumentAlertHook = nullptr;
        fs::remove_all(folder);
    }
    // TearDown destroys the group, so tests must not do so themselves.
    V_Object3D* NewGroup()
    {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        o->MakeGroup();
        objects.push_back(o);
        return o;
    }
    // A null file gives an empty record to read into. The record takes over the file stream but
    // only borrows the object.
    V_TraceRecord* NewRecord(const char* file, V_Object3D* object)
    {
        auto* r = NewObject<V_TraceRecord>();
        r->Init();
        r->SetObject(object);
        if (file != nullptr) {
            auto* f = NewObject<V_FileStream>();
            EXPECT_EQ(f->InitFromPath((folder / file).string()), 0);
            r->SetFile(f);
        }
        return r;
    }
    // The body of a record naming `file`, with its chunks in the order given ("PF" or "FP").
    std::vector<uint8_t> Body(const char* file, const char* order, int32_t x = 7)
    {
        // The body is written by hand instead of through the record's Serialize, so that the order
        // of the chunks can be chosen. The stored x is 7 units unless the caller gives another.
        V_Object3D* o = NewGroup();
        o->worldTransform->SetPosition(V_Vector3{x << 16, 2 << 16, 3 << 16});
        V_TraceRecord* r = NewRecord(file, o);
        r->triple[0] = 5 << 16;
        V_Stream s(kStreamWriting);
        int32_t triple[3] = {5 << 16, 0, 1 << 16};
        EXPECT_EQ(SerializeTypedField(s, triple, kFieldVector), 0);
        // Each letter makes one complete chunk, and a letter may be left out: "F" gives the triple
        // and a file without a position.
        for (const char* c = order; *c != '\0'; ++c) {
            if (*c == 'P') {
                EXPECT_EQ(s.BeginChunk(kTagTracePosition), 0);
                EXPECT_EQ(o->worldTransform->SerializePosition(s), 0);
            } else {
                EXPECT_EQ(s.BeginChunk(kTagTraceFile), 0);
                EXPECT_EQ(r->GetFile()->Serialize(s), 0);
            }
            EXPECT_EQ(s.EndChunk(), 0);
        }
        r->Destroy();
        return Bytes(s);
    }
    int32_t Read(const std::vector<uint8_t>& bytes, V_TraceRecord* into)
    {
        V_Stream s(kStreamWriting);
        if (!bytes.empty()) {
            // ReadWrite takes a non-const pointer because it serves both directions. In writing
            // mode it only reads from the buffer, so the cast does not lead to a change of the
            // caller's bytes.
            EXPECT_EQ(s.ReadWrite(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())), 0);
        }
        s.SetMode(kStreamReading);
        // Writing left the position at the end, so the record would find nothing to read without
        // this.
        s.SetPosition(0);
        return into->Serialize(s);
    }

    V_Scene* scene = nullptr;
    std::vector<V_Object3D*> objects;
    fs::path folder;
};

TEST_F(TraceRecords, RoundTripWithTheTripleFirst)
{
    V_Object3D* o = NewGroup();
    o->worldTransform->SetPosition(V_Vector3{1 << 16, 2 << 16, 3 << 16});
    V_TraceRecord* r = NewRecord("plan.bmp", o);
    // A new record starts with 1.0, which is 65536 in 16.16, in both of these fields.
    EXPECT_EQ(r->triple[2], 1 << 16);
    EXPECT_EQ(r->number, 1 << 16);
    // Four different bytes make the byte order visible: the stream must start with 0x12 and have
    // 0x78 at offset 3, the high byte first.
    r->triple[0] = 0x12345678;
    V_Stream s(kStreamWriting);
    ASSERT_EQ(r->Serialize(s), 0);
    r->Destroy();
    const std::vector<uint8_t> bytes = Bytes(s);
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[3], 0x78);
    // The triple takes three times four bytes, so the first chunk's tag starts at offset 12.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "POSN");

    V_Object3D* target = NewGroup();
    V_TraceRecord* back = NewRecord(nullptr, target);
    ASSERT_EQ(Read(bytes, back), 0);
    EXPECT_EQ(back->triple[0], 0x12345678);
    ASSERT_NE(back->GetFile(), nullptr);
    EXPECT_EQ(back->GetFile()->GetFileName(), "plan.bmp");
    EXPECT_EQ(back->GetFile()->FileType(), kTraceTypeBmp);
    EXPECT_EQ(target->worldTransform->Position().y, 2 << 16);
    EXPECT_EQ(target->localTransform->Position().z, 3 << 16);
    EXPECT_TRUE(g_alerts.empty());
    back->Destroy();
}

TEST_F(TraceRecords, ChunksInEitherOrderAndTheOddCases)
{
    // The JPEG row expects -1 and one alert, yet the record still holds the file by name. A
    // position without an object is passed over without an error, and so is a body that ends after
    // the triple.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool withObject;
        int32_t result;
        size_t alerts;
        const char* fileName;  // "" for none
        bool moved = false;    // the object took the stored position
    };
    const std::vector<uint8_t> fileFirst = Body("site.dxf", "FP");
    std::vector<uint8_t> twoFiles = Body("plan.bmp", "F");
    const std::vector<uint8_t> second = Body("site.dxf", "F");
    // Skipping the second body's 12-byte triple leaves only its file chunk. The result is one
    // triple followed by plan.bmp and then site.dxf.
    twoFiles.insert(twoFiles.end(), second.begin() + 12, second.end());
    const Case cases[] = {
        {"'FILE' before 'POSN'", fileFirst, true, 0, 0, "site.dxf", true},
        {"a JPEG", Body("photo.jpg", "PF"), true, -1, 1, "photo.jpg"},
        {"a second 'FILE' replaces the first", twoFiles, true, 0, 0, "site.dxf"},
        {"'POSN' without an object", fileFirst, false, 0, 0, "site.dxf"},
        {"the triple alone", std::vector<uint8_t>(fileFirst.begin(), fileFirst.begin() + 12), true, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_alerts.clear();
        V_Object3D* o = c.withObject ? NewGroup() : nullptr;
        V_TraceRecord* r = NewRecord(nullptr, o);
        EXPECT_EQ(Read(c.bytes, r), c.result);
        EXPECT_EQ(g_alerts.size(), c.alerts);
        if (c.alerts > 0) {
            EXPECT_EQ(g_alerts[0], "\"photo.jpg\" does not have a valid filetype and cannot be loaded.");
        }
        EXPECT_EQ(r->GetFile() != nullptr ? r->GetFile()->GetFileName() : "", c.fileName);
        if (c.moved) {
            // 7 is the x that Body stores by default. Only a row with an object may set moved,
            // since o is null otherwise.
            EXPECT_EQ(o->worldTransform->Position().x, 7 << 16);
        }
        r->Destroy();
    }
}

TEST_F(TraceRecords, EveryTruncationAndByteFlipEndsCleanly)
{
    const std::vector<uint8_t> bytes = Body("plan.bmp", "PF");
    // Fewer than 12 bytes cannot hold the triple, and this is the one part whose loss must be
    // reported as an error.
    for (size_t n = 0; n < 12; ++n) {
        V_TraceRecord* r = NewRecord(nullptr, NewGroup());
        EXPECT_NE(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)), r), 0) << n;
        r->Destroy();
    }
    // Past the triple a cut chunk header ends the list: any code, no crash or leak.
    for (size_t n = 12; n < bytes.size(); ++n) {
        V_TraceRecord* r = NewRecord(nullptr, NewGroup());
        (void)Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)), r);
        r->Destroy();
    }
    // Turns over all eight bits of one byte at a time, so the triple, tags, lengths and contents
    // are each damaged in turn. The result code is not checked; the record only has to survive the
    // read and its own destruction.
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::vector<uint8_t> bad = bytes;
        bad[i] ^= 0xFF;
        V_TraceRecord* r = NewRecord(nullptr, NewGroup());
        (void)Read(bad, r);
        r->Destroy();
    }
}

// Writes the fuzz seeds when YD_WRITE_FUZZ_SEEDS names a folder (run by hand).
TEST_F(TraceRecords, SeedsWrittenOnRequest)
{
    const char* out = std::getenv("YD_WRITE_FUZZ_SEEDS");
    if (out == nullptr)
        GTEST_SKIP();
    // The seeds are the bodies used above in both chunk orders. An ofstream does not create
    // folders, so the named one must already exist.
    for (auto [name, order] : {std::pair{"posn_file.trac", "PF"}, {"file_posn.trac", "FP"}}) {
        const std::vector<uint8_t> bytes = Body("plan.bmp", order);
        std::ofstream(std::string(out) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace
