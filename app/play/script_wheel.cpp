// Script commands of the wheel:
//
//   spin gems    the gem spin, as its button would (the "spin" screen must be open)
//   spin ad      the ad spin, as its button would; the ad then needs its report:
//                `ad complete spinPlacement`
//   dump wheel   one line:
//       wheel started=true|false rotation=R startAngle=S finalAngle=F time=T
//             angles=60,120,... todaySpins=N available="(3/3)" adButton=OPACITY
//             comeBack=shown|hidden adReady=true|false reward=KIND|-

#include <ostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/play/script.h"
#include "engine/element.h"
#include "rewards/spin_screen.h"
#include "screens/screen_manager.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace {

using Args = std::vector<std::string>;

// With a negative indent the JSON stays on one line, and ensure_ascii off keeps non-ASCII letters
// as they are. The replace handler puts U+FFFD in place of bytes that are not valid UTF-8, where
// the default handler would throw.
std::string Quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Null both when the scene has no screen manager and when its spinScreen is not a SpinScreen. A
// non-null result therefore also proves that the screen manager exists, which the "spin" command
// relies on.
SpinScreen* Wheel(Scene& scene) {
    ScreenManager* nav = Game(scene).screenManager;
    return nav ? dynamic_cast<SpinScreen*>(nav->spinScreen) : nullptr;
}

// The switch has no default, so a compiler can warn when a new reward lacks a name here; "?" is
// left for values outside the enum.
const char* RewardName(SpinReward reward) {
    switch (reward) {
        case SpinReward::Coins2h: return "Coins2h";
        case SpinReward::Coins6h: return "Coins6h";
        case SpinReward::Gems: return "Gems";
        case SpinReward::GoldenBox: return "GoldenBox";
        case SpinReward::Multiplier2: return "Multiplier2";
        case SpinReward::Multiplier5: return "Multiplier5";
    }
    return "?";
}

}  // namespace

void RegisterWheelScriptCommands(ScriptRunner& runner) {
    runner.Register("spin", [](ScriptContext& ctx, const Args& args) -> std::string {
        // The size test comes first: it is what makes reading args[0] valid.
        if (args.size() != 1 || (args[0] != "gems" && args[0] != "ad")) {
            return "spin: expects gems or ad";
        }
        SpinScreen* wheel = Wheel(ctx.driver.scene);
        if (!wheel) return "spin: the scene has no wheel";
        ScreenManager* nav = Game(ctx.driver.scene).screenManager;
        // The handlers below are called directly, not through a tap, so this test stands in for
        // the button being reachable. It wants both the screen's name and an element that is
        // active along with its parents.
        if (nav->currentScreen != "spin" || !wheel->GetElement()->ActiveInHierarchy()) {
            return "spin: the wheel's screen is not open (goto spin)";
        }
        if (args[0] == "gems") {
            wheel->OnClickSpin();
        } else {
            wheel->OnClickSpinForAd();
        }
        return "";
    });

    runner.Register("dump wheel", [](ScriptContext& ctx, const Args& args) -> std::string {
        if (!args.empty()) return "dump wheel: takes no arguments";
        SpinScreen* wheel = Wheel(ctx.driver.scene);
        if (!wheel) return "dump wheel: the scene has no wheel";
        DataManager* data = Game(ctx.driver.scene).dataManager;
        // A stream of its own starts with the default number format, whatever ctx.out is set to:
        // six significant digits, so 1234.5678 prints as 1234.57.
        std::ostringstream line;
        line << "wheel started=" << (wheel->isStarted ? "true" : "false")
             << " rotation=" << (wheel->Circle ? wheel->Circle->rotation : 0.0f)
             << " startAngle=" << wheel->_startAngle << " finalAngle=" << wheel->_finalAngle
             << " time=" << wheel->_currentLerpRotationTime << " angles=";
        // The comma goes before each angle but the first, and an empty list leaves "angles=" with
        // nothing after it.
        for (size_t i = 0; i < wheel->_sectorsAngles.size(); ++i) {
            line << (i ? "," : "") << wheel->_sectorsAngles[i];
        }
        // Parts the wheel lacks get a neutral value, so the line keeps all its fields: 0 spins, an
        // empty quoted text, opacity 1, "hidden".
        line << " todaySpins=" << (data ? data->GetTodaySpins() : 0) << " available="
             << Quoted(wheel->spinsAvailable && wheel->spinsAvailable->text ? wheel->spinsAvailable->text->value
                                                                            : std::string())
             << " adButton=" << (wheel->spinForAdGroup ? wheel->spinForAdGroup->opacity : 1.0f)
             << " comeBack=" << (wheel->comeBackTxt && wheel->comeBackTxt->ActiveSelf() ? "shown" : "hidden")
             << " adReady=" << (wheel->ad.isAdReady ? "true" : "false") << " reward=";
        // The reward is "-" until the reward screen holds one; lastReward is tested before it is
        // dereferenced.
        const SpinRewardScreen* screen = wheel->spinRewardScreen;
        line << (screen && screen->lastReward ? RewardName(*screen->lastReward) : "-");
        ctx.out << line.str() << '\n';
        ctx.out.flush();
        return "";
    });
}

}  // namespace qb
