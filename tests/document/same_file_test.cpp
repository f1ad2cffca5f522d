// Finding an open document by its file: names and extensions count, folders do not, and
// two untitled documents are never one.
#include "document/doc_window.h"

#include <gtest/gtest.h>

#include "framework/v_file_stream.h"

namespace {

// A document window holding the file given, as FindOpenDocument asks each open one.
class WindowWithFile : public V_DocWindow {
public:
    explicit WindowWithFile(V_FileStream* held) { file = held; }
    ~WindowWithFile() override { file = nullptr; }
};

int32_t IsSameFile(V_FileStream* a, V_FileStream* b)
{
    const WindowWithFile window(a);
    return window.IsSameFile(b);
}

TEST(IsSameFileTest, NameAndExtensionDecide)
{
    const int16_t savedMax = gMaxNameLength;
    gMaxNameLength = 255;
    struct Case {
        const char* a;
        const char* b;
        int32_t same;
    };
    const Case cases[] = {
        {"/x/GARDEN.RUR", "/x/GARDEN.RUR", 1},
        {"/x/GARDEN.RUR", "/y/z/GARDEN.RUR", 1},  // folders are not compared
        {"/x/GARDEN.RUR", "/x/GARDEN.MVR", 0},
        {"/x/GARDEN.RUR", "/x/GARDEN", 0},
        {"/x/GARDEN.RUR", "/x/GARDEN2.RUR", 0},
        {"/x/GARDEN.RUR", "/x/garden.rur", 0},    // compared as text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        V_FileStream a;
        V_FileStream b;
        ASSERT_EQ(a.InitFromPath(c.a), 0);
        ASSERT_EQ(b.InitFromPath(c.b), 0);
        EXPECT_EQ(IsSameFile(&a, &b), c.same);
        EXPECT_EQ(IsSameFile(&b, &a), c.same);
    }
    V_FileStream named;
    ASSERT_EQ(named.InitFromPath("/x/GARDEN.RUR"), 0);
    V_FileStream unnamed;
    V_FileStream unnamed2;
    EXPECT_EQ(IsSameFile(&named, nullptr), 0);
    EXPECT_EQ(IsSameFile(nullptr, &named), 0);
    EXPECT_EQ(IsSameFile(&unnamed, &unnamed2), 0) << "two untitled documents";
    gMaxNameLength = savedMax;
}

}  // namespace
