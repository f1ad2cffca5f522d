// A small reader of AVI files for the tests: the RIFF chunk tree, every size checked
// against its parent, so a damaged file gives `ok` false instead of a read out of bounds.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace avi_riff {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    std::string id;        // "RIFF", "LIST", "strh", ...
    std::string listType;  // for RIFF and LIST: "AVI ", "hdrl", "movi", ...
    size_t data = 0;       // offset of the data (after a list's type)
    size_t size = 0;       // bytes of data
    std::vector<Chunk> children;
};

inline uint32_t Le32(const Bytes& b, size_t at)
{
    return at + 4 <= b.size() ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                    uint32_t{b[at + 3]} << 24
                              : 0;
}
inline uint16_t Le16(const Bytes& b, size_t at)
{
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
inline uint64_t Le64(const Bytes& b, size_t at) { return Le32(b, at) | uint64_t{Le32(b, at + 4)} << 32; }

struct File {
    Bytes bytes;
    std::vector<Chunk> top;  // the RIFF segments
    bool ok = false;

    // Chunks of [begin, end) into `out`; false when one passes the end.
    bool Parse(size_t begin, size_t end, std::vector<Chunk>& out, int depth)
    {
        if (depth > 8)
            return false;
        size_t at = begin;
        while (at < end) {
            if (end - at < 8)
                return false;
            Chunk c;
            c.id.assign(reinterpret_cast<const char*>(&bytes[at]), 4);
            const size_t size = Le32(bytes, at + 4);
            if (size > end - at - 8)
                return false;
            if (c.id == "RIFF" || c.id == "LIST") {
                if (size < 4)
                    return false;
                c.listType.assign(reinterpret_cast<const char*>(&bytes[at + 8]), 4);
                c.data = at + 12;
                c.size = size - 4;
                if (!Parse(c.data, c.data + c.size, c.children, depth + 1))
                    return false;
            } else {
                c.data = at + 8;
                c.size = size;
            }
            out.push_back(std::move(c));
            at += 8 + size + (size & 1);
            if (at > end)
                return false;
        }
        return true;
    }

    explicit File(Bytes data) : bytes(std::move(data)) { ok = Parse(0, bytes.size(), top, 0); }
    static File Load(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return File(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    // The first chunk with that id (or list of that type) anywhere below `in`, depth first.
    static const Chunk* Find(const std::vector<Chunk>& in, const std::string& name)
    {
        for (const Chunk& c : in) {
            if (c.id == name || c.listType == name)
                return &c;
            if (const Chunk* below = Find(c.children, name))
                return below;
        }
        return nullptr;
    }
    const Chunk* Find(const std::string& name) const { return Find(top, name); }

    // Frame chunks ('00db' / '00dc') of every segment, in order.
    std::vector<const Chunk*> Frames() const
    {
        std::vector<const Chunk*> out;
        for (const Chunk& segment : top)
            for (const Chunk& list : segment.children)
                if (list.listType == "movi")
                    for (const Chunk& c : list.children)
                        if (c.id == "00db" || c.id == "00dc")
                            out.push_back(&c);
        return out;
    }

    // 'strh' fields by byte offset: 20 scale, 24 rate, 32 length, 36 buffer size.
    uint32_t StreamHeader(size_t offset) const
    {
        const Chunk* strh = Find("strh");
        return strh != nullptr && offset + 4 <= strh->size ? Le32(bytes, strh->data + offset) : 0;
    }

    struct IndexEntry {
        std::string id;
        uint32_t flags, offset, size;
    };
    std::vector<IndexEntry> Index() const
    {
        std::vector<IndexEntry> out;
        const Chunk* idx = Find("idx1");
        if (idx == nullptr)
            return out;
        for (size_t at = idx->data; at + 16 <= idx->data + idx->size; at += 16)
            out.push_back({std::string(reinterpret_cast<const char*>(&bytes[at]), 4), Le32(bytes, at + 4),
                           Le32(bytes, at + 8), Le32(bytes, at + 12)});
        return out;
    }
};

}  // namespace avi_riff
