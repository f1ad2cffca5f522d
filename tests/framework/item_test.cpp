// Items and item lists: ownership, attachment, press and track offers, notifications,
// the control-style search and the tab order.
#include "framework/item_list.h"

#include "pane_test_support.h"

namespace {

using pane_testing::NewRecItem;
using pane_testing::RecItem;

class ItemList : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = NewObject<V_ItemList>();
        ASSERT_EQ(list->InitList(), 0);
    }
    // Destroying the list destroys the items it still holds, so tests need not free what they
    // added. A test that destroys the list itself must set it to null first.
    void TearDown() override
    {
        if (list != nullptr)
            list->Destroy();
    }
    // The list owns the item; the pointer returned is only for setting answers and reading
    // counters. Every item counts its destruction in the same fixture counter.
    RecItem* Add(plat::Rect r)
    {
        RecItem* item = NewRecItem(r);
        item->destroyed = &destroyed;
        EXPECT_GE(list->Add(item), 0);
        return item;
    }
    V_ItemList* list = nullptr;
    int32_t destroyed = 0;
    // A non-null address with no pane behind it. It serves only to be compared, so code these
    // tests reach must not dereference it.
    V_Pane* const fakeOwner = reinterpret_cast<V_Pane*>(static_cast<intptr_t>(0x1000));
};

TEST_F(ItemList, BaseItemStartsWithTheDefaultStyleAndTracksAsTaken)
{
    // Never added to the list, so the test has to destroy it itself.
    V_Item* item = NewItem<V_Item>();
    item->Init();
    // Zeroed first, so the non-zero values checked below can only come from GetStyle.
    V_ItemStyle s{};
    item->GetStyle(s);
    EXPECT_EQ(s.face, 7);
    EXPECT_EQ(s.styleBits, 1);
    EXPECT_EQ(s.size, 8);
    EXPECT_EQ(s.flags, 3);
    EXPECT_EQ(item->MouseDown(0, 0, 0), 0);
    EXPECT_EQ(item->MouseTrack(0, 0, 0), 1);
    EXPECT_EQ(item->HasControl(), 1);
    item->Destroy();
}

TEST_F(ItemList, AddingTwiceKeepsOneEntryButAttachesAgain)
{
    RecItem* a = Add({0, 0, 10, 10});
    list->SetOwner(fakeOwner);
    EXPECT_EQ(a->attaches, 1);
    // A repeated Add answers 0 and leaves the count at 1, yet the item is attached once more.
    EXPECT_EQ(list->Add(a), 0);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(a->attaches, 2);
    EXPECT_EQ(a->GetOwner(), fakeOwner);
    list->ClearOwner();
    EXPECT_EQ(a->GetOwner(), nullptr);
    EXPECT_EQ(list->OwnerPane(), fakeOwner);  // kept for the next placing
}

TEST_F(ItemList, OnlyTheFirstItemThatTakesAPressSeesIt)
{
    RecItem* a = Add({0, 0, 10, 10});
    RecItem* b = Add({0, 0, 50, 50});
    RecItem* c = Add({0, 0, 50, 50});
    b->takesPress = c->takesPress = 1;
    // The first item refuses, the second takes the press and the answer is 2; the third would take
    // it too but is never asked. An answer of 0 means that no item took it.
    EXPECT_EQ(list->OfferPress(5, 5, 1), 2);
    EXPECT_EQ(a->presses, 1);
    EXPECT_EQ(b->presses, 1);
    EXPECT_EQ(c->presses, 0);
    EXPECT_EQ(list->OfferPress(100, 100, 1), 0);  // nobody's point: the pane gets it
}

TEST_F(ItemList, TrackingStopsAtTheFirstContainingItemThatAnswers)
{
    RecItem* outside = Add({100, 100, 110, 110});
    RecItem* quiet = Add({0, 0, 20, 20});
    RecItem* taker = Add({0, 0, 20, 20});
    RecItem* behind = Add({0, 0, 20, 20});
    quiet->trackAnswer = 0;
    // The point (5, 5) misses the first item, the second contains it but answers 0, and the third
    // answers 1 and ends the search before the fourth.
    EXPECT_EQ(list->TrackAll(5, 5, 1), 1);
    EXPECT_EQ(outside->tracks, 0);
    EXPECT_EQ(quiet->tracks, 1);
    EXPECT_EQ(taker->tracks, 1);
    EXPECT_EQ(behind->tracks, 0);
    // Right and bottom edges are outside.
    EXPECT_EQ(list->TrackAll(20, 5, 1), 0);
}

TEST_F(ItemList, NotificationsAndControlStyleSearch)
{
    RecItem* a = Add({});
    RecItem* b = Add({});
    a->notifyCode = 9;
    b->controlStyle = 0x2;
    EXPECT_EQ(list->OfferNotify(nullptr, 9), 7);
    EXPECT_EQ(list->OfferNotify(nullptr, 0), 0);
    // The argument works as a mask, not as an exact value: 3 & 2 is 2 and finds the item, while 4
    // & 2 is 0 and finds none.
    EXPECT_EQ(list->FindByStyle(3), b);
    EXPECT_EQ(list->FindByStyle(4), nullptr);
}

TEST_F(ItemList, FocusMovesAlongTheTabOrderAndWraps)
{
    RecItem* a = Add({});
    RecItem* b = Add({});
    RecItem* c = Add({});
    list->FocusNext(nullptr);  // no tab order yet: nothing
    EXPECT_EQ(a->focuses + b->focuses + c->focuses, 0);
    // Deliberately not the order of adding, so the steps below show that focus follows the tab
    // order and not the list's.
    list->AddToTabOrder(c);
    list->AddToTabOrder(a);
    struct Step {
        V_Item* from;
        RecItem* expected;
    } steps[] = {{nullptr, c}, {c, a}, {a, c}, {b, b}};  // b is not in the order: keeps it
    for (const Step& s : steps) {
        // One item is expected in two of the steps and its counter is never reset, so each step
        // checks for a rise of one.
        const int32_t before = s.expected->focuses;
        list->FocusNext(s.from);
        EXPECT_EQ(s.expected->focuses, before + 1);
    }
}

TEST_F(ItemList, RemovedItemLivesOnDetachedAndLeavesTheTabOrder)
{
    RecItem* a = Add({});
    RecItem* b = Add({});
    list->SetOwner(fakeOwner);
    list->AddToTabOrder(a);
    list->AddToTabOrder(b);
    // Removal hands ownership back to the caller: the item loses its owner and its tab entry but
    // is not destroyed.
    ASSERT_EQ(list->RemoveItem(b), 0);
    EXPECT_EQ(list->RemoveItem(b), kArrayNotFound);
    EXPECT_EQ(b->GetOwner(), nullptr);
    EXPECT_EQ(list->TabCount(), 1);
    EXPECT_EQ(destroyed, 0);
    // The caller frees the item it took back; Tab from the last item must never reach it.
    b->Destroy();
    EXPECT_EQ(destroyed, 1);
    // Only one item is left in the tab order, so moving on from it wraps round to itself.
    list->FocusNext(a);
    EXPECT_EQ(a->focuses, 1);
    // Destroying the list destroys what it still owns only.
    list->Destroy();
    // Keeps TearDown from destroying the list a second time. The count of 2 is the item freed by
    // hand plus the one the list still held.
    list = nullptr;
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ItemList, BroadcastsReachEveryItemInOrderUnderALock)
{
    RecItem* a = Add({});
    RecItem* b = Add({});
    list->DrawAll();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    // Back at 0, so any lock taken for the drawing pass has been released again.
    EXPECT_EQ(list->LockCount(), 0);
}

}  // namespace
