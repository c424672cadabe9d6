/*
 * Tests the sorted lists: an object list kept in ascending pointer order that, when it owns its
 * objects, deletes the ones it removes or still holds when it is destroyed, and an integer list of
 * distinct values. TCounted tracks object lifetimes through a shared counter that rises in its
 * constructor and falls in its destructor, so each check of the counter shows exactly which
 * objects were freed.
 */
#include "host/util/SortedList.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace host {
namespace {

// Counts how many of its kind are alive, so that a list that frees too little or too much shows.
struct TCounted {
    explicit TCounted(int& alive) : Alive(alive) { ++Alive; }
    ~TCounted() { --Alive; }
    int& Alive;
};

TEST(SortedObjectList, EveryObjectIsFoundAtItsPositionAndTheOrderHolds) {
    int alive = 0;
    TSortedObjectList<TCounted> list;
    for (int i = 0; i < 50; ++i) {
        list.Add(new TCounted(alive));
    }
    ASSERT_EQ(list.Count(), 50);
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.IndexOf(list.Items(i)), i);
        if (i > 0) {
            // Adjacent items are compared with std::less on their addresses, so the list is
            // ordered by pointer value, not by the order of insertion.
            EXPECT_TRUE(std::less<const TCounted*>{}(list.Items(i - 1), list.Items(i)));
        }
    }
    TCounted stranger(alive);
    EXPECT_EQ(list.IndexOf(&stranger), -1);
}

TEST(SortedObjectList, AnOwningListFreesWhatItRemovesClearsOrDropsAndNothingElse) {
    int alive = 0;
    {
        TSortedObjectList<TCounted> list;
        for (int i = 0; i < 4; ++i) {
            list.Add(new TCounted(alive));
        }
        TCounted stranger(alive);
        // Removing an object the list does not hold frees nothing: the 4 listed objects plus the
        // stranger keep the count at 5.
        list.Remove(&stranger);
        EXPECT_EQ(alive, 5);
        list.Remove(list.Items(2));
        EXPECT_EQ(list.Count(), 3);
        EXPECT_EQ(alive, 4);
    }
    EXPECT_EQ(alive, 0);
}

TEST(SortedObjectList, AWorkingCopyHoldsTheSameObjectsAndFreesNone) {
    int alive = 0;
    TSortedObjectList<TCounted> owner;
    for (int i = 0; i < 3; ++i) {
        owner.Add(new TCounted(alive));
    }
    {
        TSortedObjectList<TCounted> copy(false);
        // A list built with false takes the owner's pointers without owning them, so its Remove
        // and Clear below leave all 3 alive.
        copy.AddList(owner);
        ASSERT_EQ(copy.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(copy.Items(i), owner.Items(i));
        }
        copy.Remove(copy.Items(0));
        copy.Clear();
    }
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(owner.Count(), 3);
}

TEST(SortedIntegerList, KeepsDistinctValuesAscendingAsCommaText) {
    TSortedIntegerList list;
    EXPECT_EQ(list.CommaText(), "");
    for (const std::int64_t value :
         {std::int64_t{42}, std::int64_t{-3}, std::int64_t{7000000000}, std::int64_t{42}, std::int64_t{0}}) {
        // The second 42 is dropped, which leaves 4 values, and 7000000000 checks a value beyond
        // the 32-bit range.
        list.Add(value);
    }
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.CommaText(), "-3,0,42,7000000000");
}

} // namespace
} // namespace host
