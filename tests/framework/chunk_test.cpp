// Chunk files: exact layouts, nesting, pad bytes, reading bounded by the enclosing chunk,
// and malformed lengths that must end a chunk list instead of misreading it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "framework/fourcc.h"
#include "framework/global_memory.h"
#include "framework/v_stream.h"
#include "stream_test_support.h"

namespace {

using stream_test::Bytes;
using stream_test::Contents;
using stream_test::Fill;

void Append(Bytes& out, std::initializer_list<uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}

// The parameter is an array of exactly five characters, four and the terminator, so a tag literal
// of another length does not compile. Only the first four are copied.
void AppendTag(Bytes& out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}

// Writes the high byte first, as chunk files store lengths: 32 becomes 0, 0, 0, 32.
void AppendLength(Bytes& out, uint32_t length)
{
    Append(out, {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                 static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
}

TEST(FourCC, SpellsTheCharactersMostSignificantFirst)
{
    static_assert(FourCC("FORM") == 0x464F524D);
    static_assert(FourCC("CAT ") == 0x43415420);
    // Bytes from 0x80 up must count as unsigned. With sign extension, the last one would turn the
    // three bytes above it into FF.
    static_assert(FourCC("\xff\x00\x01\x80") == 0xFF000180);
    V_Stream stream(kStreamWriting);
    uint32_t tag = FourCC("VMDL");
    // Writing the value high byte first puts the tag's letters into the stream in reading order,
    // whatever the byte order of the machine.
    ASSERT_EQ(stream.ReadWriteValue(&tag, kValueBig32), 0);
    EXPECT_EQ(Contents(stream), (Bytes{'V', 'M', 'D', 'L'}));
}

TEST(Chunk, OddChunkIsPaddedAndEmptyChunkIsNot)
{
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(stream.BeginChunk(FourCC("NAME")), 0);
    uint8_t data[3] = {'a', 'b', 'c'};
    ASSERT_EQ(stream.ReadWrite(data, 3), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    ASSERT_EQ(stream.BeginChunk(FourCC("NONE")), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    Bytes want;
    AppendTag(want, "NAME");
    // The length is 3, the data alone. The zero after "abc" is the pad byte, which takes up room
    // in the stream but is not counted in the chunk's own length.
    Append(want, {0, 0, 0, 3, 'a', 'b', 'c', 0});
    AppendTag(want, "NONE");
    Append(want, {0, 0, 0, 0});
    EXPECT_EQ(Contents(stream), want);

    // Reading one byte and closing skips the rest and the pad byte.
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    ASSERT_EQ(stream.ReadChunkHeader(), FourCC("NAME"));
    EXPECT_EQ(stream.ChunkBytesLeft(), 3);
    uint8_t byte = 0;
    ASSERT_EQ(stream.ReadWrite(&byte, 1), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    // 8 bytes of header, 3 of data and 1 of padding make 12, where the next header starts.
    EXPECT_EQ(stream.Position(), 12);
    ASSERT_EQ(stream.ReadChunkHeader(), FourCC("NONE"));
    EXPECT_EQ(stream.ChunkBytesLeft(), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    // The empty chunk adds its 8 header bytes only: 12 + 8 = 20.
    EXPECT_EQ(stream.Position(), 20);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);  // end of data, no chunk open
    EXPECT_EQ(stream.ChunkError(), 0);
}

// A parent's length is known only once its children are written, so EndChunk has to go back and
// fill it in, with the children's headers and pad bytes counted.
TEST(Chunk, NestedFormCountsInnerHeadersAndPads)
{
    V_Stream stream(kStreamWriting);
    ASSERT_EQ(stream.BeginChunk(kChunkForm), 0);
    uint32_t type = FourCC("VMDL");
    ASSERT_EQ(stream.ReadWriteValue(&type, kValueBig32), 0);
    ASSERT_EQ(stream.BeginChunk(FourCC("VERS")), 0);
    uint8_t one = 1;
    ASSERT_EQ(stream.ReadWrite(&one, 1), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    ASSERT_EQ(stream.BeginChunk(FourCC("LIST")), 0);
    ASSERT_EQ(stream.BeginChunk(FourCC("ITEM")), 0);
    uint16_t word = 0xBEEF;
    ASSERT_EQ(stream.ReadWriteValue(&word, kValueBig16), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    ASSERT_EQ(stream.EndChunk(), 0);

    Bytes want;
    AppendTag(want, "FORM");
    // The form type takes 4. VERS takes 10: a header of 8, one data byte and its pad. LIST takes 8
    // for its own header and 10 for the ITEM inside it, 32 in all.
    AppendLength(want, 4 + 10 + 8 + 10);
    AppendTag(want, "VMDL");
    AppendTag(want, "VERS");
    Append(want, {0, 0, 0, 1, 1, 0});
    AppendTag(want, "LIST");
    AppendLength(want, 10);
    AppendTag(want, "ITEM");
    Append(want, {0, 0, 0, 2, 0xBE, 0xEF});
    EXPECT_EQ(Contents(stream), want);

    // Read it back the way readers do.
    (void)stream.SetMode(kStreamReading);
    (void)stream.SetPosition(0);
    ASSERT_EQ(stream.ReadChunkHeader(), kChunkForm);
    uint32_t formType = 0;
    ASSERT_EQ(stream.ReadWriteValue(&formType, kValueBig32), 0);
    EXPECT_EQ(formType, FourCC("VMDL"));
    std::vector<uint32_t> seen;
    // The answer 0 means the form has no more chunks. It opens nothing, so each EndChunk in the
    // loop body pairs with exactly one tag found.
    while (uint32_t tag = stream.ReadChunkHeader()) {
        seen.push_back(tag);
        if (tag == FourCC("LIST")) {
            // Ends at the end of LIST with LIST still open, and the EndChunk of the outer loop
            // then closes it.
            while (uint32_t inner = stream.ReadChunkHeader()) {
                seen.push_back(inner);
                uint16_t value = 0;
                EXPECT_EQ(stream.ReadWriteValue(&value, kValueBig16), 0);
                EXPECT_EQ(value, 0xBEEF);
                ASSERT_EQ(stream.EndChunk(), 0);
            }
        }
        // VERS is closed here without its data having been read, so this also shows that a reader
        // may skip a chunk it does not know.
        ASSERT_EQ(stream.EndChunk(), 0);
    }
    EXPECT_EQ(stream.ChunkError(), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{FourCC("VERS"), FourCC("LIST"), FourCC("ITEM")}));
    // The form's header of 8 and its 32 data bytes: reading ends at 40, the end of the data.
    EXPECT_EQ(stream.Position(), static_cast<int32_t>(want.size()));
}

TEST(Chunk, ReadsStopAtTheEndOfTheOpenChunk)
{
    // 'OUTR' holds 6 bytes: a 4-byte value leaves 2; a 4-byte read then comes back short.
    Bytes data;
    AppendTag(data, "OUTR");
    Append(data, {0, 0, 0, 6, 1, 2, 3, 4, 5, 6});
    AppendTag(data, "NEXT");
    Append(data, {0, 0, 0, 0});
    V_Stream stream(kStreamReading);
    Fill(stream, data);
    ASSERT_EQ(stream.ReadChunkHeader(), FourCC("OUTR"));
    uint32_t value = 0;
    ASSERT_EQ(stream.ReadWriteValue(&value, kValueBig32), 0);
    EXPECT_EQ(value, 0x01020304u);
    // Only bytes 5 and 6 are left, so the read is short instead of running on into the tag of
    // 'NEXT'.
    EXPECT_EQ(stream.ReadWriteValue(&value, kValueBig32), kStreamShortRead);
    // It still used up the two bytes it could get: 8 of header and 6 of data make 14.
    EXPECT_EQ(stream.Position(), 14);
    EXPECT_EQ(stream.ChunkBytesLeft(), 0);
    // A header read here is bounded by the chunk: it answers 0 and 'OUTR' stays open.
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
    EXPECT_EQ(stream.ChunkError(), 0);
    EXPECT_EQ(stream.ChunkBytesLeft(), 0);
    ASSERT_EQ(stream.EndChunk(), 0);
    EXPECT_EQ(stream.ReadChunkHeader(), FourCC("NEXT"));
    ASSERT_EQ(stream.EndChunk(), 0);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
}

// A chunk tree for the round-trip test: a leaf holds bytes, a branch holds chunks.
struct Node {
    uint32_t tag;
    Bytes data;
    std::vector<Node> children;
};

// Depth falls by one with each level, so the tree ends. The generator's draws decide the shape,
// and a changed order of draws gives other trees for the same seed.
Node RandomTree(std::mt19937& rng, int depth)
{
    Node node;
    // Adding up to 999 to "AAAA" cannot give 0, which a reader would take for the end of the list.
    node.tag = FourCC("AAAA") + static_cast<uint32_t>(rng() % 1000);
    if (depth > 0 && rng() % 2 == 0) {
        // May be 0. Such a branch has neither children nor data and is written and read as an
        // empty leaf.
        const int n = static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i)
            node.children.push_back(RandomTree(rng, depth - 1));
    } else {
        // 0 to 39 bytes, so empty chunks and odd lengths with a pad byte both turn up.
        node.data.resize(rng() % 40);
        for (uint8_t& b : node.data)
            b = static_cast<uint8_t>(rng());
    }
    return node;
}

void WriteTree(V_Stream& stream, const Node& node)
{
    ASSERT_EQ(stream.BeginChunk(node.tag), 0);
    if (node.children.empty()) {
        // ReadWrite serves both directions and takes a pointer it may write through, so the const
        // node's bytes are copied first.
        Bytes data = node.data;
        ASSERT_EQ(stream.ReadWrite(data.data(), static_cast<int32_t>(data.size())), 0);
    }
    for (const Node& child : node.children)
        WriteTree(stream, child);
    ASSERT_EQ(stream.EndChunk(), 0);
}

// Reads a chunk's body: branches (known from the model) are read as chunk lists.
void ReadBody(V_Stream& stream, const Node& model, Node& out)
{
    // Nothing in the stream tells a leaf from a branch, so the model decides how the body is read.
    if (model.children.empty()) {
        // The size comes from the stream and not from the model, so a wrong length shows up as a
        // difference in SameTree.
        out.data.resize(static_cast<size_t>(stream.ChunkBytesLeft()));
        ASSERT_EQ(stream.ReadWrite(out.data.data(), static_cast<int32_t>(out.data.size())), 0);
        return;
    }
    size_t k = 0;
    while (uint32_t tag = stream.ReadChunkHeader()) {
        // Guards the index into the model when the stream yields too many chunks. Too few are
        // caught later, when SameTree compares the numbers of children.
        ASSERT_LT(k, model.children.size());
        Node child;
        child.tag = tag;
        ReadBody(stream, model.children[k], child);
        out.children.push_back(child);
        ASSERT_EQ(stream.EndChunk(), 0);
        ++k;
    }
    // A tag of 0 ends the list both at its proper end and at a bad length, and only the error code
    // tells them apart.
    ASSERT_EQ(stream.ChunkError(), 0);
}

bool SameTree(const Node& a, const Node& b)
{
    // The numbers of children must be equal before the loop, which indexes both lists with one
    // counter.
    if (a.tag != b.tag || a.data != b.data || a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(a.children[i], b.children[i]))
            return false;
    }
    return true;
}

TEST(Chunk, RandomTreesRoundTrip)
{
    // A fixed seed gives the same trees on each run, so a failing round can be repeated.
    std::mt19937 rng(2024);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Node root = RandomTree(rng, 4);
        root.children.push_back(RandomTree(rng, 3));  // always a branch
        // WriteTree writes bytes only for a node without children. Data left in the root would not
        // reach the stream, and the comparison at the end would fail.
        root.data.clear();
        V_Stream stream(kStreamWriting);
        WriteTree(stream, root);
        int32_t length = 0;
        (void)stream.GetLength(&length);
        // Pad bytes make each chunk take an even number of bytes, so the whole stream is even too.
        EXPECT_EQ(length % 2, 0);

        (void)stream.SetMode(kStreamReading);
        (void)stream.SetPosition(0);
        Node back;
        back.tag = stream.ReadChunkHeader();
        ReadBody(stream, root, back);
        ASSERT_EQ(stream.EndChunk(), 0);
        EXPECT_EQ(stream.Position(), length);
        EXPECT_TRUE(SameTree(root, back));
    }
}

TEST(Chunk, MalformedLengthsEndTheListWithAnError)
{
    // An enclosing 'FORM' of 24 data bytes: the form type, then one chunk header with the
    // length under test and 12 bytes after it; then 'TAIL' after the form.
    struct Case {
        const char* what;
        uint32_t length;
        bool good;
    };
    // The form's 24 bytes less 4 for the type and 8 for the inner header leave 12. A length of 12
    // fits, 11 fits with its pad byte, and 13 is one too many. The values with the top bit set
    // would be negative as signed numbers and must not pass a signed comparison.
    const Case cases[] = {
        {"fits exactly", 12, true},
        {"fits, odd", 11, true},
        {"one past the form", 13, false},
        {"far past the data", 0x00100000, false},
        {"no-chunk sentinel", 0xFFFFFFFF, false},
        {"negative", 0x80000000, false},
        {"slightly negative", 0xFFFFFFF8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data;
        AppendTag(data, "FORM");
        AppendLength(data, 24);
        AppendTag(data, "TEST");
        AppendTag(data, "BODY");
        AppendLength(data, c.length);
        // Filled with a value other than zero, so that a reader that wrongly went on into these
        // bytes would find a tag and not a zero that ends the list quietly.
        data.insert(data.end(), 12, 0x33);
        AppendTag(data, "TAIL");
        AppendLength(data, 0);
        V_Stream stream(kStreamReading);
        Fill(stream, data);

        ASSERT_EQ(stream.ReadChunkHeader(), kChunkForm);
        uint32_t type = 0;
        ASSERT_EQ(stream.ReadWriteValue(&type, kValueBig32), 0);
        int chunks = 0;
        while (stream.ReadChunkHeader() != 0) {
            ASSERT_LT(++chunks, 3);  // never an endless list
            uint8_t scratch[64];
            const int32_t left = stream.ChunkBytesLeft();
            ASSERT_GE(left, 0);
            // Keeps the read below inside scratch even if a bad length were let through.
            ASSERT_LE(left, 64);
            ASSERT_EQ(stream.ReadWrite(scratch, left), 0);
            ASSERT_EQ(stream.EndChunk(), 0);
        }
        EXPECT_EQ(chunks, c.good ? 1 : 0);
        EXPECT_EQ(stream.ChunkError(), c.good ? 0 : kStreamBadChunk);
        ASSERT_EQ(stream.EndChunk(), 0);
        // Whatever the inner length said, the form's own end is where reading goes on.
        EXPECT_EQ(stream.Position(), 32);
        EXPECT_EQ(stream.ReadChunkHeader(), FourCC("TAIL"));
        EXPECT_EQ(stream.ChunkError(), 0);
    }
}

TEST(Chunk, TopLevelLengthPastTheDataIsRefused)
{
    Bytes data;
    AppendTag(data, "FORM");
    // Claims 100 bytes where 4 follow. No chunk encloses this one, so the end of the stream's data
    // is the limit.
    AppendLength(data, 100);
    Append(data, {1, 2, 3, 4});
    V_Stream stream(kStreamReading);
    Fill(stream, data);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
    EXPECT_EQ(stream.ChunkError(), kStreamBadChunk);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);  // stays ended
}

TEST(Chunk, ZeroTagEndsTheListWithoutLeavingAChunkOpen)
{
    // Zero bytes after the last chunk of a form read as a zero tag.
    Bytes data;
    AppendTag(data, "FORM");
    // 4 for the form type, 8 for the header of "ONE " and 8 zero bytes, which look like a header
    // with tag 0 and length 0.
    AppendLength(data, 20);
    AppendTag(data, "TEST");
    AppendTag(data, "ONE ");
    AppendLength(data, 0);
    data.insert(data.end(), 8, 0);
    AppendTag(data, "TAIL");
    AppendLength(data, 0);
    V_Stream stream(kStreamReading);
    Fill(stream, data);
    ASSERT_EQ(stream.ReadChunkHeader(), kChunkForm);
    uint32_t type = 0;
    ASSERT_EQ(stream.ReadWriteValue(&type, kValueBig32), 0);
    EXPECT_EQ(stream.ReadChunkHeader(), FourCC("ONE "));
    ASSERT_EQ(stream.EndChunk(), 0);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
    ASSERT_EQ(stream.EndChunk(), 0);  // closes the form, not the zero chunk
    // 8 + 20 = 28. Had the zero header been left open, EndChunk would have closed that instead,
    // and the form would still be open when 'TAIL' is read.
    EXPECT_EQ(stream.Position(), 28);
    EXPECT_EQ(stream.ReadChunkHeader(), FourCC("TAIL"));
}

// Random bytes read as chunk lists to any depth: the reader must end, and ASan checks
// that nothing is read outside the data.
TEST(Chunk, GarbageNeverLoopsOrReadsOutside)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        Bytes data(static_cast<size_t>(rng() % 200));
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : rng() % 24);  // small lengths
        V_Stream stream(kStreamReading);
        Fill(stream, data);
        int headers = 0;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(int)> readList = [&](int depth) {
            while (stream.ReadChunkHeader() != 0) {
                // Well above what can occur: a header takes 8 bytes, so at most 24 fit into 199.
                // Reaching the limit means the reader has stopped moving forward.
                ASSERT_LT(++headers, 200);
                // Limits the recursion. The contents of deeper chunks are left unread, and
                // EndChunk skips them.
                if (depth < 6)
                    readList(depth + 1);
                ASSERT_EQ(stream.EndChunk(), 0);
            }
        };
        readList(0);
        // The one extra byte leaves room for the pad of an odd chunk that ends with the data.
        EXPECT_LE(stream.Position(), static_cast<int32_t>(data.size()) + 1);
    }
}

TEST(Chunk, HeaderAtTheVeryEndAnswersZero)
{
    V_Stream stream(kStreamReading);
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
    EXPECT_EQ(stream.ChunkError(), 0);
    EXPECT_EQ(stream.EndChunk(), 0);  // nothing open: harmless
    Fill(stream, {'A', 'B', 'C'});    // too short for a header
    EXPECT_EQ(stream.ReadChunkHeader(), 0u);
    // Three bytes left over count as the end of the data, not as a malformed chunk.
    EXPECT_EQ(stream.ChunkError(), 0);
}

TEST(Chunk, FailedAllocationsOpenNoChunk)
{
    // Fail each allocation of writing a nested pair in turn: every call answers 0 or the
    // out-of-memory code, and once one fails the nesting is as before that call.
    for (int64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(testing::Message() << "allocation " << failAt << " fails");
        V_Stream stream(kStreamWriting);
        bool reached = false;
        int opened = 0;
        int32_t failure = 0;
        {
            // Persistent, so allocations after the chosen one fail as well. The inner braces end
            // the fault before the chunks are closed and read back, which must work normally.
            GlobalMemoryFaultScope fault(failAt, GlobalMemoryFault::Persistent);
            for (int depth = 0; depth < 6 && failure == 0; ++depth) {
                // None of these chunks is closed in between, so each lies inside the one before,
                // up to six deep.
                failure = stream.BeginChunk(FourCC("NEST"));
                if (failure == 0)
                    ++opened;
            }
            reached = GlobalMemoryFaultHit();
        }
        if (failure != 0) {
            EXPECT_EQ(failure, kArrayOutOfMemory);
        }
        // The chunks that opened close cleanly, and the stream reads back as that many.
        for (int i = 0; i < opened; ++i)
            ASSERT_EQ(stream.EndChunk(), 0);
        (void)stream.SetMode(kStreamReading);
        (void)stream.SetPosition(0);
        int depth = 0;
        // Goes down without closing anything, so the count is the depth of nesting. A header left
        // behind by a failed BeginChunk would make it differ from opened.
        while (stream.ReadChunkHeader() == FourCC("NEST"))
            ++depth;
        EXPECT_EQ(depth, opened);
        EXPECT_EQ(stream.ChunkError(), 0);
        if (!reached)
            break;
        // Stops the test if the fault were reported as hit in round after round.
        ASSERT_LT(failAt, 20);
    }
}

}  // namespace
