#pragma once

#include <gtest/gtest.h>

#include "record/data.h"

namespace qb::test {

// The rules take the record they read; these tests give them one of their own
// without building a scene.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override { data = Data::New(); }
    Data& record() { return data; }
    void Place(int spot, int tier, bool special = false) {
        (*record().tiersOwned)[spot] = tier;
        (*record().specialsOwned)[spot] = special;
    }

    Data data;
};

}  // namespace qb::test
