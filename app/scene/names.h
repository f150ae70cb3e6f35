#pragma once

// The names the scene builders give the elements that the player's actions,
// the headless driver, the bot and the tests look for. An element's name is
// how everything outside the builders finds it: they spell it from here, so
// a renamed element is renamed for all of them at once. Each name is unique
// in the scene.

#include <string>

namespace qb::names {

// The board.
inline constexpr const char* BOARD_LAYOUT = "BoardLayout";
inline constexpr const char* DELETE_BUTTON = "DeleteButton";
inline constexpr const char* DROP_SPECIAL_LOST_NOTE = "DropSpecialLostNote";
inline std::string Spot(int spot) { return "Spot" + std::to_string(spot); }
inline std::string SpotContainer(int spot) { return Spot(spot) + "Container"; }
inline std::string SpotObject(int spot) { return Spot(spot) + "Object"; }
inline std::string SpotTier(int spot) { return Spot(spot) + "Tier"; }
inline std::string SpotBox(int spot) { return Spot(spot) + "Box"; }
inline std::string SpotGoldenBox(int spot) { return Spot(spot) + "GoldenBox"; }
inline std::string SpotReach(int spot) { return Spot(spot) + "Reach"; }

// The main screen and the info message.
inline constexpr const char* MAIN_BUY_BUTTON = "MainBuyButton";
inline constexpr const char* INFO_PANEL = "InfoPanel";
inline constexpr const char* INFO_TEXT = "InfoText";

// The buttons and panels the player's actions and the bot press or look at.
inline constexpr const char* OFFLINE_COLLECT_BUTTON = "OfflineCollectButton";
inline constexpr const char* OFFLINE_AD_BUTTON = "OfflineAdButton";
inline constexpr const char* OFFLINE_EARNING_PANEL = "OfflineEarningPanel";
inline constexpr const char* DOUBLE_REWARD_GEMS_BUTTON = "DoubleRewardGemsButton";
inline constexpr const char* DOUBLE_REWARD_AD_BUTTON = "DoubleRewardAdButton";
inline constexpr const char* DOUBLE_REWARD_CLOSE_BUTTON = "DoubleRewardCloseButton";
inline constexpr const char* FLOATING_PRESENT = "FloatingPresent";
inline constexpr const char* PRESENT_REWARD_AD_BUTTON = "PresentRewardAdButton";
inline constexpr const char* PRESENT_REWARD_GEMS_BUTTON = "PresentRewardGemsButton";
inline constexpr const char* REWARD_SCREEN_COLLECT_BUTTON = "RewardScreenCollectButton";
inline constexpr const char* SPIN_AD_BUTTON = "SpinAdButton";
inline constexpr const char* SPIN_GEMS_BUTTON = "SpinGemsButton";
inline constexpr const char* SPIN_REWARD_COLLECT_BUTTON = "SpinRewardCollectButton";
inline constexpr const char* TASKS_ALERT = "TasksAlert";
inline constexpr const char* BOOST_BUTTON = "BoostButton";
// A panel made by the panel kit: its prefix, then "Panel".
inline constexpr const char* PRESENT_REWARD = "PresentReward";
inline std::string PanelOf(const std::string& prefix) { return prefix + "Panel"; }

// The shop's rows, one per tier. The builder names a row's template with
// ROW_NUMBER where the tier goes; each row numbers its own elements.
inline constexpr const char* ROW_NUMBER = "#";
inline std::string ShopRowOf(const std::string& number) { return "ShopRow" + number; }
inline std::string ShopRowLockOf(const std::string& number) { return ShopRowOf(number) + "Lock"; }
inline std::string ShopRowCoinButtonOf(const std::string& number) { return ShopRowOf(number) + "CoinButton"; }
inline std::string ShopRowGemButtonOf(const std::string& number) { return ShopRowOf(number) + "GemButton"; }
inline std::string ShopRow(int tier) { return ShopRowOf(std::to_string(tier)); }
inline std::string ShopRowLock(int tier) { return ShopRowLockOf(std::to_string(tier)); }
inline std::string ShopRowCoinButton(int tier) { return ShopRowCoinButtonOf(std::to_string(tier)); }
inline std::string ShopRowGemButton(int tier) { return ShopRowGemButtonOf(std::to_string(tier)); }

}  // namespace qb::names
