/*
 * Defines the lookup tables of the game rules, where an entry's position carries its meaning, such
 * as a tier or a number of divisions.
 */
#include "rules/constants.h"

namespace qb {

// The index counts divisions by 1000: 12500 is divided once and prints as 12.50K.
const std::array<std::string, 31> Constants::NumbersSuffix = {
    "",   "K",  "M",  "B",  "T",  "aa", "bb", "cc", "dd", "ee", "ff",
    "gg", "hh", "ii", "jj", "kk", "ll", "mm", "nn", "oo", "pp", "qq",
    "rr", "ss", "tt", "uu", "vv", "ww", "xx", "yy", "zz"};

// Indexed by the highest tier; an ordinary box drops the entry minus one. At 19 that is 10 - 1 =
// 9, which joins the formula past the table, 20 - 11 = 9.
const std::array<int32_t, 20> Constants::BOX_AUTOMATIC_TIERS_DROPPING = {
    1, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10};

// Indexed by tier; a tier past the end costs the largest int32_t.
const std::array<int32_t, 47> Constants::BASE_GEM_PRICES = {
    1,    2,    2,    3,    3,    4,    4,    5,    5,    6,     // 0..9
    7,    8,    9,    10,   12,   15,   20,   30,   50,   80,    // 10..19
    120,  170,  230,  300,  380,  470,  570,  680,  800,  930,   // 20..29
    1070, 1220, 1380, 1550, 1730, 1920, 2120, 2330, 2550, 2780,  // 30..39
    3020, 3270, 3530, 3800, 4080, 4370, 4670};                   // 40..46

const std::array<int32_t, 7> Constants::DAILY_REWARDS_GEMS = {5, 10, 10, 10, 15, 15, 20};

const std::array<int32_t, 7> Constants::TASKS_LEVELS = {4, 7, 11, 15, 19, 23, 27};

const std::array<int32_t, 5> Constants::TASKS_REQUIRED = {5, 10, 20, 50, 100};

const std::array<std::array<int32_t, 4>, 7> Constants::TASKS_REWARDS = {{
    {2, 2, 3, 3},
    {2, 3, 3, 4},
    {2, 3, 4, 4},
    {3, 3, 4, 4},
    {3, 4, 4, 5},
    {5, 5, 6, 6},
    {5, 6, 6, 7},
}};

// Wheel of fortune, daily reward, tasks and achievements.
const std::array<int32_t, 3> Constants::FEATURES_LEVEL_REQUIRED = {6, 7, 8};

}  // namespace qb
