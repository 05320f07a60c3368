// The sliding history: reset state, and the move of the newest elements to the front when
// the window is used up, after which they sit at the same places relative to the slot.
#include "codec/decode/history_window.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(HistoryWindowTest, ResetClearsTheHistoryAndTheFirstSlot) {
    ape::HistoryWindow<std::int32_t> w(3, 4);
    ASSERT_TRUE(w.valid());
    w.reset();
    EXPECT_EQ(w.current(), 3);
    for (int k = 0; k <= 3; ++k) EXPECT_EQ(w.slot()[-k], 0) << k;
    EXPECT_EQ(w.oldest(), w.slot() - 3);
}

TEST(HistoryWindowTest, RollKeepsTheNewestElementsReachable) {
    ape::HistoryWindow<std::int16_t> w(3, 4);
    w.reset();
    for (std::int16_t v = 1; v <= 11; ++v) {
        *w.slot() = v;
        w.advance();
        // The three most recent values, whatever number of rolls has happened.
        EXPECT_EQ(w.slot()[-1], v);
        EXPECT_EQ(w.slot()[-2], v >= 2 ? v - 1 : 0);
        EXPECT_EQ(w.slot()[-3], v >= 3 ? v - 2 : 0);
        EXPECT_GE(w.current(), 3);
        EXPECT_LT(w.current(), 7);
    }
    // After 4 writes the storage was used up and the slot went back to the front.
    w.reset();
    for (int i = 0; i < 4; ++i) w.advance();
    EXPECT_EQ(w.current(), 3);
}

}  // namespace
