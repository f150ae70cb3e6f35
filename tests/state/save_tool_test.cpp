// The save commands: save text to JSON and back, and the save of a data
// folder shown, exported and imported.

#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/tools/save_tool.h"
#include "harness/process.h"
#include "adapters/desktop/desktop_ports.h"
#include "record/save_json.h"
#include "record/serializer.h"
#include "tests/state/save_streams.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

using test::TempDir;
using test::WriteFile;

struct ToolRun {
    // Starts at a value that the tests do not expect from any command, so it cannot be mistaken
    // for a result.
    int code = -1;
    std::string out, err;
};

// With "-" as the path the command reads from `in`, so no file is needed.
ToolRun Decode(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolRun r;
    r.code = SaveDecode("-", in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// An empty path also makes the command read from `in`.
ToolRun Encode(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    ToolRun r;
    r.code = SaveEncode("", in, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The first line end must be the last character. The check for empty is needed: for "" the size
// less one wraps round to npos, which is what find returns, and the two would match.
bool OneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }


// Opens the folder afresh on each call, so it reports what the last command left there.
std::string StoredSave(const fs::path& dir) {
    FilePrefs prefs(dir, nullptr);
    return prefs.GetString("save");
}

TEST(SaveTool, DecodeGivesTheRecordAsStoredAndEncodeGivesItBack) {
    for (const std::string& name : test::FixtureNames()) {
        // Adds blank space on both sides, since pasted or piped text often has it and the command
        // must put up with it.
        ToolRun decoded = Decode("  \n" + test::FixtureText(name) + "\n\n");
        ASSERT_EQ(decoded.code, 0) << decoded.err;
        // Parsed before comparing, so spacing and the order of keys do not count.
        EXPECT_EQ(nlohmann::json::parse(decoded.out),
                  nlohmann::json::parse(test::ReadTextFile(test::FixturePath(name, ".json"))));
        ToolRun encoded = Encode(decoded.out);
        ASSERT_EQ(encoded.code, 0) << encoded.err;
        ASSERT_EQ(encoded.out.back(), '\n');
        std::string error;
        // Compares the records and not the texts, as encoding may lay out the same record
        // differently.
        EXPECT_EQ(DecodeSaveText(encoded.out, &error), DecodeSaveText(test::FixtureText(name), &error)) << name;
    }
    // A path is read as a file.
    std::istringstream unused;
    std::ostringstream out, err;
    EXPECT_EQ(SaveDecode(test::FixturePath("midgame", ".b64"), unused, out, err), 0) << err.str();
    EXPECT_EQ(SaveDecode("/nonexistent/save.b64", unused, out, err), 1);
}

TEST(SaveTool, BadInputIsOneLineExitOneAndNoOutput) {
    // Each input goes with a piece of text its error must contain. The rows fail at different
    // stages: the Base64, the stream and the class of the root. The cut at 400 characters is a
    // multiple of 4, so the Base64 stays whole and the stream is what breaks off.
    const std::vector<std::pair<std::string, std::string>> decodes{
        {"not base64 at all", "not Base64"},
        {"AAEC", "not a readable save stream"},
        {EncodeSaveText(Data::New()).substr(0, 400), "not a readable save stream"},
        {Base64Encode(test::DataStream({test::I32("gems")}, [](nrbf::Writer& w) { w.I32(1); }, "Other")),
         "not a Data"},
        {"", "not a readable save stream"},
    };
    for (const auto& [input, says] : decodes) {
        ToolRun r = Decode(input);
        EXPECT_EQ(r.code, 1) << says;
        // Nothing may be written before the failure is known, or a pipe would pass on half a
        // result.
        EXPECT_EQ(r.out, "") << says;
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    // In order: JSON cut short, a known member of the wrong type, a key the record does not have,
    // and a value that is not an object.
    const std::vector<std::pair<std::string, std::string>> encodes{
        {"{\"coins\": 1,", "not valid JSON"},
        {"{\"coins\": \"1\"}", "coins"},
        {"{\"gold\": 1}", "gold"},
        {"[]", "JSON object"},
    };
    for (const auto& [input, says] : encodes) {
        ToolRun r = Encode(input);
        EXPECT_EQ(r.code, 1) << says;
        EXPECT_EQ(r.out, "") << says;
        EXPECT_TRUE(OneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
}

TEST(SaveTool, ShowWithoutASaveSaysSoAndCreatesNothing) {
    TempDir tmp;
    const fs::path dir = tmp.path / "never";
    std::ostringstream out, err;
    // Having no save is not an error for show: it returns 0 and puts its message in err, which
    // leaves out empty.
    EXPECT_EQ(SaveShow(dir.string(), out, err), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("no save"), std::string::npos);
    // Looking must not create the folder.
    EXPECT_FALSE(fs::exists(dir));
    std::ostringstream err2;
    // Export, unlike show, fails without a save, as there is nothing to put in the file.
    EXPECT_EQ(SaveExport(dir.string(), (tmp.path / "out.b64").string(), err2), 1);
    EXPECT_FALSE(fs::exists(tmp.path / "out.b64"));
}

TEST(SaveTool, ImportKeepsTheReplacedSaveAndShowAndExportReadIt) {
    TempDir tmp;
    const fs::path dir = tmp.path / "data";
    std::ostringstream err;
    // Into an empty folder: JSON.
    ASSERT_EQ(SaveImport(dir.string(), test::FixturePath("midgame", ".json"), err), 0) << err.str();
    std::ostringstream shown;
    ASSERT_EQ(SaveShow(dir.string(), shown, err), 0) << err.str();
    EXPECT_EQ(nlohmann::json::parse(shown.str()),
              nlohmann::json::parse(test::ReadTextFile(test::FixturePath("midgame", ".json"))));
    // Must be taken before the next import replaces it; it is compared with the backup below.
    const std::string first = StoredSave(dir);

    // Over it: save text; the JSON import is kept aside.
    ASSERT_EQ(SaveImport(dir.string(), test::FixturePath("old_layout", ".b64"), err), 0) << err.str();
    {
        FilePrefs prefs(dir, nullptr);
        // The imported text is stored with its own stream bytes and not encoded anew from the
        // record.
        EXPECT_EQ(prefs.GetString("save"), Base64Encode(test::FixtureBytes("old_layout")));  // as given
        std::vector<std::string> backups;
        for (const std::string& key : prefs.Keys()) {
            if (key.rfind("save_backup_", 0) == 0) backups.push_back(key);
        }
        // One backup after two imports: the first went into an empty folder and had nothing to
        // keep. The check must stop the test here, since backups[0] is used next.
        ASSERT_EQ(backups.size(), 1u);
        // The time in the key differs from run to run, so only its length is compared, 27
        // characters.
        EXPECT_EQ(backups[0].size(), std::string("save_backup_20240305_140709").size());
        EXPECT_EQ(prefs.GetString(backups[0]), first);
    }

    // Export as text and as JSON; the text imports back unchanged.
    const fs::path asText = tmp.path / "exported.b64", asJson = tmp.path / "exported.json";
    // The extension of the target picks the form: .b64 gives the stored text, .json the record as
    // JSON.
    ASSERT_EQ(SaveExport(dir.string(), asText.string(), err), 0) << err.str();
    ASSERT_EQ(SaveExport(dir.string(), asJson.string(), err), 0) << err.str();
    EXPECT_EQ(test::ReadTextFile(asText), StoredSave(dir) + "\n");
    EXPECT_EQ(nlohmann::json::parse(test::ReadTextFile(asJson)),
              nlohmann::json::parse(test::ReadTextFile(test::FixturePath("old_layout", ".json"))));
}

TEST(SaveTool, BadImportChangesNothing) {
    TempDir tmp;
    const fs::path dir = tmp.path / "data";
    std::ostringstream err;
    ASSERT_EQ(SaveImport(dir.string(), test::FixturePath("new_record", ".b64"), err), 0) << err.str();
    // Keeps the whole prefs file, so a stray backup key would be noticed as well as a changed
    // save.
    const std::string before = test::ReadTextFile(dir / FilePrefs::FILE_NAME);

    const std::vector<std::pair<std::string, std::string>> files{
        {"{\"coins\": true}", "coins"},
        {"{\"coins\": 1", "not valid JSON"},
        {"{\"coins\": 1, \"extra\": 2}", "extra"},
        {"@@@@", "not Base64"},
        {EncodeSaveText(Data::New()).substr(0, 200), "not a readable save stream"},
    };
    for (const auto& [text, says] : files) {
        const fs::path file = tmp.path / "bad.txt";
        WriteFile(file, text);
        std::ostringstream e;
        EXPECT_EQ(SaveImport(dir.string(), file.string(), e), 1) << says;
        EXPECT_TRUE(OneLine(e.str())) << e.str();
        EXPECT_NE(e.str().find(says), std::string::npos) << e.str();
        // Checked after every file, so one bad import cannot hide behind a later one.
        EXPECT_EQ(test::ReadTextFile(dir / FilePrefs::FILE_NAME), before) << says;
    }
    std::ostringstream e;
    EXPECT_EQ(SaveImport(dir.string(), (tmp.path / "missing.json").string(), e), 1);

    // A save that cannot be read: show refuses, export as text hands it on.
    {
        FilePrefs prefs(dir, nullptr);
        prefs.SetString("save", "garbage");
        // The commands below open the folder themselves, so the value must be on disk by then.
        ASSERT_TRUE(prefs.Flush());
    }
    std::ostringstream out, e2;
    EXPECT_EQ(SaveShow(dir.string(), out, e2), 1);
    EXPECT_EQ(out.str(), "");
    // JSON needs the save to be decoded, so this fails and must leave no file behind.
    EXPECT_EQ(SaveExport(dir.string(), (tmp.path / "x.json").string(), e2), 1);
    EXPECT_FALSE(fs::exists(tmp.path / "x.json"));
    // Text export does not decode, so even a damaged save can still be taken out of the folder.
    EXPECT_EQ(SaveExport(dir.string(), (tmp.path / "x.b64").string(), e2), 0);
    EXPECT_EQ(test::ReadTextFile(tmp.path / "x.b64"), "garbage\n");
}

}  // namespace
}  // namespace qb
