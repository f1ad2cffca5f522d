// What the library file tests share: clips made as the editors make them, libraries
// written byte by byte, and the index of a list compared with a fresh read of the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue/library_file.h"
#include "catalogue_test_support.h"
#include "editors/clip_stream.h"
#include "framework/typed_field.h"
#include "framework/v_file_stream.h"
#include "framework/v_stream.h"

namespace catalogue_test {

// One record as the tests compare it.
using IndexRow = std::tuple<std::string, uint32_t, int32_t, int32_t>;  // name ("" none), kind, offset, size
using Index = std::vector<IndexRow>;

inline Index IndexOf(const V_LibraryEntryList& list)
{
    Index rows;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const V_LibraryEntry* e = list.Entry(i);
        rows.emplace_back(e->GetName() != nullptr ? e->GetName() : "", e->GetKind(), e->GetOffset(), e->GetSize());
    }
    return rows;
}

// Big-endian helpers for bytes made by hand.
inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return (static_cast<uint32_t>(b.at(at)) << 24) | (static_cast<uint32_t>(b.at(at + 1)) << 16) |
           (static_cast<uint32_t>(b.at(at + 2)) << 8) | b.at(at + 3);
}
inline void PutChunk(std::vector<uint8_t>& b, const char (&tag)[5], const std::vector<uint8_t>& data)
{
    Put32(b, FourCC(tag));
    Put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        b.push_back(0);
}
// 'NAME' data: typed field 112 (length byte, text, a pad when the length is even).
inline std::vector<uint8_t> NameData(const std::string& name)
{
    // Reserved up front: GCC 12 at -O3 misreads growing a one-byte vector as overrunning it.
    std::vector<uint8_t> d;
    d.reserve(name.size() + 2);
    d.push_back(static_cast<uint8_t>(name.size()));
    d.insert(d.end(), name.begin(), name.end());
    if (name.size() % 2 == 0)
        d.push_back(0);
    return d;
}
// A library of the given entry bodies (kind word and chunks each).
inline std::vector<uint8_t> LibraryOf(const std::vector<std::vector<uint8_t>>& bodies)
{
    std::vector<uint8_t> cat;
    Put32(cat, FourCC("VCLP"));
    for (const auto& body : bodies) {
        std::vector<uint8_t> form;
        Put32(form, FourCC("VCLP"));
        form.insert(form.end(), body.begin(), body.end());
        PutChunk(cat, "FORM", form);
    }
    std::vector<uint8_t> file;
    PutChunk(file, "CAT ", cat);
    return file;
}
// An entry body: the kind word, a 'NAME' when `name` is not empty, and `extra` bytes of
// an object chunk the index passes over.
inline std::vector<uint8_t> Body(uint32_t kind, const std::string& name, size_t extra)
{
    std::vector<uint8_t> b;
    Put32(b, kind);
    if (!name.empty())
        PutChunk(b, "NAME", NameData(name));
    if (extra > 0) {
        std::vector<uint8_t> data(extra);
        for (size_t i = 0; i < extra; ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        PutChunk(b, "PRSM", data);
    }
    return b;
}

// A clip as the editors leave it in the clipboard stream: kind word and chunks. A body
// of odd length ends in a chunk whose pad is dropped, as a clip may.
inline void FillClip(V_Stream& clip, const std::vector<uint8_t>& body)
{
    ASSERT_EQ(BeginClip(clip, Get32(body, 0)), 0);
    ASSERT_EQ(clip.ReadWrite(const_cast<uint8_t*>(body.data()) + 4, static_cast<int32_t>(body.size()) - 4), 0);
    (void)clip.SetMode(kStreamReading);
}

// A library file opened as the library window opens it.
class LibraryFile {
public:
    explicit LibraryFile(const std::string& path)
    {
        stream = NewObject<V_FileStream>();
        EXPECT_EQ(stream->InitFromPath(path), 0);
        EXPECT_EQ(stream->Open(), 0);
    }
    ~LibraryFile() { stream->Destroy(); }
    LibraryFile(const LibraryFile&) = delete;
    LibraryFile& operator=(const LibraryFile&) = delete;
    V_FileStream* stream = nullptr;
};

// A list that frees itself.
template <class List>
class ListHolder {
public:
    ListHolder()
    {
        list = NewObject<List>();
        EXPECT_EQ(list->InitList(), 0);
    }
    ~ListHolder() { list->Destroy(); }
    ListHolder(const ListHolder&) = delete;
    ListHolder& operator=(const ListHolder&) = delete;
    List* operator->() const { return list; }
    List& operator*() const { return *list; }
    List* list = nullptr;
};

// The index a fresh read of the file gives, and that read's result.
template <class List = V_LibraryEntryList>
inline Index FreshIndex(const std::string& path, int32_t* result = nullptr)
{
    LibraryFile file(path);
    ListHolder<List> list;
    const int32_t r = list->Serialize(*file.stream);
    if (result != nullptr)
        *result = r;
    return IndexOf(*list);
}

}  // namespace catalogue_test
