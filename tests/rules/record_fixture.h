#pragma once

#include <gtest/gtest.h>

#include "state/data_manager.h"

namespace qb::test {

// The rules read the record through DataManager::instance; these tests give
// them a record of their own without building a scene.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager.data = Data::New();
        DataManager::instance = &manager;
    }
    Data& record() { return manager.data; }
    void Place(int spot, int tier, bool special = false) {
        (*record().tiersOwned)[spot] = tier;
        (*record().specialsOwned)[spot] = special;
    }

    DataManager manager;  // clears instance when it goes
};

}  // namespace qb::test
