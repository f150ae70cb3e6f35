// The record as JSON: what the save tools print and read.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "record/data_fields.h"
#include "record/save_json.h"
#include "tests/state/save_streams.h"

namespace qb {
namespace {

using Json = nlohmann::ordered_json;

Json FixtureJson(const std::string& name) {
    return Json::parse(test::ReadTextFile(test::FixturePath(name, ".json")));
}

// Each fixture is decoded from its save text, printed as JSON and compared with the stored JSON,
// then that stored JSON is read back and compared with the decoded record, so both directions are
// checked against the same data.
TEST(SaveJson, FixturesPrintAsTheOtherPlatformPrintsThem) {
    for (const std::string& name : test::FixtureNames()) {
        std::string error;
        std::optional<Data> d = DecodeSaveText(test::FixtureText(name), &error);
        ASSERT_TRUE(d) << error;
        // Printing to text and parsing again puts both sides of the comparison through the same
        // parser.
        const Json printed = Json::parse(DataToJson(*d).dump(2));
        EXPECT_EQ(printed, FixtureJson(name)) << name;
        std::vector<std::string> keys;
        // ordered_json keeps members in insertion order, so the keys can be matched one by one
        // with DataFields().
        for (auto it = printed.begin(); it != printed.end(); ++it) keys.push_back(it.key());
        // This has to stop the test on a mismatch, because the loop below indexes DataFields() by
        // the position of a printed key.
        ASSERT_EQ(keys.size(), DataFields().size());
        for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], DataFields()[i].name);
        // And the JSON reads back to the record the stream holds.
        EXPECT_EQ(DataFromJson(FixtureJson(name), &error), d) << name << ": " << error;
    }
}

TEST(SaveJson, NumbersReadBackToTheSameValue) {
    const std::vector<float> floats{0.1f, 179.5f, 1.0f / 3.0f, std::numeric_limits<float>::denorm_min(),
                                    std::numeric_limits<float>::max(), -0.0f, 1799.9999f};
    // The last literal is 2^53 + 1, which a double cannot hold; it is stored as 9007199254740992,
    // and that value must come back.
    const std::vector<double> doubles{0.1, 98765432.1, 1e308, 5e-324, -1234567.891, 1.0 / 3.0, 9007199254740993.0};
    // The modulo lets the two lists differ in length: the shorter one starts over until the longer
    // is used up.
    for (size_t i = 0; i < std::max(floats.size(), doubles.size()); ++i) {
        Data d = Data::New();
        d.doubleRewardDuration = floats[i % floats.size()];
        d.coins = doubles[i % doubles.size()];
        const std::string text = DataToJson(d).dump();
        std::string error;
        std::optional<Data> back = DataFromJson(Json::parse(text), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->doubleRewardDuration, d.doubleRewardDuration) << text;
        // -0.0f equals 0.0f, so the comparison above would not notice a lost sign.
        EXPECT_EQ(std::signbit(back->doubleRewardDuration), std::signbit(d.doubleRewardDuration));
        EXPECT_EQ(back->coins, d.coins) << text;
    }
    // Values JSON has no numbers for travel as words.
    Data odd = Data::Zero();
    odd.coins = std::numeric_limits<double>::quiet_NaN();
    odd.earnings = -std::numeric_limits<double>::infinity();
    odd.quintupleRewardDuration = std::numeric_limits<float>::infinity();
    const Json j = DataToJson(odd);
    EXPECT_EQ(j["coins"], "NaN");
    EXPECT_EQ(j["earnings"], "-Infinity");
    std::string error;
    std::optional<Data> back = DataFromJson(Json::parse(j.dump()), &error);
    ASSERT_TRUE(back) << error;
    // NaN is unequal even to itself, so EXPECT_EQ against odd.coins could not pass.
    EXPECT_TRUE(std::isnan(back->coins));
    EXPECT_EQ(back->earnings, odd.earnings);
    EXPECT_EQ(back->quintupleRewardDuration, odd.quintupleRewardDuration);
}

TEST(SaveJson, MissingMembersAreZeroAndIntegralNumbersAreIntegers) {
    std::string error;
    // 5.0 has no fraction and reads as the integer 5, and a null username counts as a missing one.
    std::optional<Data> d = DataFromJson(Json::parse(R"({"gems": 5.0, "username": null, "tiersOwned": []})"), &error);
    ASSERT_TRUE(d) << error;
    Data expected = Data::Zero();
    expected.gems = 5;
    // The empty list is set on the expected record because [] must read as a list without
    // elements.
    expected.tiersOwned = std::vector<int32_t>{};
    EXPECT_EQ(*d, expected);
}

TEST(SaveJson, WrongShapesAreRefusedNamingTheMember) {
    // Each pair holds a JSON text and a piece its error must contain. The two large gems values
    // lie one step outside the int32_t range, 1e39 fits a double but not a float, and list errors
    // count from zero, so [1, "a"] is refused at tiersOwned[1].
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"([1, 2])", "JSON object"},
        {R"({"gold": 5})", "unknown member \"gold\""},
        {R"({"gems": "5"})", "gems"},
        {R"({"gems": 5.5})", "gems"},
        {R"({"gems": 2147483648})", "gems"},
        {R"({"gems": -2147483649})", "gems"},
        {R"({"gems": null})", "gems"},
        {R"({"coins": "lots"})", "coins"},
        {R"({"coins": null})", "coins"},
        {R"({"doubleRewardDuration": 1e39})", "doubleRewardDuration"},
        {R"({"soundOn": 1})", "soundOn"},
        {R"({"username": 5})", "username"},
        {R"({"lastOnline": ["a"]})", "lastOnline"},
        {R"({"tiersOwned": [1, "a"]})", "tiersOwned[1]"},
        {R"({"tiersOwned": {"0": 1}})", "tiersOwned"},
        {R"({"specialsOwned": [false, 0]})", "specialsOwned[1]"},
        {R"({"tiersBought": 30})", "tiersBought"},
        {R"({"tierTaskRedeemed": [1.5]})", "tierTaskRedeemed[0]"},
    };
    for (const auto& [text, named] : cases) {
        std::string error;
        // Every text is valid JSON, so the parse succeeds and the refusal comes from DataFromJson.
        EXPECT_FALSE(DataFromJson(Json::parse(text), &error)) << text;
        EXPECT_NE(error.find(named), std::string::npos) << text << ": got \"" << error << "\"";
    }
}

}  // namespace
}  // namespace qb
