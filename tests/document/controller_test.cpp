// The controller base: forwarding to a delegate (another controller, none, itself), the
// title, HasData, the framework's controller hooks, the part-disposal table and the helpers
// that make child groups.
#include "document/controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/notifications.h"
#include "framework/button_group.h"
#include "framework/list_item.h"
#include "framework/v_stream.h"

namespace {

// Records what reached it; everything else is the base's.
class SpyController : public V_Controller {
public:
    int32_t modified = -1;
    std::vector<int32_t> changedCodes;
    std::vector<int32_t> openedKinds;
    std::vector<int32_t> notified;  // type * 10000 + code
    std::vector<int32_t> windowKindsAsked;
    V_Preferences* preferences = nullptr;
    bool answerOwn = false;  // override the forwarded slots like a document does

    void SetModified(int32_t flag) override
    {
        if (answerOwn)
            modified = flag;
        else
            V_Controller::SetModified(flag);
    }
    int32_t ObjectChanged(V_Object* object, int32_t code) override
    {
        if (answerOwn) {
            changedCodes.push_back(code);
            return 0;
        }
        return V_Controller::ObjectChanged(object, code);
    }
    V_Preferences* GetPreferences() override
    {
        return answerOwn ? preferences : V_Controller::GetPreferences();
    }
    void OpenView(const plat::Rect& r, int32_t a, int32_t b, int32_t c, V_Object* o, int32_t kind) override
    {
        if (answerOwn)
            openedKinds.push_back(kind);
        else
            V_Controller::OpenView(r, a, b, c, o, kind);
    }
    void Notify(void*, int32_t type, int32_t code, int32_t) override { notified.push_back(type * 10000 + code); }
    void LayoutChild(plat::Rect& rect, int32_t, int32_t child) override { rect.left += child; }
    void DoButton(int32_t icon, int32_t, int32_t clickKind) override { notified.push_back(icon * 10 + clickKind); }
    V_Window* GetWindow(int32_t kind) override
    {
        windowKindsAsked.push_back(kind);
        return nullptr;
    }
};

struct Pair {
    SpyController* window = NewObject<SpyController>();
    SpyController* document = NewObject<SpyController>();
    Pair()
    {
        EXPECT_EQ(window->Init(nullptr), 0);
        EXPECT_EQ(document->Init(nullptr), 0);
        document->answerOwn = true;
        document->SetDelegate(document);
    }
    ~Pair()
    {
        window->Destroy();
        document->Destroy();
    }
};

TEST(Controller, ForwardedSlotsReachTheDelegateOnly)
{
    Pair p;
    auto* prefs = reinterpret_cast<V_Preferences*>(&p);  // an address to compare, never used
    p.document->preferences = prefs;

    // No delegate: nothing goes anywhere, the answers are the base's.
    p.window->SetModified(1);
    EXPECT_EQ(p.window->ObjectChanged(nullptr, kCodeWorldObjects), 0);
    EXPECT_EQ(p.window->GetPreferences(), nullptr);
    p.window->OpenView(plat::Rect{}, 0, 0, 0, nullptr, kKindWalkWindow);
    EXPECT_EQ(p.document->modified, -1);
    EXPECT_TRUE(p.document->changedCodes.empty());
    EXPECT_TRUE(p.document->openedKinds.empty());

    // With the document as delegate every forwarded slot arrives unchanged.
    p.window->SetDelegate(p.document);
    p.window->SetModified(1);
    EXPECT_EQ(p.window->ObjectChanged(nullptr, kCodeWorldObjects), 0);
    EXPECT_EQ(p.window->GetPreferences(), prefs);
    p.window->OpenView(plat::Rect{}, 0, 0, 0, nullptr, kKindGalleryWalk);
    EXPECT_EQ(p.document->modified, 1);
    EXPECT_EQ(p.document->changedCodes, std::vector<int32_t>{kCodeWorldObjects});
    EXPECT_EQ(p.document->openedKinds, std::vector<int32_t>{kKindGalleryWalk});
}

TEST(Controller, AControllerThatIsItsOwnDelegateDoesNotRecurse)
{
    // A document that leaves a forwarded slot to the base must not call itself forever.
    auto* c = NewObject<SpyController>();
    ASSERT_EQ(c->Init(nullptr), 0);
    c->SetDelegate(c);
    c->SetModified(1);
    EXPECT_EQ(c->ObjectChanged(nullptr, kObjectLeftWorld), 0);
    EXPECT_EQ(c->GetPreferences(), nullptr);
    c->OpenView(plat::Rect{}, 0, 0, 0, nullptr, kKindWalkWindow);
    c->Destroy();
}

TEST(Controller, TitleIsKeptAndPushedToTheWindowOfItsKind)
{
    auto* c = NewObject<SpyController>();
    ASSERT_EQ(c->Init(nullptr), 0);
    c->SetKind(kKindWalkWindow);
    EXPECT_STREQ(c->Title(), "");
    c->SetTitle("Garden");
    c->SetTitle(nullptr);  // keeps the title, only pushes it again
    EXPECT_STREQ(c->Title(), "Garden");
    EXPECT_EQ(c->windowKindsAsked, (std::vector<int32_t>{kKindWalkWindow, kKindWalkWindow}));

    std::string longTitle(400, 'x');
    c->SetTitle(longTitle.c_str());
    char copy[kControllerTitleSize];
    c->GetTitle(copy);
    EXPECT_EQ(std::strlen(copy), size_t{kControllerTitleSize - 1});
    c->Destroy();
}

// A paste rewinds the clipboard to read it: a clip whose position went back to 0 still holds
// its bytes (judging by the position greyed Paste after every Paste).
TEST(Controller, HasDataLooksAtTheLengthNotThePosition)
{
    auto* c = NewObject<SpyController>();
    ASSERT_EQ(c->Init(nullptr), 0);
    V_Stream s(kStreamWriting);
    EXPECT_EQ(c->HasData(s), 0);
    uint8_t bytes[8] = {};
    ASSERT_EQ(s.ReadWrite(bytes, 8), 0);
    EXPECT_EQ(c->HasData(s), 1);
    (void)s.SetPosition(0);
    EXPECT_EQ(c->HasData(s), 1);
    (void)s.SetMode(kStreamReading);
    EXPECT_EQ(c->HasData(s), 1);
    ASSERT_EQ(s.SetLength(0), 0);
    EXPECT_EQ(c->HasData(s), 0);
    c->Destroy();
}

TEST(Controller, DestroyFreesTheContextRecord)
{
    // The leak checker fails the run when a context record outlives its controller.
    auto* c = NewObject<SpyController>();
    ASSERT_EQ(c->Init(nullptr), 0);
    c->SetContext(NewControllerContext());
    c->SetContext(NewControllerContext());  // replacing frees the first
    ASSERT_NE(c->GetContext(), nullptr);
    c->Destroy();
}

TEST(Controller, FrameworkHooksReachTheOwningController)
{
    auto* c = NewObject<SpyController>();
    ASSERT_EQ(c->Init(nullptr), 0);
    plat::Rect r{0, 0, 100, 100};

    // Not installed: the framework's calls go nowhere and the rectangle stays.
    UninstallControllerHooks();
    ControllerNotify(c, nullptr, kNotifyModelEdit, kCodeToggleGroup, 0);
    ControllerLayoutChild(c, r, 0, 9);
    EXPECT_TRUE(c->notified.empty());
    EXPECT_EQ(r.left, 0);

    InstallControllerHooks();
    ControllerNotify(c, nullptr, kNotifyModelEdit, kCodeToggleGroup, 0);
    ControllerDoButton(c, 'A', 0, 2);
    ControllerLayoutChild(c, r, 0, 9);
    ControllerNotify(nullptr, nullptr, kNotifyModelEdit, kCodeToggleGroup, 0);  // no owner: ignored
    EXPECT_EQ(c->notified, (std::vector<int32_t>{kNotifyModelEdit * 10000 + kCodeToggleGroup, 'A' * 10 + 2}));
    EXPECT_EQ(r.left, 9);
    UninstallControllerHooks();
    c->Destroy();
}

TEST(Controller, PartIdsMapToTheirDisposal)
{
    struct Case {
        int32_t id;
        PartDisposal expected;
    };
    const Case cases[] = {
        {1, PartDisposal::LeaveAlone},      {2, PartDisposal::PopupWithGroup}, {5, PartDisposal::PopupWithGroup},
        {6, PartDisposal::Pane},            {9, PartDisposal::Pane},           {10, PartDisposal::ButtonGroup},
        {13, PartDisposal::ButtonGroup},    {14, PartDisposal::AlignPalette},  {15, PartDisposal::ButtonGroup},
        {18, PartDisposal::ButtonGroup},    {19, PartDisposal::Pane},          {21, PartDisposal::Pane},
        {22, PartDisposal::ButtonGroup},    {23, PartDisposal::Pane},          {25, PartDisposal::Pane},
        {26, PartDisposal::LeaveAlone},     {29, PartDisposal::Pane},          {30, PartDisposal::Pane},
        {31, PartDisposal::LeaveAlone},     {47, PartDisposal::LeaveAlone},    {48, PartDisposal::LeaveAlone},
        {52, PartDisposal::LeaveAlone},     {53, PartDisposal::ButtonGroup},   {56, PartDisposal::ButtonGroup},
        {57, PartDisposal::LeaveAlone},     {65, PartDisposal::LeaveAlone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DisposalForPart(c.id), c.expected);
    }
}

// A radio group whose Init answers `initAnswer` once the base has set it up (so a failure
// leaves something to release), counting what the helper does with it.
class CountingGroup : public V_RadioGroup {
public:
    static inline int32_t initAnswer = 0;
    static inline int32_t columnsSeen = 0;
    static inline int32_t populated = 0;
    static inline int32_t destroyed = 0;

    int32_t Init(int32_t columns) override
    {
        columnsSeen = columns;
        const int32_t code = V_RadioGroup::Init(columns);
        return code != 0 ? code : initAnswer;
    }
    void Populate() override
    {
        ++populated;
        V_RadioGroup::Populate();
    }
    void Destroy() override
    {
        ++destroyed;
        V_RadioGroup::Destroy();
    }
};

TEST(Controller, ChildGroupIsFilledOrReleasedWhenItsInitFails)
{
    struct Case {
        int32_t initAnswer;
        bool made;
        int32_t populated;
        int32_t destroyed;
    };
    const Case cases[] = {{0, true, 1, 0}, {-4, false, 0, 1}, {-1, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initAnswer);
        CountingGroup::initAnswer = c.initAnswer;
        CountingGroup::columnsSeen = CountingGroup::populated = CountingGroup::destroyed = 0;
        CountingGroup* group = NewChildGroup<CountingGroup>(3);
        EXPECT_EQ(group != nullptr, c.made);
        EXPECT_EQ(CountingGroup::columnsSeen, 3);
        EXPECT_EQ(CountingGroup::populated, c.populated);
        // A failed group is released by the helper; the leak checker catches one that is not.
        EXPECT_EQ(CountingGroup::destroyed, c.destroyed);
        if (group != nullptr)
            group->Destroy();
    }
}

}  // namespace
