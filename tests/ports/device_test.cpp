// The desktop device: an identifier that is stable and private, and links
// handed to the opener as one argument, without a shell and without waiting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "adapters/desktop/desktop_device.h"
#include "adapters/headless/headless_ports.h"
#include "ports_fixture.h"

namespace qb::test {
namespace {

constexpr const char* MACHINE_ID = "4f3c2b1a0d9e8f7a6b5c4d3e2f1a0b9c";

TEST(DesktopDevice, IdentifierIsKeptStableAndIsNotTheMachineId) {
    TempDir dir;
    WriteAll(dir.path / "machine-id", std::string(MACHINE_ID) + "\n");
    fs::path data = dir.path / "data";
    std::string first;
    {
        RecordingLog log;
        DesktopDevice device(data, &log, dir.path / "machine-id");
        first = device.DeviceId();
        EXPECT_EQ(device.DeviceId(), first);
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}"))) << first;
    EXPECT_EQ(first.find(MACHINE_ID), std::string::npos);
    EXPECT_EQ(ReadAll(data / DesktopDevice::ID_FILE_NAME), first + "\n");
    EXPECT_EQ(ReadAll(data / DesktopDevice::ID_FILE_NAME).find(MACHINE_ID), std::string::npos);
    {
        // The next run reads it back, whatever the machine id says now.
        WriteAll(dir.path / "machine-id", "changed\n");
        DesktopDevice again(data, nullptr, dir.path / "machine-id");
        EXPECT_EQ(again.DeviceId(), first);
    }
    {
        // Another data folder on the same machine: the random key makes a
        // different identifier, so identifiers cannot be matched to machines.
        WriteAll(dir.path / "machine-id", std::string(MACHINE_ID) + "\n");
        DesktopDevice other(dir.path / "other", nullptr, dir.path / "machine-id");
        EXPECT_NE(other.DeviceId(), first);
    }
    {
        // A damaged file is replaced by a new identifier.
        WriteAll(data / DesktopDevice::ID_FILE_NAME, "not an id\n");
        DesktopDevice repaired(data, nullptr, dir.path / "machine-id");
        std::string id = repaired.DeviceId();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}")));
        EXPECT_EQ(ReadAll(data / DesktopDevice::ID_FILE_NAME), id + "\n");
    }
    {
        // No machine id at all still gives a kept identifier.
        DesktopDevice none(dir.path / "none", nullptr, dir.path / "no-such-file");
        std::string id = none.DeviceId();
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}")));
        DesktopDevice noneAgain(dir.path / "none", nullptr, dir.path / "no-such-file");
        EXPECT_EQ(noneAgain.DeviceId(), id);
    }
}

TEST(DesktopDevice, VersionIsTheProjectVersion) {
    DesktopDevice device("/nonexistent", nullptr);
    EXPECT_EQ(device.AppVersion(), QUOBBEL_VERSION);
    EXPECT_EQ(RecordingDevice().AppVersion(), QUOBBEL_VERSION);
}

// A stand-in opener on PATH that waits a moment, then writes the number of
// its arguments and each argument on a line of its own.
class FakeOpener {
public:
    FakeOpener() {
        bin = dir.path / "bin";
        fs::create_directories(bin);
        record = dir.path / "argv.txt";
        canary = dir.path / "canary";
        WriteAll(bin / "xdg-open",
                 "#!/bin/sh\n"
                 "sleep 0.3\n"
                 "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" + record.string() + ".tmp\"\n"
                 "mv \"" + record.string() + ".tmp\" \"" + record.string() + "\"\n");
        ::chmod((bin / "xdg-open").c_str(), 0755);
    }
    TempDir dir;
    fs::path bin, record, canary;
};

bool Reaped(DesktopDevice& device) {
    return WaitFor([&] {
        device.Poll();
        return device.RunningOpeners() == 0;
    }, 10.0);
}

TEST(DesktopDevice, OpensALinkAsOneArgumentWithoutAShellAndWithoutWaiting) {
    FakeOpener opener;
    ScopedEnv path("PATH", opener.bin.string() + ":/usr/bin:/bin");
    RecordingLog log;
    DesktopDevice device(opener.dir.path / "data", &log);
    const std::string link = "mailto:feedback@example.org?subject=%5BQuobbel%5D%20Feedback;touch " +
                             opener.canary.string() + " && echo $(id) `id` 'quoted' \"double\" & rm -rf /nonexistent";
    ASSERT_TRUE(device.OpenLink(link));
    // Returned while the opener still sleeps: nothing written yet.
    EXPECT_EQ(device.RunningOpeners(), 1u);
    EXPECT_FALSE(fs::exists(opener.record));
    ASSERT_TRUE(Reaped(device));
    EXPECT_EQ(ReadAll(opener.record), "1\n" + link + "\n");
    EXPECT_FALSE(fs::exists(opener.canary)) << "the link reached a shell";
    EXPECT_TRUE(log.lines.empty());

    for (const char* accepted : {"https://example.org/privacy", "HTTP://example.org/terms"}) {
        fs::remove(opener.record);
        ASSERT_TRUE(device.OpenLink(accepted)) << accepted;
        ASSERT_TRUE(Reaped(device));
        EXPECT_EQ(ReadAll(opener.record), "1\n" + std::string(accepted) + "\n");
    }
}

TEST(DesktopDevice, RefusesOtherSchemesAndSaysWhenThereIsNoOpener) {
    FakeOpener opener;
    ScopedEnv path("PATH", opener.bin.string());
    RecordingLog log;
    DesktopDevice device(opener.dir.path / "data", &log);
    const std::vector<std::string> refused = {
        "file:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)", "data:text/html,<b>x</b>",
        "ftp://example.org/", "mailto:",          "https:",              "https:/example.org",
        "",                   "example.org",      "-e /etc/passwd",      " https://example.org/",
    };
    for (const auto& link : refused) {
        log.lines.clear();
        EXPECT_FALSE(device.OpenLink(link)) << link;
        EXPECT_EQ(device.RunningOpeners(), 0u) << link;
        ASSERT_EQ(log.lines.size(), 1u) << link;
        EXPECT_TRUE(log.lines[0].warning);
        // The headless device applies the same rule.
        RecordingDevice headless;
        EXPECT_FALSE(headless.OpenLink(link)) << link;
        EXPECT_EQ(headless.refusedLinks.size(), 1u);
    }
    ASSERT_TRUE(Reaped(device));
    EXPECT_FALSE(fs::exists(opener.record));

    TempDir empty;
    ScopedEnv nowhere("PATH", empty.path.string());
    log.lines.clear();
    EXPECT_FALSE(device.OpenLink("https://example.org/"));
    EXPECT_FALSE(device.OpenLink("https://example.org/again"));
    ASSERT_EQ(log.lines.size(), 1u) << "said once";
    EXPECT_NE(log.lines[0].text.find("xdg-open"), std::string::npos);
}

}  // namespace
}  // namespace qb::test
