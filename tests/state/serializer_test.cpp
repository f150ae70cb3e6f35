// The save stream against streams the other platform wrote, the stream the
// game writes, Base64 and the save store.

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "adapters/headless/headless_ports.h"
#include "record/data_fields.h"
#include "record/nrbf_reader.h"
#include "record/serializer.h"
#include "tests/state/save_streams.h"

namespace qb {
namespace {

using test::FixtureBytes;
using test::FixtureNames;
using test::FixtureText;

// Reads the .json sibling of the named fixture, the expected values for Mismatches. A missing or
// malformed file makes parse throw, which gtest reports as a failed test.
nlohmann::json FixtureJson(const std::string& name) {
    return nlohmann::json::parse(test::ReadTextFile(test::FixturePath(name, ".json")));
}

// Member by member against the JSON the other platform printed; singles
// compare as floats (the JSON holds them widened to double).
std::vector<std::string> Mismatches(const Data& d, const nlohmann::json& expected) {
    // Differences are collected instead of asserted one at a time, so comparing the result with an
    // empty vector prints the name of each field that is off in one run.
    std::vector<std::string> out;
    auto differ = [&](const DataField& f, const std::string& what) { out.push_back(std::string(f.name) + ": " + what); };
    // The walk follows the field table, so a key that stands in the JSON but not in the table goes
    // unnoticed here.
    for (const DataField& f : DataFields()) {
        // This check has to come first: operator[] on a const json object with an absent key is
        // undefined, not a null.
        if (!expected.contains(f.name)) {
            differ(f, "not in the JSON");
            continue;
        }
        const nlohmann::json& j = expected[f.name];
        switch (f.kind) {
            case FieldKind::Double:
                if (f.Of<double>(d) != j.get<double>()) differ(f, std::to_string(f.Of<double>(d)));
                break;
            case FieldKind::Single:
                if (f.Of<float>(d) != static_cast<float>(j.get<double>())) differ(f, std::to_string(f.Of<float>(d)));
                break;
            case FieldKind::Int32:
                if (f.Of<int32_t>(d) != j.get<int32_t>()) differ(f, std::to_string(f.Of<int32_t>(d)));
                break;
            case FieldKind::Bool:
                if (f.Of<bool>(d) != j.get<bool>()) differ(f, f.Of<bool>(d) ? "true" : "false");
                break;
            case FieldKind::Text: {
                const auto& t = f.Of<std::optional<std::string>>(d);
                // The first half is true when exactly one side is absent, so an empty text and a
                // null count as different. The second half runs just when both are present,
                // because get<std::string>() on a JSON null would throw.
                if (j.is_null() != !t || (t && *t != j.get<std::string>())) differ(f, t ? *t : "null");
                break;
            }
            case FieldKind::IntList:
            // Lists and arrays are distinct in the stream but share one C++ type in the record, so
            // a single comparison serves both.
            case FieldKind::IntArray: {
                const auto& v = f.Of<std::optional<std::vector<int32_t>>>(d);
                if (j.is_null() != !v || (v && *v != j.get<std::vector<int32_t>>())) differ(f, "other entries");
                break;
            }
            case FieldKind::BoolList: {
                const auto& v = f.Of<std::optional<std::vector<bool>>>(d);
                if (j.is_null() != !v || (v && *v != j.get<std::vector<bool>>())) differ(f, "other entries");
                break;
            }
        }
    }
    return out;
}

TEST(SaveStream, FixturesReadAsTheOtherPlatformReadsThem) {
    for (const std::string& name : FixtureNames()) {
        std::string error;
        // Goes through the Base64 text, whereas the write-back test below starts from the raw
        // bytes.
        std::optional<Data> d = DecodeSaveText(FixtureText(name), &error);
        ASSERT_TRUE(d) << name << ": " << error;
        EXPECT_EQ(Mismatches(*d, FixtureJson(name)), std::vector<std::string>{}) << name;
    }
}

TEST(SaveStream, OldLayoutDropsUnknownMembersAndKeepsZeroForMissingOnes) {
    std::string error;
    std::optional<Data> d = DecodeSaveText(FixtureText("old_layout"), &error);
    ASSERT_TRUE(d) << error;
    EXPECT_FALSE(d->soundOn);  // not carried: the zero value, not a new record's true
    EXPECT_FALSE(d->username);
    // This tests that the optional is empty. A count of zero or an empty list would fail here.
    EXPECT_FALSE(d->tierAmountGotCount);
    EXPECT_EQ(d->tiersBought->size(), 25u);
    // Written back, the two foreign members are gone and the record reads the same.
    const Bytes written = EncodeSaveStream(*d);
    std::optional<nrbf::Graph> graph = nrbf::Read(written.data(), written.size(), &error);
    ASSERT_TRUE(graph) << error;
    // Object 1 is the root record. Its member names come from the written stream, so 29 shows that
    // the writer emits its own field table and not what it once read.
    EXPECT_EQ(graph->Find(1)->info->memberNames.size(), 29u);
    EXPECT_EQ(DecodeSaveStream(written, &error), d);
}

TEST(SaveStream, FixturesWriteBackToTheSameRecord) {
    for (const std::string& name : FixtureNames()) {
        std::string error;
        std::optional<Data> d = DecodeSaveStream(FixtureBytes(name), &error);
        ASSERT_TRUE(d) << name << ": " << error;
        // Compares records and not bytes, so a difference in layout that reads the same passes
        // here. The byte comparison is left to GameWritesRecordsInTheOrderTheOtherPlatformDoes.
        std::optional<Data> again = DecodeSaveStream(EncodeSaveStream(*d), &error);
        ASSERT_TRUE(again) << name << ": " << error;
        EXPECT_EQ(*again, *d) << name;
    }
}

// `stream` with its library name (the second record) replaced.
Bytes WithLibraryName(const Bytes& stream, const std::string& name) {
    constexpr size_t NAME_AT = 17 + 1 + 4;  // header, record type, library id
    // Index 22 holds the length and the name starts at 23. at() throws if the stream is too short
    // to have a name.
    const size_t oldLength = stream.at(NAME_AT);  // one length byte: names under 128 bytes
    Bytes out(stream.begin(), stream.begin() + NAME_AT);
    // The new name must also stay under 128 bytes. From 128 on the length takes a second byte,
    // since the high bit of a length byte means that another follows.
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // Copying resumes just past the old name. With a 62-byte name that is 22 + 1 + 62 = 85, the
    // first byte of the class record.
    out.insert(out.end(), stream.begin() + static_cast<long>(NAME_AT + 1 + oldLength), stream.end());
    return out;
}

std::string LibraryName(const Bytes& stream) {
    constexpr size_t NAME_AT = 17 + 1 + 4;
    return std::string(stream.begin() + NAME_AT + 1, stream.begin() + static_cast<long>(NAME_AT + 1 + stream[NAME_AT]));
}

// `stream` with every list's change counter set to its entry count, as the
// game writes it.
Bytes WithVersionsAsSizes(Bytes stream) {
    // The parameter is a copy, so it can be patched in place. The graph serves to find the ids and
    // sizes to search for. An empty result stands for failure, which the caller checks before
    // comparing.
    std::string error;
    std::optional<nrbf::Graph> graph = nrbf::Read(stream.data(), stream.size(), &error);
    if (!graph) return {};
    for (const auto& [id, object] : graph->objects) {
        const nrbf::Value* items = object.Member("_items");
        const nrbf::Value* size = object.Member("_size");
        // An object with both members is taken for a list. The root record and the plain arrays
        // are passed over.
        if (!items || !size) continue;
        // The values of a list: reference record, items id, size, version.
        Bytes values{9};
        for (int32_t v : {items->ref, size->AsInt32()}) {
            // Low byte first, as the stream stores integers. Items id 8 and size 12 give the
            // pattern 9, 8 0 0 0, 12 0 0 0, and the four bytes after that pattern are the change
            // counter.
            for (int k = 0; k < 4; ++k) values.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
        }
        auto at = std::search(stream.begin(), stream.end(), values.begin(), values.end());
        if (at == stream.end()) return {};
        // The last four bytes of the pattern are the size, and they are copied over the four bytes
        // right behind the match. The stream keeps its length, so later searches are not
        // disturbed.
        std::copy(values.end() - 4, values.end(), at + static_cast<long>(values.size()));
    }
    return stream;
}

TEST(SaveStream, GameWritesRecordsInTheOrderTheOtherPlatformDoes) {
    // The other platform's own bytes for a new record and for a game in
    // progress; ours differ only in the library name (and, for lists that
    // were changed after they were built, in the change counter).
    for (const std::string name : {"new_record", "midgame"}) {
        std::string error;
        const Bytes theirs = FixtureBytes(name);
        std::optional<Data> d = DecodeSaveStream(theirs, &error);
        ASSERT_TRUE(d) << error;
        const Bytes ours = EncodeSaveStream(*d);
        // The fixture is bent towards our output and not the reverse: it takes our library name
        // and its counters become sizes. Whatever else differs, such as record order, ids or spare
        // room, still fails the comparison.
        const Bytes expected = WithVersionsAsSizes(WithLibraryName(theirs, LibraryName(ours)));
        ASSERT_FALSE(expected.empty()) << name;
        // Compared inside EXPECT_TRUE so that a failure prints this short message and not two
        // whole byte vectors.
        EXPECT_TRUE(ours == expected) << name << ": the streams differ";
    }
    // Here the counters are not patched. The lists of a freshly built record must match the
    // fixture's counters as they stand.
    EXPECT_TRUE(EncodeSaveStream(Data::New()) ==
                WithLibraryName(FixtureBytes("new_record"), LibraryName(EncodeSaveStream(Data::New()))));
}

TEST(SaveStream, NewRecordStreamHasTheDocumentedParts) {
    const Bytes s = EncodeSaveStream(Data::New());
    // In order: record type 0, root id 1, header id -1, major version 1 and minor version 0. The
    // four integers are 32 bits wide, low byte first, which makes 17 bytes.
    const Bytes header{0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), s.begin()));
    EXPECT_EQ(s[17], 12);  // BinaryLibrary, id 2
    EXPECT_EQ(s[18], 2);
    EXPECT_EQ(LibraryName(s), "Quobbel, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // Header, then record type and library id, then the length byte, then the name: 17 + 5 + 1 +
    // 62 = 85.
    const size_t record = 17 + 5 + 1 + LibraryName(s).size();
    // Record type 5 carries a class with its member names and types. Object id 1 follows, then the
    // name with its length byte 4, then the member count 29.
    const Bytes classHead{5, 1, 0, 0, 0, 4, 'D', 'a', 't', 'a', 29, 0, 0, 0};
    EXPECT_TRUE(std::equal(classHead.begin(), classHead.end(), s.begin() + static_cast<long>(record)));
    EXPECT_EQ(s.back(), 11);  // MessageEnd

    std::string error;
    std::optional<nrbf::Graph> graph = nrbf::Read(s.data(), s.size(), &error);
    ASSERT_TRUE(graph) << error;
    const nrbf::Object& root = *graph->Find(1);
    // An assertion and not an expectation, because the loop below indexes both sequences by the
    // same i.
    ASSERT_EQ(root.info->memberNames.size(), DataFields().size());
    for (size_t i = 0; i < DataFields().size(); ++i) EXPECT_EQ(root.info->memberNames[i], DataFields()[i].name);
    EXPECT_EQ(root.info->memberTypes[4].type, nrbf::BinaryType::SystemClass);
    EXPECT_EQ(root.info->memberTypes[4].className, test::LIST_OF_INT);
    EXPECT_EQ(root.info->memberTypes[6].type, nrbf::BinaryType::PrimitiveArray);
    EXPECT_EQ(root.info->memberTypes[10].prim, nrbf::Prim::Single);
    // Lists 3 and 4 lead their types; 6 and 7 reuse the class of 3.
    EXPECT_EQ(graph->Find(4)->info->name,
              "System.Collections.Generic.List`1[[System.Boolean, mscorlib, Version=4.0.0.0, Culture=neutral, "
              "PublicKeyToken=b77a5c561934e089]]");
    EXPECT_EQ(graph->Find(6)->info, graph->Find(3)->info);
    // The counter equals the entry count, 12. Room grows 4, 8, 16, so twelve entries sit in an
    // array of 16, which the next check expects.
    EXPECT_EQ(graph->Find(3)->Member("_version")->AsInt32(), 12);
    EXPECT_EQ(graph->Find(8)->length, 16u);  // items of the first list: its spare room too
}

TEST(SaveStream, ListsKeepSpareRoomOfTheirGrowth) {
    // Room starts at 4 with the first entry and doubles when full: 5 entries need 8 and 17 need
    // 32. An empty list has no room at all.
    for (auto [size, capacity] : std::vector<std::pair<int, uint32_t>>{{0, 0}, {1, 4}, {4, 4}, {5, 8}, {17, 32}}) {
        // Starting from the zero record leaves the other lists absent, so id 3 is one of the two
        // set here. Both get the same size, so the checks do not depend on which is written first.
        Data d = Data::Zero();
        d.tiersOwned = std::vector<int32_t>(static_cast<size_t>(size), 3);
        d.specialsOwned = std::vector<bool>(static_cast<size_t>(size), true);
        const Bytes s = EncodeSaveStream(d);
        std::string error;
        std::optional<nrbf::Graph> graph = nrbf::Read(s.data(), s.size(), &error);
        ASSERT_TRUE(graph) << error;
        const nrbf::Object* list = graph->Find(3);
        // The member holds a reference and not the array itself, so the entries need a second
        // lookup by id.
        const nrbf::Object* items = graph->Find(list->Member("_items")->ref);
        EXPECT_EQ(list->Member("_size")->AsInt32(), size);
        EXPECT_EQ(items->length, capacity) << size;
        // Spare slots must not come back as entries: a list of 5 in an array of 8 decodes to 5
        // again.
        EXPECT_EQ(DecodeSaveStream(s, &error), d) << size;
    }
}

TEST(SaveStream, ExtremeValuesSurviveTheRoundTrip) {
    Data d = Data::New();
    d.coins = std::numeric_limits<double>::max();
    // Minus zero equals plus zero under ==, so the record comparison cannot see a lost sign. The
    // signbit check below does that.
    d.earnings = -0.0;
    d.gems = std::numeric_limits<int32_t>::min();
    d.highestTier = std::numeric_limits<int32_t>::max();
    d.doubleRewardDuration = std::numeric_limits<float>::denorm_min();
    d.quintupleRewardDuration = std::numeric_limits<float>::infinity();
    // Holds characters of two, three and four UTF-8 bytes, so the stored length has to count bytes
    // and not characters.
    d.username = "Spieler_\xC3\x84\xE2\x9C\x93\xF0\x9F\x98\x80";  // Ä ✓ 😀
    d.lastOnline = std::string(200, 'x');                       // a two-byte length
    // Lengths are stored in groups of seven bits: one byte reaches 127, two reach 16383. So 200
    // becomes C8 01 and 20000 becomes A0 9C 01.
    d.lastSpinRedeemed = std::string(20000, 'y');               // a three-byte length
    // Present but empty must not turn into a null on the way, and the same holds for the empty
    // vector on the next line.
    d.lastPremiumRedeemed = "";
    d.tiersBought = std::vector<int32_t>{};
    d.tiersOwned = std::vector<int32_t>(300, -7);
    d.specialsOwned = std::vector<bool>{true, false, true};
    d.unlimitedMoney = true;
    std::string error;
    std::optional<Data> back = DecodeSaveStream(EncodeSaveStream(d), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, d);
    EXPECT_TRUE(std::signbit(back->earnings));

    Data nan = Data::Zero();
    // NaN is unequal to itself, so a whole-record comparison would fail even after a perfect round
    // trip. That is why this value has a record of its own and is checked with isnan.
    nan.coins = std::numeric_limits<double>::quiet_NaN();
    back = DecodeSaveStream(EncodeSaveStream(nan), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(std::isnan(back->coins));

    // Text that is not UTF-8 is written as replacement characters rather
    // than as a save the game would refuse at its next start.
    Data broken = Data::New();
    // FF cannot occur in UTF-8, and the final C3 opens a two-byte character that has no second
    // byte. Each becomes one U+FFFD, the bytes EF BF BD, while the letters around them stay.
    broken.username = std::string("Pl\xFFyer\xC3");
    back = DecodeSaveStream(EncodeSaveStream(broken), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->username, "Pl\xEF\xBF\xBDyer\xEF\xBF\xBD");

    // Everything absent: a null for each text, list and array.
    back = DecodeSaveStream(EncodeSaveStream(Data::Zero()), &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, Data::Zero());
}

TEST(Base64, EncodesAndDecodesStrictly) {
    // Lengths 0 to 6 go through the three padding cases. The last vector spells the whole alphabet
    // from 48 bytes; it needs its explicit length because it starts with a zero byte, where a C
    // string would end.
    const std::vector<std::pair<std::string, std::string>> vectors{
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
        {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8B\x30\xD3\x8F\x41\x14\x93\x51\x55\x97\x61\x96\x9B\x71"
                     "\xD7\x9F\x82\x18\xA3\x92\x59\xA7\xA2\x9A\xAB\xB2\xDB\xAF\xC3\x1C\xB3\xD3\x5D\xB7\xE3\x9E"
                     "\xBB\xF3\xDF\xBF",
                     48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"}};
    for (const auto& [plain, text] : vectors) {
        const Bytes bytes(plain.begin(), plain.end());
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
    // Covers missing, surplus and early padding, whitespace, the URL alphabet and bytes outside
    // ASCII. "Zh==" and "Zm9=" are refused for their unused low bits: h is 33, binary 100001, and
    // its last four bits should be zero, as they are in "Zg==".
    for (const std::string text : {"Zg=", "Zg", "Zg==Zg==", "Z===", "====", "Zh==", "Zm9=", "Zm9v\n", " Zm9v",
                                   "Zm-v", "Zm_v", "Zm9v=", "Zm=v", "Zm-vZm9v", "Zm=vZm9v", "Zm9\xC3Zm9v",
                                   "Zm9vZm9\xC3", "Zm9v===="}) {
        EXPECT_FALSE(Base64Decode(text)) << text;
    }
}

TEST(SaveText, ToleratesSurroundingWhitespaceAndNamesWhatIsWrong) {
    std::string error;
    // The trimming belongs to DecodeSaveText. Base64Decode itself refuses such whitespace, as the
    // test above shows.
    EXPECT_TRUE(DecodeSaveText("\n  " + FixtureText("midgame") + " \r\n", &error)) << error;
    EXPECT_FALSE(DecodeSaveText("not base64!", &error));
    EXPECT_EQ(error, "the save text is not Base64");
    // Valid Base64 for three bytes gets past the first stage, so the error has to come from
    // reading the stream.
    EXPECT_FALSE(DecodeSaveText(Base64Encode({1, 2, 3}), &error));
    EXPECT_NE(error.find("not a readable save stream"), std::string::npos) << error;
    EXPECT_FALSE(DecodeSaveText("", &error));
}

TEST(SaveStore, SavesFlushesAndLoads) {
    MemoryPrefs prefs;
    std::string error;
    // A missing key is a first start and gives a new record, not a failure.
    std::optional<Data> fresh = Serializer::Load(prefs, "save", &error);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*fresh, Data::New());
    EXPECT_FALSE(prefs.HasKey("save"));  // loading writes nothing

    Data d = Data::New();
    d.coins = 77.5;
    d.username = "Player_123456";
    Serializer::Save(prefs, "save", d);
    // One save means one flush: the text must not wait in the store for a later write.
    EXPECT_EQ(prefs.flushCount, 1);
    EXPECT_EQ(prefs.GetString("save"), EncodeSaveText(d));
    EXPECT_EQ(Serializer::Load(prefs, "save", &error), d);

    prefs.SetString("save", "garbage");
    // Cleared so that the next check proves that this very call filled in the message.
    error.clear();
    EXPECT_FALSE(Serializer::Load(prefs, "save", &error));
    EXPECT_FALSE(error.empty());
    prefs.SetString("save", "");
    EXPECT_FALSE(Serializer::Load(prefs, "save", &error));  // present but empty is not "no save"
}

}  // namespace
}  // namespace qb
