/*
 * Checks the game's random generator and its number conversions: seed 0 must give a fixed
 * six-value sequence, saving and restoring the state must replay the next draw, toInt truncates
 * toward zero and sends out-of-range, NaN and infinite inputs to INT_MIN, and roundToInt rounds
 * halves away from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/game_random.h"
#include "common/number_convert.h"

TEST(GameRandom, SeedZeroGivesTheKnownSequence) {
    gameSrand(0);
    const int expected[] = {38, 7719, 21238, 2437, 8855, 11797};
    for (int v : expected) EXPECT_EQ(gameRand(), v);
}

TEST(GameRandom, ReseedingRestartsAndStateRoundTrips) {
    gameSrand(0);
    gameRand();
    uint32_t saved = gameRandState();
    int next = gameRand();
    setGameRandState(saved);
    EXPECT_EQ(gameRand(), next);
    gameSrand(0);
    EXPECT_EQ(gameRand(), 38);
}

TEST(NumberConvert, TruncatesAndMapsBadValuesToIntMin) {
    struct Case { double in; int out; };
    // 2147483648.0 is one past INT_MAX, so it already maps to INT_MIN, while -2147483648.0 is
    // exactly INT_MIN and converts as itself.
    const Case cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {2147483647.0, INT_MAX}, {-2147483648.0, INT_MIN},
        {2147483648.0, INT_MIN}, {-2147483649.5, INT_MIN}, {1e30, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
        {std::numeric_limits<double>::infinity(), INT_MIN},
        {-std::numeric_limits<double>::infinity(), INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(toInt(c.in), c.out) << c.in;
    EXPECT_EQ(toInt(3.5f), 3);
    EXPECT_EQ(toInt(std::numeric_limits<float>::quiet_NaN()), INT_MIN);
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(-2.5), -3);
}
