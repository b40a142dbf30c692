#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "Lookahead.h"

using namespace quenlix;

namespace {

TEST(Lookahead, HandsOverEveryItemInOrderNeverFurtherAheadThanItsWindow) {
    for (const std::size_t window : {std::size_t{1}, std::size_t{3}}) {
        // Items taken so far, the one being taken included.
        std::atomic<std::size_t> taken = 0;
        std::atomic<bool> withinWindow = true;
        std::atomic<int> prepared = 0;
        {
            Lookahead<std::string> ahead(200, window, [&](std::size_t i) {
                withinWindow = withinWindow && i < taken + window;
                ++prepared;
                return "item " + std::to_string(i);
            });
            for (std::size_t i = 0; i < 200; ++i) {
                // Counted before the take: the helper may go on as soon as it is taken.
                taken = i + 1;
                ASSERT_EQ(ahead.take(i), "item " + std::to_string(i));
            }
        }
        EXPECT_TRUE(withinWindow) << "window " << window;
        EXPECT_EQ(prepared, 200) << "window " << window;
    }
}

TEST(Lookahead, AFailedItemThrowsInItsTurnAndTheOthersStillCome) {
    Lookahead<int> ahead(5, 2, [](std::size_t i) {
        if (i == 2) {
            throw std::runtime_error("item 2");
        }
        return static_cast<int>(i) * 10;
    });
    EXPECT_EQ(ahead.take(0), 0);
    EXPECT_EQ(ahead.take(1), 10);
    EXPECT_THROW(ahead.take(2), std::runtime_error);
    EXPECT_EQ(ahead.take(3), 30);
    EXPECT_EQ(ahead.take(4), 40);
}

// A batch that ends early (its caller stops taking) ends its helper too.
TEST(Lookahead, EndsWithoutTakingEverything) {
    std::atomic<int> prepared = 0;
    {
        Lookahead<int> ahead(1000, 4, [&](std::size_t i) {
            ++prepared;
            return static_cast<int>(i);
        });
        EXPECT_EQ(ahead.take(0), 0);
    }
    EXPECT_LE(prepared, 5);
}

}  // namespace
