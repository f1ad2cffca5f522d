// Document transfers: writing the document itself (through a link, keeping permissions and
// group) with nothing left beside it, failures at every file operation and a killed save
// leaving the previous file byte-identical, refused targets, read-only and missing files,
// and the model's codes.
#include "files/read_write_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/file_dialog.h"
#include "document/load_failure.h"
#include "framework/v_file_stream.h"
#include "plat/file_layer.h"
#include "scene/scene_results.h"
#include "tests/framework/write_rights.h"

namespace {

namespace fs = std::filesystem;
using write_rights::RunWithoutWriteRights;

// A model that writes its bytes or reads the stream's bytes, then answers `result`; with
// `stopAfter` >= 0 it writes only that many bytes first.
class FakeModel : public V_Object {
public:
    int32_t Serialize(V_Stream& stream) override
    {
        ++calls;
        if (auto* file = dynamic_cast<V_FileStream*>(&stream))
            streamName = file->GetFileName();
        if (writing) {
            const auto n = static_cast<int32_t>(stopAfter >= 0 ? std::min<size_t>(stopAfter, bytes.size()) : bytes.size());
            if (stream.ReadWrite(bytes.data(), n) != 0)
                return -1;
            if (onWritten)
                onWritten();
        } else {
            int32_t length = 0;
            (void)stream.GetLength(&length);
            read.assign(static_cast<size_t>(length), '\0');
            if (length > 0 && stream.ReadWrite(read.data(), length) != 0)
                return -1;
        }
        return result;
    }
    std::string bytes = "NEW DOCUMENT CONTENTS";
    std::string read;
    std::string streamName;
    int32_t result = 0;
    int32_t calls = 0;
    int32_t stopAfter = -1;
    bool writing = false;  // the stream mode is the transfer's; the test says which
    std::function<void()> onWritten;
};

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> g_alerts;

class ReadWriteDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedMax = gMaxNameLength;
        gMaxNameLength = 255;
        g_alerts.clear();
        gTransferAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        // The tests put new contents in the document between saves as another program
        // would: unless a test asks otherwise, the save replaces them without a word.
        gAskReplaceChangedHook = [](const char*) { return 1; };
        dir = (fs::temp_directory_path() / ("rwdoc-" + std::to_string(::getpid()))).string() + "/";
        fs::remove_all(dir);
        fs::create_directories(dir);
        ::chmod(dir.c_str(), 0755);
        document = dir + "GARDEN.RUR";
        Put(document, "OLD CONTENTS OF THE GARDEN");
        ASSERT_EQ(file.InitFromPath(document), 0);
    }
    void TearDown() override
    {
        plat::FileClearFault();
        gTransferAlertHook = nullptr;
        gAskReplaceChangedHook = nullptr;
        gMaxNameLength = savedMax;
        fs::remove_all(dir);
    }
    std::set<std::string> Names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir))
            out.insert(e.path().filename().string());
        return out;
    }
    int32_t Run(int32_t mode)
    {
        V_DocumentTransfer t;
        t.model = &model;
        t.file = &file;
        t.objectCount = 3;
        model.writing = mode <= kTransferSend;
        return ReadWriteDocument(t, mode);
    }

    int16_t savedMax = 0;
    std::string dir;
    std::string document;
    V_FileStream file;
    FakeModel model;
};

TEST_F(ReadWriteDocumentTest, EarlierTmpFilesStayAndNothingIsLeftAfterTheSave)
{
    Put(dir + "GARDEN.RUR.TMP", "a");
    Put(dir + "GARDEN.RUR1.TMP", "b");
    for (int32_t mode : {kTransferSave, kTransferSaveAs, kTransferSaveCopy, kTransferSend}) {
        SCOPED_TRACE(mode);
        model.bytes = "written in mode " + std::to_string(mode);
        EXPECT_EQ(Run(mode), kTransferDone);
        EXPECT_EQ(model.streamName, "GARDEN.RUR") << "the model writes the document's own stream";
        EXPECT_EQ(Contents(document), model.bytes);
        EXPECT_EQ(Names(), (std::set<std::string>{"GARDEN.RUR", "GARDEN.RUR.TMP", "GARDEN.RUR1.TMP"}));
        EXPECT_EQ(file.GetFileName(), "GARDEN.RUR") << "the frame's file object names the document still";
    }
    EXPECT_EQ(Contents(dir + "GARDEN.RUR.TMP"), "a");
    // A new document (no file yet) is written the same way.
    ASSERT_EQ(file.InitFromPath(dir + "NEW.RUR"), 0);
    EXPECT_EQ(Run(kTransferSaveAs), kTransferDone);
    EXPECT_EQ(model.streamName, "NEW.RUR");
    EXPECT_EQ(Contents(dir + "NEW.RUR"), model.bytes);
}

// A world the reader would refuse (objects nested past its depth) is not saved: the old
// garden stays whole and the failure says why.
TEST_F(ReadWriteDocumentTest, AWorldNestedTooDeepIsNotSavedAndSaysWhy)
{
    model.result = kSceneTooDeep;
    model.writing = true;
    V_DocumentTransfer t;
    t.model = &model;
    t.file = &file;
    t.objectCount = 3;
    EXPECT_EQ(ReadWriteDocument(t, kTransferSave), kTransferFailed);
    EXPECT_EQ(t.failure, kObjectsTooDeep);
    EXPECT_EQ(Contents(document), "OLD CONTENTS OF THE GARDEN");
    EXPECT_EQ(Names(), (std::set<std::string>{"GARDEN.RUR"}));
}

// A probe that cannot ask the file system must still leave saving possible with the
// start-up name limits (8 and 3) lifted.
TEST_F(ReadWriteDocumentTest, SavingWorksAfterAProbeThatCouldNotAsk)
{
    const int16_t savedSuffix = gMaxSuffixLength;
    gMaxNameLength = 8;
    gMaxSuffixLength = 3;
    ProbeFileSystem(dir + "missing/");
    const int32_t outcome = Run(kTransferSave);
    gMaxSuffixLength = savedSuffix;
    EXPECT_EQ(outcome, kTransferDone);
    EXPECT_EQ(model.streamName, "GARDEN.RUR");
    EXPECT_EQ(Contents(document), model.bytes);
    EXPECT_EQ(Names(), (std::set<std::string>{"GARDEN.RUR"}));
}

// Every way of writing replaces the document, or the file a link names in another folder,
// and keeps the link and the file's permissions and group; a temporary file that a killed
// save left beside it goes with the next save.
TEST_F(ReadWriteDocumentTest, WritingKeepsLinksPermissionsAndGroup)
{
    const std::string realFolder = dir + "real/";
    fs::create_directories(realFolder);
    const pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        int status = 0;
        (void)::waitpid(child, &status, 0);
        return child;
    }();
    // As the superuser any group will do; otherwise the file keeps the user's own.
    const gid_t group = ::geteuid() == 0 ? 1 : ::getegid();
    struct Case {
        int32_t mode;
        mode_t permissions;
        bool throughLink;
    };
    for (const Case c : {Case{kTransferSave, 0640, true}, Case{kTransferSave, 0640, false},
                         Case{kTransferSaveAs, 0600, true}, Case{kTransferSaveCopy, 0664, false},
                         Case{kTransferSend, 0640, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.throughLink ? " through a link" : ""));
        fs::remove(document);
        const std::string real = c.throughLink ? realFolder + "PLOT.RUR" : document;
        if (c.throughLink)
            fs::create_symlink("real/PLOT.RUR", document);
        Put(real, "OLD");
        ASSERT_EQ(::chown(real.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(real.c_str(), c.permissions), 0);
        Put(real + ".~" + std::to_string(gone) + "-1", "left by a killed save");
        model.bytes = "written in mode " + std::to_string(c.mode);
        EXPECT_EQ(Run(c.mode), kTransferDone);
        EXPECT_EQ(fs::is_symlink(document), c.throughLink) << "a link stays a link";
        EXPECT_EQ(Contents(real), model.bytes);
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.permissions);
        EXPECT_EQ(st.st_gid, group);
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(realFolder))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, c.throughLink ? std::set<std::string>{"PLOT.RUR"} : std::set<std::string>{});
        EXPECT_EQ(Names(), (std::set<std::string>{"GARDEN.RUR", "real"}));
        EXPECT_TRUE(g_alerts.empty());
        fs::remove(realFolder + "PLOT.RUR");
    }
}

TEST_F(ReadWriteDocumentTest, FailedWritesLeaveThePreviousFileWhole)
{
    const std::string old = Contents(document);
    struct Case {
        int32_t result, stopAfter, outcome;
    };
    const Case cases[] = {{-1, 5, kTransferFailed}, {-2, 0, kTransferCancelled}, {-3, 7, kTransferNoMemory},
                          {-40, -1, kTransferFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        model.result = c.result;
        model.stopAfter = c.stopAfter;
        EXPECT_EQ(Run(kTransferSave), c.outcome);
        EXPECT_EQ(Contents(document), old);
        EXPECT_EQ(Names(), std::set<std::string>{"GARDEN.RUR"});
    }
}

TEST_F(ReadWriteDocumentTest, AFaultAtEveryFileOperationLeavesOldOrNewWhole)
{
    const std::string old = Contents(document);
    model.bytes = std::string(5000, 'n');
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        Put(document, old);
        plat::FileFailAt(n, plat::FileFault::Once);
        const int32_t outcome = Run(kTransferSave);
        const bool hit = plat::FileFaultHit();
        plat::FileClearFault();
        if (outcome == kTransferDone) {
            EXPECT_EQ(Contents(document), model.bytes);
        } else {
            EXPECT_EQ(outcome, kTransferFailed);
            EXPECT_EQ(Contents(document), old);
        }
        for (const std::string& name : Names())
            EXPECT_TRUE(name == "GARDEN.RUR") << "left behind: " << name;
        if (!hit) {
            EXPECT_EQ(outcome, kTransferDone);
            break;
        }
        ASSERT_LT(n, 200);
    }
}

TEST_F(ReadWriteDocumentTest, ASaveKilledMidwayLeavesThePreviousFile)
{
    const std::string old = Contents(document);
    model.bytes = std::string(100000, 'k');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        model.onWritten = [] { ::_exit(0); };  // killed with everything written but not renamed
        (void)Run(kTransferSave);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(Contents(document), old);
    EXPECT_EQ(Names().size(), 2u) << "the killed save's temporary file beside the document";
    // The next save takes its place and removes what the killed one left.
    model.bytes = "saved after the kill";
    model.onWritten = nullptr;
    EXPECT_EQ(Run(kTransferSave), kTransferDone);
    EXPECT_EQ(Contents(document), model.bytes);
    EXPECT_EQ(Names(), std::set<std::string>{"GARDEN.RUR"});
}

TEST_F(ReadWriteDocumentTest, ATargetThatMayNotBeWrittenIsRefusedFirst)
{
    ::chmod(document.c_str(), 0444);
    // The folder may be written: only the document itself refuses, and a rename over it
    // would succeed.
    ::chmod(dir.c_str(), 0777);
    const std::optional<int> bits = RunWithoutWriteRights([&]() {
        int out = 0;
        if (Run(kTransferSave) != kTransferFailed)
            out |= 1;
        if (model.calls != 0)
            out |= 2;
        return out;
    });
    if (!bits)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*bits, 0);
    EXPECT_EQ(Contents(document), "OLD CONTENTS OF THE GARDEN");
}

TEST_F(ReadWriteDocumentTest, ReadingAnswersAndWarnings)
{
    for (int32_t mode : {kTransferRevert, kTransferOpen, kTransferNamedFile}) {
        SCOPED_TRACE(mode);
        model.result = 0;
        EXPECT_EQ(Run(mode), kTransferDone);
        EXPECT_EQ(model.read, "OLD CONTENTS OF THE GARDEN");
    }
    struct Case {
        int32_t result, outcome;
    };
    for (const Case& c : {Case{-2, kTransferCancelled}, Case{-3, kTransferNoMemory}, Case{-9, kTransferFailed}}) {
        model.result = c.result;
        EXPECT_EQ(Run(kTransferOpen), c.outcome) << c.result;
    }
    EXPECT_TRUE(g_alerts.empty());

    // A missing file: nothing read.
    model.calls = 0;
    ASSERT_EQ(file.InitFromPath(dir + "MISSING.RUR"), 0);
    EXPECT_EQ(Run(kTransferOpen), kTransferFailed);
    EXPECT_EQ(model.calls, 0);
}

TEST_F(ReadWriteDocumentTest, AReadOnlyFileWarnsOnceAndIsRead)
{
    ::chmod(document.c_str(), 0444);
    const std::optional<int> bits = RunWithoutWriteRights([&]() {
        int out = 0;
        if (Run(kTransferOpen) != kTransferReadOnly)
            out |= 1;
        if (model.read != "OLD CONTENTS OF THE GARDEN")
            out |= 2;
        if (g_alerts != std::vector<std::string>{"\"GARDEN.RUR\" is a read-only file, changes cannot be saved to it."})
            out |= 4;
        model.result = -1;
        if (Run(kTransferOpen) != kTransferFailed)
            out |= 8;  // a failure replaces the read-only answer
        return out;
    });
    if (!bits)
        GTEST_SKIP() << "cannot give up write rights here";
    EXPECT_EQ(*bits, 0);
}

}  // namespace

// A Save As to a new name that is killed before the rename leaves nothing under that name:
// only the temporary file beside it, which the next save there removes.
TEST_F(ReadWriteDocumentTest, AKilledSaveAsToANewNameLeavesNothingUnderIt)
{
    ASSERT_EQ(file.InitFromPath(dir + "NEW.RUR"), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        model.onWritten = [] { ::_exit(0); };
        (void)Run(kTransferSaveAs);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(fs::exists(dir + "NEW.RUR"));
    EXPECT_EQ(Names().size(), 2u) << "the garden and the killed save's temporary file";
    model.onWritten = nullptr;
    EXPECT_EQ(Run(kTransferSaveAs), kTransferDone);
    EXPECT_EQ(Contents(dir + "NEW.RUR"), model.bytes);
    EXPECT_EQ(Names(), (std::set<std::string>{"GARDEN.RUR", "NEW.RUR"}));
}

inline int32_t g_replaceAnswer = 0;

// Another copy of the program saved the garden after this one read it: Save asks before
// replacing that version, and keeps it on "Cancel". A Save after this copy's own save, or
// a Save As (whose dialog asked already), asks nothing.
TEST_F(ReadWriteDocumentTest, SavingOverAFileChangedOnDiskAsksFirst)
{
    gAskReplaceChangedHook = [](const char* m) {
        g_alerts.emplace_back(m);
        return g_replaceAnswer;
    };
    EXPECT_EQ(Run(kTransferOpen), kTransferDone);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case changes[] = {
        {"longer", [&] { Put(document, "ANOTHER PROGRAM'S LONGER VERSION OF THE GARDEN"); }},
        {"same length, new time", [&] {
             const auto before = fs::last_write_time(document);
             Put(document, std::string(Contents(document).size(), 'x'));
             fs::last_write_time(document, before + std::chrono::seconds(2));
         }},
        {"renamed over", [&] {
             Put(dir + "other", "ANOTHER PROGRAM'S RENAMED VERSION");
             fs::rename(dir + "other", document);
         }},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        const std::string theirs = Contents(document);
        g_alerts.clear();
        g_replaceAnswer = 0;
        model.bytes = std::string("ours after ") + c.what;
        EXPECT_EQ(Run(kTransferSave), kTransferCancelled);
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_NE(g_alerts[0].find("\"GARDEN.RUR\" has been changed by another program"), std::string::npos) << g_alerts[0];
        EXPECT_EQ(Contents(document), theirs);
        g_replaceAnswer = 1;
        EXPECT_EQ(Run(kTransferSave), kTransferDone);
        EXPECT_EQ(Contents(document), model.bytes);
        EXPECT_EQ(g_alerts.size(), 2u);
        // Our own version is the one noted now.
        EXPECT_EQ(Run(kTransferSave), kTransferDone);
        EXPECT_EQ(g_alerts.size(), 2u);
    }
    Put(document, "CHANGED ONCE MORE BY ANOTHER PROGRAM");
    g_alerts.clear();
    EXPECT_EQ(Run(kTransferSaveAs), kTransferDone);
    EXPECT_TRUE(g_alerts.empty());
    gAskReplaceChangedHook = nullptr;
}
