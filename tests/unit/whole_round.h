// Two rounds compared whole: the step, the random source, the countdown,
// every worm's every field, and the arena cell by cell with its block
// counts, so that a round gone back and played on can be held against one
// played straight.
#pragma once
#include <gtest/gtest.h>

#include "game/round.h"

inline ::testing::AssertionResult same_round(const Round &a, const Round &b)
{
    if (a.step != b.step || a.random != b.random || a.mortar_countdown != b.mortar_countdown)
        return ::testing::AssertionFailure()
               << "step " << a.step << "/" << b.step << ", random " << a.random << "/" << b.random
               << ", countdown " << a.mortar_countdown << "/" << b.mortar_countdown;
    if (a.worms.size() != b.worms.size())
        return ::testing::AssertionFailure() << "worms " << a.worms.size() << "/" << b.worms.size();
    for (size_t i = 0; i < a.worms.size(); ++i) {
        const Worm &p = a.worms[i], &q = b.worms[i];
        if (p.x != q.x || p.y != q.y || p.heading != q.heading || p.dead != q.dead ||
            p.turn_sound != q.turn_sound || p.marks != q.marks)
            return ::testing::AssertionFailure()
                   << "worm " << i << " at " << p.x << "," << p.y << " / " << q.x << "," << q.y;
    }
    if (a.arena.width() != b.arena.width() || a.arena.height() != b.arena.height())
        return ::testing::AssertionFailure() << "arena sizes differ";
    for (int y = 0; y < a.arena.height(); ++y)
        for (int x = 0; x < a.arena.width(); ++x)
            if (a.arena.cell(x, y) != b.arena.cell(x, y))
                return ::testing::AssertionFailure() << "cell " << x << "," << y << " differs";
    for (int by = 0; by < a.arena.blocks_down(); ++by)
        for (int bx = 0; bx < a.arena.blocks_across(); ++bx)
            if (a.arena.block_lit(bx, by) != b.arena.block_lit(bx, by))
                return ::testing::AssertionFailure() << "block " << bx << "," << by << " differs";
    return ::testing::AssertionSuccess();
}
