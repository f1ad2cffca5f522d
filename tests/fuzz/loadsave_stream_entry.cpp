// Fuzz entry: the bytes as the stream "LOADSAVE" of a container's storage, read through the
// storage stream into a fresh design document, as an embedded design is loaded. Whatever the
// reader answered, every storage and stream goes away again; a document that read must
// write itself into another storage, read back from there and write as many bytes again.
#include <cstdlib>
#include <string>
#include <vector>

#include "document/doc_window.h"
#include "document/layers.h"
#include "editors/design_document.h"
#include "files/ole_transfer.h"
#include "framework/v_object.h"
#include "plat/msgbox.h"
#include "plat/ole.h"
#include "scene/texture.h"
#include "tests/fuzz/document_round_trip.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fuzz {

namespace {

void StartOnce()
{
    static const bool started = [] {
        StartHeadlessScreen();
        const std::string home = std::string(ScratchFolder()) + "loadsave_config";
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return 1; });
        gDocumentAlertHook = [](const char*) {};
        if (gTextureLibrary == nullptr)
            Require(CreateTextureLibrary() == 0, "the texture library is made");
        InstallLayerSceneServices();
        gMaxNameLength = 255;
        return true;
    }();
    (void)started;
}

plat::IStorage* NewStorage()
{
    plat::IStorage* storage = nullptr;
    Require(plat::StgCreateDocfileInMemory(plat::STGM_CREATE | plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE,
                                           &storage) == plat::S_OK,
            "a storage is made");
    return storage;
}

// The storage's "LOADSAVE" read into a new design; the design and the reader's answer.
V_DesignDocument* ReadFrom(plat::IStorage* storage, int32_t& result)
{
    plat::IStream* stream = nullptr;
    Require(storage->OpenStream(kDocumentStreamName, nullptr, plat::STGM_READWRITE | plat::STGM_SHARE_EXCLUSIVE, 0,
                                &stream) == plat::S_OK,
            "the stream is there");
    auto* doc = NewObject<V_DesignDocument>();
    Require(doc != nullptr && doc->Init(nullptr) == 0, "a design is made");
    auto* reader = NewObject<V_StorageStream>();
    Require(reader != nullptr && reader->Init(stream, kStorageStreamRead) == 0, "a storage stream reads");
    result = doc->Serialize(*reader);
    (void)reader->Close();
    reader->Destroy();
    stream->Release();
    return doc;
}

std::vector<uint8_t> StreamBytes(plat::IStorage* storage)
{
    plat::IStream* stream = nullptr;
    Require(storage->OpenStream(kDocumentStreamName, nullptr, plat::STGM_READ, 0, &stream) == plat::S_OK,
            "the written stream is there");
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    uint32_t got = 0;
    while (stream->Read(buffer, sizeof buffer, &got) == plat::S_OK && got > 0)
        out.insert(out.end(), buffer, buffer + got);
    stream->Release();
    return out;
}

// A new storage whose "LOADSAVE" holds the design.
plat::IStorage* WriteInto(V_DesignDocument* doc)
{
    plat::IStorage* storage = NewStorage();
    plat::IStream* target = nullptr;
    Require(storage->CreateStream(kDocumentStreamName, plat::STGM_CREATE | plat::STGM_READWRITE, 0, 0, &target) ==
                plat::S_OK,
            "the stream is made");
    auto* writer = NewObject<V_StorageStream>();
    Require(writer != nullptr && writer->Init(target, kStorageStreamWrite) == 0, "a storage stream writes");
    Require(doc->Serialize(*writer) == 0 && writer->Close() == 0, "a read design writes into a storage");
    writer->Destroy();
    target->Release();
    return storage;
}

}  // namespace

void LoadSaveStreamEntry(const uint8_t* data, size_t size)
{
    if (size > (1u << 18))
        return;
    StartOnce();
    const int32_t live = plat::test::LiveOleObjects();
    {
        plat::IStorage* storage = NewStorage();
        plat::IStream* stream = nullptr;
        Require(storage->CreateStream(kDocumentStreamName, plat::STGM_CREATE | plat::STGM_READWRITE, 0, 0, &stream) ==
                    plat::S_OK,
                "the stream is made");
        uint32_t written = 0;
        Require(stream->Write(data, static_cast<uint32_t>(size), &written) == plat::S_OK && written == size,
                "the bytes go in");
        stream->Release();
        int32_t result = 0;
        V_DesignDocument* first = ReadFrom(storage, result);
        storage->Release();
        if (result == 0) {
            // What was read writes itself into another storage, reads back from there and
            // writes as many bytes again.
            plat::IStorage* copy = WriteInto(first);
            const size_t once = StreamBytes(copy).size();
            int32_t again = -1;
            V_DesignDocument* second = ReadFrom(copy, again);
            copy->Release();
            Require(again == 0, "what a design wrote into a storage reads back");
            plat::IStorage* twice = WriteInto(second);
            Require(StreamBytes(twice).size() == once, "a design written twice keeps its size");
            twice->Release();
            ReleaseDocument(second);
        }
        ReleaseDocument(first);
    }
    Require(plat::test::LiveOleObjects() == live, "every storage and stream went away");
}

}  // namespace fuzz
