// File references ('FPTH'): their stored layout, resolution by absolute path, by the path
// relative to the referring document after both moved, by the bare name, and damaged
// references that must fall back without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/fourcc.h"
#include "framework/v_file_stream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Touch(const std::string& path, const std::string& contents = "x")
{
    // Creates missing parent folders first, because opening a stream for writing does not create
    // them.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Returns everything written so far. The stream is left in reading mode, so it has to be switched
// back before more is appended.
Bytes StreamBytes(V_Stream& s)
{
    int32_t n = 0;
    (void)s.GetLength(&n);
    Bytes out(static_cast<size_t>(n));
    (void)s.SetMode(kStreamReading);
    EXPECT_EQ(s.ReadWriteAt(out.data(), n, 0), 0);
    return out;
}

// Builds chunk bodies by hand, damaged ones included.
class Writer {
public:
    // A string is stored as a length byte followed by its characters, so the text may have at most
    // 255. Copying by size keeps a NUL in the middle, which some damaged names need.
    Writer& Text(const std::string& t)
    {
        uint8_t entry[256] = {static_cast<uint8_t>(t.size())};
        std::memcpy(entry + 1, t.data(), t.size());
        EXPECT_EQ(s.ReadWriteValue(entry, kValueString), 0);
        return *this;
    }
    // Signed and written without a check, so that negative and oversized counts can be stored as
    // well.
    Writer& Count(int16_t v)
    {
        EXPECT_EQ(s.ReadWriteValue(&v, kValueBig16), 0);
        return *this;
    }
    // Whatever is written until End becomes the chunk's body, so the two calls must be paired.
    // Returning the writer lets a whole chunk be built in one chain.
    Writer& Begin(uint32_t tag = kChunkFilePath)
    {
        EXPECT_EQ(s.BeginChunk(tag), 0);
        return *this;
    }
    Writer& End()
    {
        EXPECT_EQ(s.EndChunk(), 0);
        return *this;
    }
    // Ready to be read from the start.
    V_Stream& ForReading()
    {
        (void)s.SetMode(kStreamReading);
        (void)s.SetPosition(0);
        return s;
    }
    V_Stream s{kStreamWriting};
};

// Gives each test a temporary folder of its own, and writes and resolves references with real
// files below it.
class FileReferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
        // literal.
        std::string templ = (fs::temp_directory_path() / "yd_fpth_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        // Resolves symbolic links in the temporary folder's path, so later comparisons of full
        // paths do not fail over two spellings of one folder.
        root_ = fs::canonical(templ).string();
        saved_ = gMaxNameLength;
        // A global limit, raised so that the names in the temporary path fit, and put back in
        // TearDown.
        gMaxNameLength = 255;
    }
    void TearDown() override
    {
        gMaxNameLength = saved_;
        fs::remove_all(root_);
    }

    // Writes the reference of `file` made relative to `base` (or to none).
    void WriteReference(const std::string& file, const std::string* base, Writer& out)
    {
        V_FileStream target;
        ASSERT_EQ(target.InitFromPath(file), 0);
        V_FileStream document;
        if (base != nullptr) {
            ASSERT_EQ(document.InitFromPath(*base), 0);
            // The base has to be set before Serialize, which writes the path relative to it.
            // Without a base the relative part is a single zero count.
            target.SetReferenceBase(&document);
        }
        ASSERT_EQ(target.Serialize(out.s), 0);
    }

    // Reads a reference from `in` into `reader`, with `base` as the referring document.
    int32_t Resolve(V_Stream& in, const std::string& base, V_FileStream& reader)
    {
        V_FileStream document;
        EXPECT_EQ(document.InitFromPath(base), 0);
        reader.SetReferenceBase(&document);
        const int32_t r = reader.Serialize(in);
        // The reader outlives `document`, so the base is cleared here; otherwise the reader would
        // keep a pointer to a destroyed object.
        reader.SetReferenceBase(nullptr);
        return r;
    }

    static std::string FullPath(const V_FileStream& f)
    {
        std::string out;
        EXPECT_EQ(f.GetFullPath(out), 0);
        return out;
    }

    std::string root_;
    int16_t saved_ = 0;
};

TEST_F(FileReferenceTest, StoredLayoutNamesLevelsUpAndTheFilesOwnFolders)
{
    // A texture in C:\WORK\PROJB\ used by a document in C:\WORK\PROJA\: one level up from
    // the document's folder, then down into PROJB.
    Writer with;
    const std::string base = "C:\\WORK\\PROJA\\GARDEN.RUR";
    WriteReference("C:\\WORK\\PROJB\\TEX.BMP", &base, with);
    // The body is 8 bytes of name, 2 of count, 13 of folders and drive, 2 for one level up, and 8
    // for one folder down: 33 in all. The last zero pads the chunk to an even size and is not part
    // of the stored length.
    const Bytes expected = {'F', 'P', 'T', 'H', 0, 0, 0, 33,                          //
                            7, 'T', 'E', 'X', '.', 'B', 'M', 'P', 0, 3,               //
                            5, 'P', 'R', 'O', 'J', 'B', 4, 'W', 'O', 'R', 'K', 1, 'C', //
                            0, 1, 0, 1, 5, 'P', 'R', 'O', 'J', 'B', 0};
    EXPECT_EQ(StreamBytes(with.s), expected);

    // Without a referring document the relative path is a single zero count; a folder
    // rooted without a drive letter stores an empty drive.
    Writer without;
    WriteReference("/work/b/t.bmp", nullptr, without);
    // Here the body is 18 bytes, already even, so no padding follows. The three last zeros are the
    // empty drive and the 16-bit zero count.
    const Bytes bare = {'F', 'P', 'T', 'H', 0, 0, 0, 18, 5, 't', '.', 'b', 'm', 'p', 0, 3,
                        1, 'b', 4, 'w', 'o', 'r', 'k', 0, 0, 0};
    EXPECT_EQ(StreamBytes(without.s), bare);

    // The same folder as the document: nothing up, nothing down.
    Writer same;
    const std::string sameBase = "/work/b/doc.rur";
    WriteReference("/work/b/t.bmp", &sameBase, same);
    const Bytes sameBytes = StreamBytes(same.s);
    ASSERT_GE(sameBytes.size(), 4u);
    // The last four bytes are two 16-bit counts, levels up and folders down. This body has an even
    // length, 20 bytes, so no padding byte hides among them.
    EXPECT_EQ(Bytes(sameBytes.end() - 4, sameBytes.end()), (Bytes{0, 0, 0, 0}));
}

TEST_F(FileReferenceTest, ResolvedAbsolutelyThenRelativelyThenByName)
{
    const std::string tex = root_ + "/work/projB/tex.bmp";
    const std::string doc = root_ + "/work/projA/doc.rur";
    Touch(tex);
    Touch(doc);
    Writer ref;
    WriteReference(tex, &doc, ref);
    // Saved before anything is moved. Each step below replays these same bytes against a changed
    // folder tree.
    const Bytes stored = StreamBytes(ref.s);

    // Fills a fresh stream for each attempt, since resolving consumes it. The cast is needed
    // because ReadWrite takes a non-const pointer; in writing mode the bytes are only the source.
    auto resolve = [&](const std::string& base, V_FileStream& reader) {
        Writer in;
        (void)in.s.ReadWrite(const_cast<uint8_t*>(stored.data()), static_cast<int32_t>(stored.size()));
        return Resolve(in.ForReading(), base, reader);
    };

    {
        SCOPED_TRACE("in place: the absolute path");
        V_FileStream reader;
        EXPECT_EQ(resolve(doc, reader), 0);
        EXPECT_EQ(fs::path(FullPath(reader)), fs::path(tex));
        EXPECT_EQ(reader.DialogKind(), 11);
    }
    {
        SCOPED_TRACE("a copy elsewhere: the absolute path still wins");
        // The copy holds its own projB/tex.bmp, which the relative path would reach. Getting the
        // original back shows that the absolute path is tried first.
        fs::copy(root_ + "/work", root_ + "/copy", fs::copy_options::recursive);
        V_FileStream reader;
        EXPECT_EQ(resolve(root_ + "/copy/projA/doc.rur", reader), 0);
        EXPECT_EQ(fs::path(FullPath(reader)), fs::path(tex));
    }
    {
        SCOPED_TRACE("both folders moved together: the relative path");
        fs::create_directory(root_ + "/moved");
        // The absolute path is now dead, but projA and projB still lie side by side, so one level
        // up and then down into projB leads to the texture.
        fs::rename(root_ + "/work", root_ + "/moved/elsewhere");
        V_FileStream reader;
        EXPECT_EQ(resolve(root_ + "/moved/elsewhere/projA/doc.rur", reader), 0);
        EXPECT_EQ(fs::path(FullPath(reader)), fs::path(root_ + "/moved/elsewhere/projB/tex.bmp"));
        EXPECT_EQ(reader.Exists(), 0);
    }
    {
        SCOPED_TRACE("found nowhere: the bare name");
        fs::remove_all(root_ + "/moved");
        fs::remove_all(root_ + "/copy");
        V_FileStream reader;
        // Neither stored path leads to a file, and the document's folder does not exist either.
        // The result is -1 with an empty folder, but the name and a type are still filled in.
        EXPECT_EQ(resolve(root_ + "/gone/projA/doc.rur", reader), -1);
        EXPECT_STREQ(reader.Folder(), "");
        EXPECT_EQ(reader.GetFileName(), "tex.bmp");
        EXPECT_EQ(reader.FileType(), FourCC("BMP\0")) << "a type taken from the extension";
    }
}

TEST_F(FileReferenceTest, ReferenceWithoutRelativePartResolvesOnlyAbsolutely)
{
    const std::string tex = root_ + "/a/t.bmp";
    Touch(tex);
    Writer ref;
    WriteReference(tex, nullptr, ref);
    // After the rename the texture lies right beside the new document. It must still not be found,
    // because a reference without a relative part gives no reason to look in the document's
    // folder.
    fs::rename(root_ + "/a", root_ + "/b");
    Touch(root_ + "/b/doc.rur");
    V_FileStream reader;
    EXPECT_EQ(Resolve(ref.ForReading(), root_ + "/b/doc.rur", reader), -1);
    EXPECT_EQ(reader.GetFileName(), "t.bmp");
    EXPECT_STREQ(reader.Folder(), "");
}

TEST_F(FileReferenceTest, StoredDriveLetterPathsFindTheirFilesInAnyCase)
{
    // Written on a system with drive letters and upper-case names; the document and its
    // texture now live below root_ in lower case.
    Touch(root_ + "/Garden/projb/Tex.bmp", "texture");
    Touch(root_ + "/Garden/ProjA/doc.rur");
    Writer w;
    // The absolute part reads C:\ZZ_NO_SUCH_FOLDER\PROJB\TEX.BMP, innermost folder first, and
    // leads nowhere. That leaves the relative part: one level up from ProjA to Garden, then down
    // into PROJB, which has to match projb on disk.
    w.Begin().Text("TEX.BMP").Count(3).Text("PROJB").Text("ZZ_NO_SUCH_FOLDER").Text("C");
    w.Count(1).Count(1).Text("PROJB").End();
    V_FileStream reader;
    EXPECT_EQ(Resolve(w.ForReading(), root_ + "/Garden/ProjA/doc.rur", reader), 0);
    EXPECT_EQ(reader.Exists(), 0);
    ASSERT_EQ(reader.Open(), 0);
    char seven[7] = {};
    // Reading the contents proves that the reference was turned into the real spelling of the
    // path, not just accepted as existing.
    EXPECT_EQ(reader.ReadWrite(seven, 7), 0);
    EXPECT_EQ(std::string(seven, 7), "texture");
}

TEST_F(FileReferenceTest, DamagedReferencesFallBackToTheBareName)
{
    Touch(root_ + "/doc/doc.rur");
    Touch(root_ + "/doc/inbase.bmp");  // what a relative path of no levels would find
    const std::string longPart(200, 'q');
    struct Case {
        const char* what;
        // Writes what follows the name in the chunk; the loop adds the name and the chunk's frame.
        std::function<void(Writer&)> body;
    } cases[] = {
        {"component count far too large", [](Writer& w) { w.Count(30000); }},
        {"negative component count", [](Writer& w) { w.Count(-1); }},
        {"fewer components than counted", [](Writer& w) { w.Count(3).Text("a"); }},
        {"absolute and relative paths too long to assemble",
         [&](Writer& w) {
             // Ten components are nine long ones and the drive. The relative part below goes up
             // none and down nine. At 200 characters each, either path exceeds 1800 characters.
             w.Count(10);
             for (int i = 0; i < 9; ++i)
                 w.Text(longPart);
             w.Text("C").Count(0).Count(9);
             for (int i = 0; i < 9; ++i)
                 w.Text(longPart);
         }},
        {"more levels up than the document has",
         [](Writer& w) { w.Count(2).Text("x").Text("").Count(100).Count(0); }},
        {"negative levels up", [](Writer& w) { w.Count(2).Text("x").Text("").Count(-3).Count(0); }},
        {"more components down than stored",
         [](Writer& w) { w.Count(2).Text("x").Text("").Count(0).Count(5).Text("doc"); }},
        {"negative components down", [](Writer& w) { w.Count(2).Text("x").Text("").Count(0).Count(-1); }},
        {"relative path cut off", [](Writer& w) { w.Count(2).Text("x").Text("").Count(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w;
        w.Begin().Text("inbase.bmp");
        c.body(w);
        w.End();
        // Measured before reading, so the position check at the end shows that the reader stopped
        // at the chunk's end, neither inside it nor beyond.
        int32_t length = 0;
        ASSERT_EQ(w.s.GetLength(&length), 0);
        V_FileStream reader;
        // The reader starts with a different folder and name, so leftovers from before would show
        // in the checks.
        ASSERT_EQ(reader.InitFromPath("/somewhere/else.rur"), 0);
        // inbase.bmp lies in the document's own folder. If a bad count were treated as zero, the
        // relative path would find it and the result would be 0 instead of -1.
        EXPECT_EQ(Resolve(w.ForReading(), root_ + "/doc/doc.rur", reader), -1);
        EXPECT_STREQ(reader.Folder(), "");
        EXPECT_EQ(reader.GetFileName(), "inbase.bmp");
        EXPECT_EQ(w.s.Position(), length) << "the chunk is skipped whole";
    }

    // A chunk too short to hold even the name leaves the name alone.
    Writer empty;
    // A chunk with an empty body. The old name stays, yet the folder is still cleared, so the
    // reader no longer points at its former file.
    empty.Begin().End();
    V_FileStream reader;
    ASSERT_EQ(reader.InitFromPath("/somewhere/else.rur"), 0);
    EXPECT_EQ(Resolve(empty.ForReading(), root_ + "/doc/doc.rur", reader), -1);
    EXPECT_EQ(reader.GetFileName(), "else.rur");
    EXPECT_STREQ(reader.Folder(), "");
}

TEST_F(FileReferenceTest, NamesAndComponentsHoldingANulOrASeparatorAreDamaged)
{
    Touch(root_ + "/one/a.bmp");
    Touch(root_ + "/two/b.bmp");
    // The stored folder components of root_/<inner>/, innermost first.
    auto components = [&](const std::string& inner) {
        std::vector<std::string> out = {inner};
        // The list belongs to the caller, so it is destroyed once its entries are copied out. Its
        // last entry is the drive, empty for a path that starts with a slash.
        V_Array* parts = SplitFolderPath(root_ + "/");
        EXPECT_NE(parts, nullptr);
        for (int32_t i = 0; parts != nullptr && i < parts->Count(); ++i) {
            uint8_t entry[kComponentEntrySize] = {};
            EXPECT_EQ(parts->Get(i, entry), 0);
            out.emplace_back(reinterpret_cast<const char*>(entry + 1), entry[0]);
        }
        if (parts != nullptr)
            parts->Destroy();
        return out;
    };
    struct Case {
        const char* what;
        // A std::string, so a NUL inside can be kept by giving the length: "a.bmp\0zz" is 8
        // characters, where a plain literal would end after 5.
        std::string name;
        std::string inner;  // the innermost component
    } cases[] = {
        {"a NUL after the name of a file that exists", std::string("a.bmp\0zz", 8), "one"},
        {"a NUL before the name", std::string("\0a.bmp", 6), "one"},
        {"a separator in the name", "../one/a.bmp", "two"},
        {"a backslash in the name", "..\\one\\a.bmp", "two"},
        {"an empty name", "", "one"},
        {"a separator in a component", "a.bmp", "two/../one"},
        {"a NUL in a component", "a.bmp", std::string("one\0x", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer w;
        w.Begin().Text(c.name);
        const std::vector<std::string> parts = components(c.inner);
        w.Count(static_cast<int16_t>(parts.size()));
        for (const std::string& part : parts)
            w.Text(part);
        // A single zero count means no relative part, so the outcome depends on the absolute path
        // alone.
        w.Count(0).End();
        int32_t length = 0;
        ASSERT_EQ(w.s.GetLength(&length), 0);
        V_FileStream reader;
        ASSERT_EQ(reader.InitFromPath("/somewhere/else.rur"), 0);
        // Several rows would lead to an existing file if read loosely: cut at the NUL, the first
        // name is one/a.bmp, and "two/../one" ends in the same folder. The answer must still be
        // -1.
        EXPECT_EQ(Resolve(w.ForReading(), root_ + "/doc.rur", reader), -1);
        EXPECT_STREQ(reader.Folder(), "");
        // A damaged name leaves the name as it was; a sound name with damaged folders
        // falls back to the bare name.
        const bool nameSound = c.name == "a.bmp";
        EXPECT_EQ(reader.GetFileName(), nameSound ? "a.bmp" : "else.rur");
        EXPECT_EQ(w.s.Position(), length);
    }
}

TEST_F(FileReferenceTest, OnlyTheFirstReferenceCountsAndOtherChunksAreSkipped)
{
    Touch(root_ + "/one/a.bmp");
    Touch(root_ + "/two/b.bmp");
    Writer w;
    // An unrelated chunk comes first, so the reader has to step over it to reach the reference.
    w.Begin(FourCC("JUNK")).Text("abc").End();
    WriteReference(root_ + "/one/a.bmp", nullptr, w);
    WriteReference(root_ + "/two/b.bmp", nullptr, w);
    w.Begin(FourCC("MORE")).Count(7).End();
    int32_t length = 0;
    ASSERT_EQ(w.s.GetLength(&length), 0);
    V_FileStream reader;
    EXPECT_EQ(Resolve(w.ForReading(), root_ + "/doc.rur", reader), 0);
    EXPECT_EQ(FullPath(reader), root_ + "/one/a.bmp");
    // The position at the very end shows that the second reference and the trailing chunk were
    // consumed too, although the first reference had already settled the result.
    EXPECT_EQ(w.s.Position(), length);

    // No reference at all.
    Writer none;
    none.Begin(FourCC("JUNK")).End();
    V_FileStream nobody;
    // Set up with a type but no name, so the check below can tell a kept type from a newly
    // assigned one.
    ASSERT_EQ(nobody.Init(0, FourCC("RUR\0"), 0, "", ""), 0);
    EXPECT_EQ(Resolve(none.ForReading(), root_ + "/doc.rur", nobody), -1);
    EXPECT_EQ(nobody.FileType(), FourCC("RUR\0")) << "a known type is kept";
}

TEST_F(FileReferenceTest, ReferenceRoundTripsThroughAFileStream)
{
    const std::string tex = root_ + "/lib/brick.bmp";
    Touch(tex);
    V_FileStream carrier;
    ASSERT_EQ(carrier.InitFromPath(root_ + "/lib/refs.dat"), 0);
    (void)carrier.SetMode(kStreamWriting);
    ASSERT_EQ(carrier.Open(), 0);
    V_FileStream target;
    ASSERT_EQ(target.InitFromPath(tex), 0);
    ASSERT_EQ(target.Serialize(carrier), 0);
    // Closed and opened again in the other mode, so the reference is read back from the file on
    // disk and from its beginning.
    ASSERT_EQ(carrier.CloseFile(), 0);

    (void)carrier.SetMode(kStreamReading);
    ASSERT_EQ(carrier.Open(), 0);
    V_FileStream reader;
    EXPECT_EQ(reader.Serialize(carrier), 0);
    EXPECT_EQ(FullPath(reader), tex);
}

TEST(FolderComponents, SplitInnermostFirstWithTheDriveLast)
{
    struct Case {
        const char* folder;
        // The expected parts show the rules: the drive is stored without its colon, doubled
        // slashes add no empty part, and a bare "/" still yields one entry, the empty drive.
        std::vector<std::string> parts;
    } cases[] = {
        {"C:\\A\\B\\", {"B", "A", "C"}},
        {"d:/x//y/", {"y", "x", "d"}},
        {"/home/u/", {"u", "home", ""}},
        {"/", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        V_Array* list = SplitFolderPath(c.folder);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), static_cast<int32_t>(c.parts.size()));
        for (int32_t i = 0; i < list->Count(); ++i) {
            uint8_t entry[kComponentEntrySize] = {};
            ASSERT_EQ(list->Get(i, entry), 0);
            // The entry's first byte is its length, so the text is built from that count and not
            // up to a NUL.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(entry + 1), entry[0]), c.parts[static_cast<size_t>(i)]);
        }
        list->Destroy();
    }
    // 256 characters are one more than the length byte can express. The whole split is refused
    // rather than shortened, so there is no list to destroy.
    EXPECT_EQ(SplitFolderPath("/" + std::string(256, 'n') + "/"), nullptr) << "a component too long to store";
}

}  // namespace
