// Every #include of the game's code points down the house: a file may see its
// own floor and the floors below it, never one above. The floors, bottom up:
//
//   engine < record < rules < state
//   < board < screens < income < rewards | services
//   < art < adapters (headless | crypto < desktop < sdl < web < modules)
//   < app (scene < play < sim < tools)
//
// Floors side by side (|) do not see each other. The test reads the source
// tree itself, so a new arrow upwards fails here before it is merged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace qb::test {
namespace {

namespace fs = std::filesystem;

struct Floor {
    const char* prefix;  // a folder of the source tree, with its slash
    int height;
};

// The longest prefix decides: "adapters/sdl/" before "adapters/".
const Floor FLOORS[] = {
    {"engine/", 0},
    {"record/", 1},
    {"rules/", 2},
    {"state/", 3},
    {"board/", 4},
    {"screens/", 5},
    {"income/", 6},
    {"rewards/", 7},
    {"services/", 7},
    {"art/", 8},
    {"adapters/headless/", 9},
    {"adapters/crypto/", 9},
    {"adapters/desktop/", 10},
    {"adapters/sdl/", 11},
    // The browser build may reuse the window's SDL code, never the reverse.
    {"adapters/web/", 12},
    {"adapters/modules/", 13},
    {"app/scene/", 14},
    {"app/play/", 15},
    {"app/sim/", 16},
    {"app/tools/", 17},
};

const Floor* FloorOf(const std::string& path) {
    const Floor* best = nullptr;
    for (const Floor& f : FLOORS) {
        const std::string prefix = f.prefix;
        if (path.rfind(prefix, 0) == 0 && (best == nullptr || prefix.size() > std::string(best->prefix).size())) {
            best = &f;
        }
    }
    return best;
}

// Empty when `from` may include `to`; else why not.
std::string Judge(const std::string& from, const std::string& to) {
    const Floor* a = FloorOf(from);
    const Floor* b = FloorOf(to);
    if (a == nullptr) return from + " lies on no floor";
    if (b == nullptr) return to + " (included by " + from + ") lies on no floor";
    if (a == b || b->height < a->height) return "";
    return from + " (" + a->prefix + ") includes " + to + " (" + b->prefix + "), " +
           (b->height == a->height ? "a floor beside it" : "a floor above it");
}

TEST(Layers, TheRuleItselfSeesUpwardAndSidewaysArrows) {
    EXPECT_EQ(Judge("board/board_manager.cpp", "state/game_context.h"), "");
    EXPECT_EQ(Judge("adapters/sdl/sdl_ad_panel.h", "adapters/desktop/desktop_ads.h"), "");
    EXPECT_EQ(Judge("adapters/web/web_window.cpp", "engine/scene.h"), "");
    // The catalogue is a plain value now: no arrow from the rules up to the state.
    EXPECT_NE(Judge("rules/objects_manager.cpp", "state/game_context.h"), "");
    EXPECT_NE(Judge("rules/utils.cpp", "state/game_context.h"), "");
    EXPECT_NE(Judge("engine/scene.cpp", "app/scene/names.h"), "");
    EXPECT_NE(Judge("adapters/desktop/x.cpp", "adapters/sdl/sdl_window.h"), "");
    EXPECT_NE(Judge("rewards/present.cpp", "services/sound_manager.h"), "");
    EXPECT_NE(Judge("adapters/sdl/a.cpp", "adapters/web/b.h"), "");
    EXPECT_EQ(Judge("adapters/web/b.cpp", "adapters/sdl/sdl_layout.h"), "");
    EXPECT_NE(Judge("adapters/crypto/a.cpp", "adapters/headless/headless_ports.h"), "");
    EXPECT_NE(Judge("board/x.cpp", "tests/harness/harness.h"), "");
}

TEST(Layers, NoIncludeRunsUpTheHouse) {
    const fs::path root = QB_SOURCE_DIR;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> wrong;
    int files = 0;
    int arrows = 0;
    for (const char* top : {"engine", "record", "rules", "state", "board", "screens", "income", "rewards",
                            "services", "art", "adapters", "app"}) {
        ASSERT_TRUE(fs::is_directory(root / top)) << top;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            ++files;
            const std::string from = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                std::string to = m[1].str();
                // A name without a folder is a neighbour in the same folder.
                if (to.find('/') == std::string::npos) to = fs::path(from).parent_path().generic_string() + "/" + to;
                if (!fs::exists(root / to)) continue;  // a library's header
                ++arrows;
                if (std::string why = Judge(from, to); !why.empty()) wrong.push_back(why);
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GT(arrows, 500);
    for (const std::string& w : wrong) ADD_FAILURE() << w;
}

}  // namespace
}  // namespace qb::test
