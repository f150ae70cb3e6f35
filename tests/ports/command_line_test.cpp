// The command line of the ports: `quobbel notify` and `--settings`.

#include <gtest/gtest.h>

#include "ports_fixture.h"

namespace qb::test {
namespace {

TEST(PortsCommandLine, NotifyAndSettingsFlags) {
    TempDir dir;
    const std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
    fs::path data = dir.path / "data";

    // Nothing scheduled: nothing to do, and no folder made for it.
    ChildRun empty = RunChild({QB_BINARY, "notify", "--data-dir", data.string()}, env, dir.path);
    EXPECT_EQ(empty.code, 0) << empty.err;
    EXPECT_NE(empty.out.find("No reminder is due"), std::string::npos);
    EXPECT_FALSE(fs::exists(data));

    ChildRun stray = RunChild({QB_BINARY, "notify", "--frames", "3"}, env, dir.path);
    EXPECT_EQ(stray.code, 1);
    EXPECT_NE(stray.err.find("notify takes no --frames"), std::string::npos) << stray.err;

    ChildRun missing = RunChild({QB_BINARY, "--headless", "--frames", "1", "--memory-prefs", "--settings",
                                 (dir.path / "missing.toml").string()},
                                env, dir.path);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read the settings file"), std::string::npos) << missing.err;

    // A headless run reads the given file: a bad value is named, the run goes on.
    WriteAll(dir.path / "settings.toml", "[ads]\ntest_mode = \"maybe\"\n");
    ChildRun bad = RunChild({QB_BINARY, "--headless", "--frames", "2", "--memory-prefs", "--settings",
                             (dir.path / "settings.toml").string()},
                            env, dir.path);
    EXPECT_EQ(bad.code, 0) << bad.err;
    EXPECT_NE(bad.err.find("ads.test_mode must be true or false"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find((dir.path / "settings.toml").string()), std::string::npos);
}

}  // namespace
}  // namespace qb::test
