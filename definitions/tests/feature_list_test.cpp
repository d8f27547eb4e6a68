/*
 * Tests the feature registry: the process-wide instance as start-up leaves it, and the Impl rules
 * for pending states. A pending state waits in Pending until an entry with the same IdA and IdB
 * pair exists. Each case builds its own Impl, so the shared instance is left alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature_list.h"

namespace {

using Korvalith::FeatureEntry;
using Korvalith::FeatureList;
using Korvalith::PendingFeatureState;

// Flattens entries into one string such as {1,1,a,on}, so a whole vector compares in one EXPECT_EQ
// and prints readably on failure.
std::string Describe(const std::vector<FeatureEntry>& entries) {
    std::string s;
    for (const auto& e : entries) {
        s += "{" + std::to_string(e.IdA) + "," + std::to_string(e.IdB) + "," + e.Name + "," +
             (e.Enabled ? "on" : "off") + "}";
    }
    return s;
}

std::string Describe(const std::vector<PendingFeatureState>& pending) {
    std::string s;
    for (const auto& p : pending) {
        s += "{" + std::to_string(p.IdA) + "," + std::to_string(p.IdB) + "," + (p.Enabled ? "on" : "off") + "}";
    }
    return s;
}

TEST(FeatureList, HoldsTheOneFeatureAfterStartUp) {
    const FeatureList& list = FeatureList::Instance();
    EXPECT_EQ(&list, &FeatureList::Instance());
    EXPECT_EQ(Describe(list.Contents().Entries), "{1,1,MST Enable Idle Write,off}");
    EXPECT_TRUE(list.Contents().Pending.empty());
}

TEST(FeatureList, ApplyPendingStates) {
    struct Case {
        const char* what;
        std::vector<FeatureEntry> entries;
        std::vector<PendingFeatureState> pending;
        std::string entriesAfter;
        std::string pendingAfter;
    } cases[] = {
        {"nothing pending", {{1, 1, "a", true}}, {}, "{1,1,a,on}", ""},
        {"no match", {{1, 1, "a", false}}, {{2, 2, true}}, "{1,1,a,off}", "{2,2,on}"},
        {"IdA alone does not match", {{1, 1, "a", false}}, {{1, 2, true}}, "{1,1,a,off}", "{1,2,on}"},
        {"earliest entry of a pair gets the state",
         {{1, 1, "a", false}, {1, 1, "b", false}}, {{1, 1, true}}, "{1,1,a,on}{1,1,b,off}", ""},
        {"states of one pair apply in order; unmatched keep their place",
         {{1, 1, "a", false}},
         {{3, 3, true}, {1, 1, true}, {4, 4, false}, {1, 1, false}, {5, 5, true}},
         "{1,1,a,off}", "{3,3,on}{4,4,off}{5,5,on}"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Impl is an aggregate of Entries followed by Pending, so each case starts from exactly
        // its own two lists.
        FeatureList::Impl impl{c.entries, c.pending};
        // In the last case both (1,1) states reach entry a, first true and then false, so the
        // later one wins; the three unmatched states keep their relative order.
        impl.ApplyPendingStates();
        EXPECT_EQ(Describe(impl.Entries), c.entriesAfter);
        EXPECT_EQ(Describe(impl.Pending), c.pendingAfter);
    }
}

TEST(FeatureList, RegisterAppendsAndAppliesWaitingStates) {
    FeatureList::Impl impl;
    impl.Pending = {{1, 1, true}, {9, 9, true}};
    // Register gives this name the pair (1, 1) and appends the entry switched off. It then applies
    // waiting states, which consumes the (1, 1) state and leaves (9, 9).
    impl.Register("MST Enable Idle Write");
    EXPECT_EQ(Describe(impl.Entries), "{1,1,MST Enable Idle Write,on}");
    EXPECT_EQ(Describe(impl.Pending), "{9,9,on}");

    // A second registration of the same name is not refused; it takes the same id pair.
    impl.Register("MST Enable Idle Write");
    EXPECT_EQ(Describe(impl.Entries), "{1,1,MST Enable Idle Write,on}{1,1,MST Enable Idle Write,off}");
}

}  // namespace
