#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/component.h"
#include "engine/scene.h"
#include "services/leaderboard_protocol.h"

namespace qb {

class Element;
class LeaderboardManager;
struct HttpResponse;

// On the leaderboard screen: tells the manager the screen opened.
class LeaderboardScreen : public Component {
public:
    LeaderboardManager* manager = nullptr;
    void OnEnable() override;
};

// One row of the leaderboard: position, name and earned text.
class LeaderboardItem : public Component {
public:
    Element* positionTxt = nullptr;
    Element* nameTxt = nullptr;
    Element* earnedTxt = nullptr;

    // The position as a decimal integer; name and earned text unchanged.
    void SetUp(int32_t position, const std::string& nickname, const std::string& earned);
};

// Sends the player's name and signed lifetime earnings to the leaderboard
// service once a minute and shows the ranking it answers.
class LeaderboardManager : public Component {
public:
    // The last answer that parsed; kept through failures.
    std::optional<leaderboard::Leaderboard> currentLeaderboard;

    ElementTemplate rowTemplate;  // one row carrying a LeaderboardItem
    Element* leaderboardContent = nullptr;
    LeaderboardItem* ownPlayerItem = nullptr;
    Element* positionTxt = nullptr;
    Element* leaderboardGO = nullptr;  // the list view
    Element* errorGO = nullptr;
    Element* loadingGO = nullptr;
    Element* passedPlayersText = nullptr;
    Element* errorText = nullptr;  // optional: why the error view shows

    int32_t startingPosition = 0;  // rank of the first answer shown this run
    int32_t passedXPlayers = 0;

    // Hides the list and error views, shows the loading view and starts the
    // request timer.
    void Start() override;
    ~LeaderboardManager() override;

    void UpdateLeaderboard();
    void UpdateUI();
    // The screen has just opened: an answer that came in while it was closed
    // is shown now, so the player never looks at an empty ranking that the
    // game already holds.
    void ShowLatest();

    static std::string GenerateKey(std::string_view uid, std::string_view name, std::string_view earned,
                                   std::string_view key, std::string_view suffix);
    static std::string Encode(std::string_view input, std::string_view strKey);

    // The service address: base address + "leaderboard/1/" ("" without a base address).
    std::string RemoteUri() const;

    bool RequestInFlight() const { return inFlight_; }
    int RequestsSent() const { return requestsSent_; }
    int TicksSkipped() const { return ticksSkipped_; }

    static constexpr float FIRST_REQUEST_SECONDS = 0.4f;
    static constexpr float REQUEST_PERIOD_SECONDS = 60.0f;
    // A service answering with thousands of players must not stall a frame
    // building rows nobody scrolls to.
    static constexpr size_t MAX_ROWS = 100;
    // The response text in the failure log line is cut to this many bytes.
    static constexpr size_t LOGGED_RESPONSE_BYTES = 300;
    static constexpr const char* PASSED_PREFIX = "You passed ";
    static constexpr const char* PASSED_SUFFIX = " players this session";
    static constexpr const char* RETRY_TEXT = "No connection to the ranking. It tries again every minute.";
    static constexpr const char* NOT_SET_UP_TEXT = "The online ranking is not set up in this version of the game.";

private:
    void OnAnswer(const HttpResponse& response);
    void ShowFailure(const std::string& error, const std::string& responseText);
    void Info(const std::string& line) const;
    void ShowOff();

    bool inFlight_ = false;
    bool warnedUnconfigured_ = false;
    bool warnedUnsigned_ = false;
    int requestsSent_ = 0;
    int ticksSkipped_ = 0;
    int answersReceived_ = 0;  // answers that parsed
    int answerShown_ = 0;      // the answer the view was last built from
};

}  // namespace qb
