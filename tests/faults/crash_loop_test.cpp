// The game killed (SIGKILL) at random moments while it saves again and
// again: after each kill the save loads whole and holds the last save that
// completed (or, killed between a save and its report, the one after).
// QB_CRASH_KILLS sets the number of kills (200 by default).

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "store_faults.h"

namespace qb::test {
namespace {

TEST(CrashLoop, KilledWhileSavingTheSaveStaysWholeAndCurrent) {
    const char* asked = std::getenv("QB_CRASH_KILLS");
    const int kills = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 200;
    TempDir work;
    const fs::path folder = work.path / "game";
    WriteFile(work.path / "start.json", DataToJson(EarningRecord()).dump());
    ASSERT_EQ(RunGame({"save", "import", (work.path / "start.json").string(), "--data-dir", folder.string()}, {}).code,
              0);

    // Every pause saves; the dump after it says what the save held.
    std::string script;
    for (int i = 0; i < 20000; ++i) script += "frames 5\npause\ndump state\nresume\n";

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayMs(5, 150);
    double floor = StoredRecord(folder)->earnings;
    int killedMidRun = 0;
    for (int k = 0; k < kills; ++k) {
        const fs::path io = work.path / "io";
        fs::create_directories(io);
        pid_t pid = Start({"--headless", "--clock", "05/03/2026 12:00:00", "--data-dir", folder.string(), "--script", "-"},
                          {}, io, script);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(pid, SIGKILL);
        GameRun r = Finish(pid, io);
        if (r.code == 128 + SIGKILL) ++killedMidRun;

        std::string why;
        const std::optional<Data> stored = StoredRecord(folder, &why);
        ASSERT_TRUE(stored) << "kill " << k << ": the save does not load: " << why;
        if (std::optional<Data> reported = DumpedRecord(r.out)) floor = reported->earnings;
        ASSERT_GE(stored->earnings, floor) << "kill " << k << ": an older save than the last completed one: "
                                           << stored->earnings << " < " << floor << "\n" << r.err.substr(0, 2000);
        floor = stored->earnings;
    }
    EXPECT_GT(killedMidRun, kills / 2) << "the kills must land while the game runs";
    std::cout << "Crash loop: " << kills << " kills, " << killedMidRun << " mid-run, none torn or lost\n";
}

}  // namespace
}  // namespace qb::test
