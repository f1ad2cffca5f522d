// The clipboard frame: type word, flat chunks read to the end with unknown tags passed
// over, the paste test leaving the shared stream as it found it, and clips that were cut
// short or damaged read without running past the data or leaving chunks open.
#include "editors/clip_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kType = FourCC("PRSM");

Bytes Contents(V_Stream& s)
{
    int32_t length = 0;
    (void)s.GetLength(&length);
    Bytes out(static_cast<size_t>(length));
    const int32_t mode = s.Mode();
    const int32_t position = s.Position();
    (void)s.SetMode(kStreamReading);
    if (length > 0) {
        EXPECT_EQ(s.ReadWriteAt(out.data(), length, 0), 0);
    }
    (void)s.SetMode(mode);
    (void)s.SetPosition(position);
    return out;
}

void Load(V_Stream& s, const Bytes& bytes)
{
    (void)s.SetMode(kStreamWriting);
    ASSERT_EQ(s.SetLength(0), 0);
    (void)s.SetPosition(0);
    Bytes copy = bytes;
    if (!copy.empty()) {
        ASSERT_EQ(s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    }
}

void PutChunk(V_Stream& s, const char (&tag)[5], const std::string& body)
{
    ASSERT_EQ(s.BeginChunk(FourCC(tag)), 0);
    std::string copy = body;
    if (!copy.empty()) {
        ASSERT_EQ(s.ReadWrite(copy.data(), static_cast<int32_t>(copy.size())), 0);
    }
    ASSERT_EQ(s.EndChunk(), 0);
}

// A clip of three chunks: an odd-length one (padded), one no reader knows, and a last one.
Bytes SampleClip()
{
    V_Stream s(kStreamWriting);
    EXPECT_EQ(BeginClip(s, kType), 0);
    PutChunk(s, "VERS", "abc");
    PutChunk(s, "ZZZZ", "unknown body");
    PutChunk(s, "DATA", "last");
    return Contents(s);
}

std::string Tag(uint32_t t)
{
    return {static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t)};
}

TEST(ClipStream, CopyEmptiesTheStreamAndWritesTheTypeWordFirst)
{
    V_Stream s(kStreamWriting);
    Load(s, Bytes(40, 0xAB));
    (void)s.SetMode(kStreamReading);
    (void)s.SetPosition(17);
    // A writer that failed halfway left a chunk open on the shared stream.
    (void)s.SetMode(kStreamWriting);
    ASSERT_EQ(s.BeginChunk(FourCC("JUNK")), 0);

    ASSERT_EQ(BeginClip(s, kType), 0);
    EXPECT_EQ(s.Mode(), kStreamWriting);
    EXPECT_EQ(s.ChunkDepth(), 0);
    EXPECT_EQ(Contents(s), (Bytes{'P', 'R', 'S', 'M'}));

    PutChunk(s, "DATA", "xy");
    const Bytes expected = {'P', 'R', 'S', 'M', 'D', 'A', 'T', 'A', 0, 0, 0, 2, 'x', 'y'};
    EXPECT_EQ(Contents(s), expected);
}

TEST(ClipStream, EveryChunkIsVisitedInOrderWhateverItsReaderTook)
{
    V_Stream s(kStreamWriting);
    Load(s, SampleClip());
    ASSERT_EQ(OpenClip(s), 0);
    std::vector<std::string> seen;
    std::string lastBody;
    const int32_t r = ReadClipChunks(s, [&](uint32_t tag) {
        seen.push_back(Tag(tag));
        if (tag == FourCC("DATA")) {
            char body[4] = {};
            EXPECT_EQ(s.ReadWrite(body, 4), 0);
            lastBody.assign(body, 4);
        } else if (tag == FourCC("VERS")) {
            char one = 0;
            EXPECT_EQ(s.ReadWrite(&one, 1), 0);  // reads only part of it
        }
        return 0;
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"VERS", "ZZZZ", "DATA"}));
    EXPECT_EQ(lastBody, "last");
    EXPECT_EQ(s.ChunkDepth(), 0);
}

TEST(ClipStream, AReaderThatStopsOrLeavesChunksOpenDoesNotUpsetTheStream)
{
    // Inside 'ZZZZ' a nested chunk that the handler opens and never closes.
    V_Stream w(kStreamWriting);
    ASSERT_EQ(BeginClip(w, kType), 0);
    ASSERT_EQ(w.BeginChunk(FourCC("ZZZZ")), 0);
    PutChunk(w, "NEST", "inner");
    ASSERT_EQ(w.EndChunk(), 0);
    PutChunk(w, "DATA", "tail");
    const Bytes clip = Contents(w);

    struct Case {
        const char* name;
        int32_t answerAtNest;
        int32_t result;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"handler goes on", 0, 0, {"ZZZZ", "DATA"}},
        {"handler stops", 7, 7, {"ZZZZ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Stream s(kStreamWriting);
        Load(s, clip);
        ASSERT_EQ(OpenClip(s), 0);
        std::vector<std::string> seen;
        const int32_t r = ReadClipChunks(s, [&](uint32_t tag) {
            seen.push_back(Tag(tag));
            if (tag == FourCC("ZZZZ")) {
                EXPECT_EQ(s.ReadChunkHeader(), FourCC("NEST"));
                return c.answerAtNest;
            }
            return 0;
        });
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(s.ChunkDepth(), 0);
        // The stream serves the next Copy as if nothing had happened.
        ASSERT_EQ(BeginClip(s, kType), 0);
        PutChunk(s, "DATA", "ok");
        EXPECT_EQ(Contents(s).size(), 4u + 8u + 2u);
    }
}

TEST(ClipStream, PasteTestLooksAtTheTypeWordAndPutsTheStreamBack)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t mode;
        int32_t position;
        bool answer;
    };
    const Bytes clip = SampleClip();
    Bytes other = clip;
    other[3] = 'X';
    const Case cases[] = {
        {"empty stream", {}, kStreamWriting, 0, false},
        {"shorter than a type word", {'P', 'R', 'S'}, kStreamWriting, 3, false},
        {"type word alone", {'P', 'R', 'S', 'M'}, kStreamWriting, 4, true},
        {"whole clip, after a paste read it", clip, kStreamReading, static_cast<int32_t>(clip.size()), true},
        {"whole clip, mid-way", clip, kStreamReading, 9, true},
        {"another editor's clip", other, kStreamWriting, static_cast<int32_t>(other.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V_Stream s(kStreamWriting);
        Load(s, c.bytes);
        (void)s.SetMode(c.mode);
        (void)s.SetPosition(c.position);
        EXPECT_EQ(ClipHasType(s, kType), c.answer);
        EXPECT_EQ(s.Mode(), c.mode);
        EXPECT_EQ(s.Position(), c.position);
        EXPECT_EQ(Contents(s), c.bytes);
    }
}

TEST(ClipStream, PasteOfAnEmptyStreamOrAnotherKindFindsNothingToRead)
{
    V_Stream empty(kStreamWriting);
    EXPECT_NE(OpenClip(empty), 0);
    int calls = 0;
    EXPECT_EQ(ReadClipChunks(empty, [&](uint32_t) { return ++calls, 0; }), 0);
    EXPECT_EQ(calls, 0);

    // The type word is not checked: the reader simply meets the chunks.
    Bytes other = SampleClip();
    other[0] = 'S';
    V_Stream s(kStreamWriting);
    Load(s, other);
    ASSERT_EQ(OpenClip(s), 0);
    EXPECT_EQ(ReadClipChunks(s, [&](uint32_t) { return ++calls, 0; }), 0);
    EXPECT_EQ(calls, 3);
}

// Clips come from library files as well as from Copy: every cut and every damaged byte is
// read to an end without a chunk that runs past the data and without chunks left open.
TEST(ClipStream, CutOrDamagedClipsEndCleanly)
{
    const Bytes clip = SampleClip();
    auto check = [](const Bytes& bytes) {
        V_Stream s(kStreamWriting);
        Load(s, bytes);
        (void)OpenClip(s);
        int32_t length = 0;
        (void)s.GetLength(&length);
        int visits = 0;
        const int32_t r = ReadClipChunks(s, [&](uint32_t) {
            ++visits;
            EXPECT_LE(s.Position() + s.ChunkBytesLeft(), length);
            char sink[64];
            (void)s.ReadWrite(sink, static_cast<int32_t>(sizeof sink));
            return 0;
        });
        EXPECT_TRUE(r == 0 || r == kStreamBadChunk) << r;
        EXPECT_LE(visits, 3);
        EXPECT_EQ(s.ChunkDepth(), 0);
        // Closing an odd-length last chunk passes its pad byte even when a cut took it.
        EXPECT_LE(s.Position(), length + 1);
    };
    for (size_t cut = 0; cut <= clip.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        check(Bytes(clip.begin(), clip.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
    for (size_t at = 0; at < clip.size(); ++at) {
        for (const uint8_t flip : {uint8_t{0x80}, uint8_t{0xFF}, uint8_t{0x01}}) {
            SCOPED_TRACE("byte " + std::to_string(at) + " flipped by " + std::to_string(flip));
            Bytes damaged = clip;
            damaged[at] ^= flip;
            check(damaged);
        }
    }
}

}  // namespace
