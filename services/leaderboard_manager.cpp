/*
 * Reports the player's earnings on a repeating timer and draws the ranking that comes back. Each
 * tick runs UpdateLeaderboard, which checks its configuration, signs a report and sends it;
 * OnAnswer then parses the reply and stores it as currentLeaderboard. If the list view is active
 * the rows are built at once through UpdateUI, otherwise LeaderboardScreen triggers ShowLatest
 * when its screen opens. The inFlight_ flag holds back overlapping requests, and comparing
 * answersReceived_ with answerShown_ tells whether the stored board has been drawn yet.
 */
#include "services/leaderboard_manager.h"

#include <string>

#include "engine/element.h"
#include "engine/element_helpers.h"
#include "engine/ports.h"
#include "screens/ui.h"
#include "state/data_manager.h"
#include "state/game_context.h"

namespace qb {

namespace lb = leaderboard;

void LeaderboardItem::SetUp(int32_t position, const std::string& nickname, const std::string& earned) {
    SetText(positionTxt, std::to_string(position));
    SetText(nameTxt, nickname);
    SetText(earnedTxt, earned);
}

void LeaderboardScreen::OnEnable() {
    if (manager != nullptr) manager->ShowLatest();
}

LeaderboardManager::~LeaderboardManager() = default;

std::string LeaderboardManager::GenerateKey(std::string_view uid, std::string_view name,
                                            std::string_view earned, std::string_view key,
                                            std::string_view suffix) {
    return lb::GenerateKey(uid, name, earned, key, suffix);
}

std::string LeaderboardManager::Encode(std::string_view input, std::string_view strKey) {
    return lb::Encode(input, strKey);
}

void LeaderboardManager::Info(const std::string& line) const {
    if (Log* log = GetPorts().log) log->Info(line);
}

// An empty result means no address is configured. The base is tested before the path is joined on,
// because LeaderboardUri turns even an empty base into a non-empty path, which the uri.empty()
// test in UpdateLeaderboard would not catch.
std::string LeaderboardManager::RemoteUri() const {
    Settings* settings = GetPorts().settings;
    std::string base = settings != nullptr ? settings->GetString(settings::LEADERBOARD_URL) : std::string();
    return base.empty() ? std::string() : lb::LeaderboardUri(base);
}

void LeaderboardManager::Start() {
    SetShown(leaderboardGO, false);
    SetShown(errorGO, false);
    SetShown(loadingGO, true);
    Every(FIRST_REQUEST_SECONDS, REQUEST_PERIOD_SECONDS, [this] { UpdateLeaderboard(); });
}

void LeaderboardManager::UpdateLeaderboard() {
    // One request at a time: a tick that finds the last one still open is
    // skipped, so a slow service never piles requests up.
    if (inFlight_) {
        ++ticksSkipped_;
        Info("Leaderboard request still open; this update is skipped");
        return;
    }
    Info("UpdatingLeaderboard");
    SetShown(leaderboardGO, false);
    SetShown(errorGO, false);
    SetShown(loadingGO, true);

    const Ports& ports = GetPorts();
    Settings* settings = ports.settings;
    std::string uri = RemoteUri();
    std::string key = settings != nullptr ? settings->GetString(settings::LEADERBOARD_KEY) : std::string();
    std::string suffix = settings != nullptr ? settings->GetString(settings::LEADERBOARD_SUFFIX) : std::string();
    DataManager* dm = Game(*this).dataManager;
    // Null settings leave all three strings empty, so that case ends up here too. The chain below
    // names the first missing item in this same order.
    if (uri.empty() || key.empty() || suffix.empty() || ports.http == nullptr || ports.device == nullptr ||
        dm == nullptr) {
        // The timer keeps ticking while unconfigured, so the flag holds the log to one line per
        // component.
        if (!warnedUnconfigured_) {
            warnedUnconfigured_ = true;
            std::string missing = uri.empty()               ? settings::LEADERBOARD_URL
                                  : key.empty()             ? settings::LEADERBOARD_KEY
                                  : suffix.empty()          ? settings::LEADERBOARD_SUFFIX
                                  : ports.http == nullptr   ? "HTTP client"
                                  : ports.device == nullptr ? "device identifier"
                                                            : "game state";
            Info("Leaderboard off: no " + missing + " set");
        }
        ShowOff();
        return;
    }

    // The number and the text come from the same earnings and the same rounding: 1234.56 gives
    // 1234.6 and "1234.6".
    double e = lb::RoundEarned(dm->GetEarnings());
    std::string earnedText = lb::EarnedText(dm->GetEarnings());
    std::string deviceId = ports.device->DeviceId();
    std::string name = dm->GetUsername();

    lb::PlayerRequest body;
    body.name = name;
    body.earned = e;
    body.key = GenerateKey(deviceId, name, earnedText, key, suffix);
    if (deviceId.empty() || body.key.empty()) {
        // Without cryptography there is no device identifier or signature,
        // and an unsigned report would only be refused.
        if (!warnedUnsigned_) {
            warnedUnsigned_ = true;
            if (Log* log = GetPorts().log) {
                log->Warn(deviceId.empty() ? "Leaderboard off: no device identifier"
                                           : "Leaderboard off: the report cannot be signed (" +
                                                 lb::SigningProblem() + ")");
            }
        }
        ShowOff();
        return;
    }

    HttpRequest request;
    request.method = "PUT";
    request.url = uri + deviceId + "/";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = lb::ToJson(body);
    if (settings != nullptr) request.caFile = settings->GetString(settings::LEADERBOARD_CA_FILE);

    // Set before Send, so that a client which answers inside the call still works: OnAnswer clears
    // the flag, and setting it afterwards would leave it true and make every later tick skip.
    inFlight_ = true;
    ++requestsSent_;
    // An answer that comes after the component is gone finds its lifetime over.
    ports.http->Send(request, [this, alive = Lifetime()](const HttpResponse& response) {
        if (!alive.expired()) OnAnswer(response);
    });
}

// Nothing will ever be sent: the screen says so rather than promising a retry.
void LeaderboardManager::ShowOff() {
    SetShown(loadingGO, false);
    SetText(errorText, NOT_SET_UP_TEXT);
    SetShown(errorGO, true);
}

void LeaderboardManager::ShowFailure(const std::string& error, const std::string& responseText) {
    Info("Error " + error);
    // Exactly 300 bytes are logged whole; 301 are cut to 300 with the full size added. The cut
    // counts bytes, so it can split a multi-byte character.
    std::string shown = responseText.size() > LOGGED_RESPONSE_BYTES
                            ? responseText.substr(0, LOGGED_RESPONSE_BYTES) + "... (" +
                                  std::to_string(responseText.size()) + " bytes)"
                            : responseText;
    Info("Error " + shown);
    SetText(errorText, RETRY_TEXT);
    SetShown(errorGO, true);
}

void LeaderboardManager::OnAnswer(const HttpResponse& response) {
    // Cleared ahead of the checks, so a failed or unreadable answer still lets the next tick send
    // a request.
    inFlight_ = false;
    SetShown(loadingGO, false);
    if (!response.ok) {
        ShowFailure(response.error.empty() ? "HTTP " + std::to_string(response.status) : response.error,
                    response.body);
        return;
    }
    lb::Parsed<lb::Leaderboard> parsed = lb::ParseLeaderboard(response.body);
    if (!parsed) {
        ShowFailure("the answer is not a leaderboard: " + parsed.error, response.body);
        return;
    }
    // The view is switched on before the test below, which reads its state. When a parent is
    // closed the view stays inactive in the hierarchy, so the board is only stored and ShowLatest
    // draws it later.
    SetShown(leaderboardGO, true);
    currentLeaderboard = std::move(*parsed.value);
    ++answersReceived_;
    if (leaderboardGO != nullptr && leaderboardGO->ActiveInHierarchy()) UpdateUI();
}

void LeaderboardManager::ShowLatest() {
    // Two answers received while the screen was closed leave the counters at 2 and 0, which leads
    // to a single rebuild from the newer board.
    if (currentLeaderboard && answerShown_ != answersReceived_) UpdateUI();
}

void LeaderboardManager::UpdateUI() {
    Info("UpdatingUI");
    if (!currentLeaderboard) return;
    answerShown_ = answersReceived_;
    if (leaderboardContent != nullptr) {
        for (Element* row : leaderboardContent->Children()) {
            if (!row->IsDestroyed()) GetScene()->Destroy(row);
        }
    }
    const lb::Leaderboard& board = *currentLeaderboard;
    if (leaderboardContent != nullptr && rowTemplate) {
        // Row numbers follow the order of the answer's list, counted from 1; the entries carry no
        // rank of their own. The loop stops at position 101, after 100 rows.
        int32_t position = 1;
        for (const lb::LeaderboardPlayer& entry : board.leaderboard) {
            if (static_cast<size_t>(position) > MAX_ROWS) break;
            Element* row = GetScene()->Instantiate(rowTemplate, leaderboardContent);
            NumberElementNames(row, position);
            if (LeaderboardItem* item = row != nullptr ? row->GetComponent<LeaderboardItem>() : nullptr) {
                item->SetUp(position, entry.name, entry.earned);
            }
            ++position;
        }
    }
    if (ownPlayerItem) ownPlayerItem->SetUp(board.player.ranking, board.player.name, board.player.earned);
    SetText(positionTxt, std::to_string(board.player.ranking));
    // Zero stands for "no rank recorded yet", so the first answer only stores its rank. Later
    // answers compare with it: a start at 50 and a rank of 42 now give 8 passed, while a drop to
    // 55 gives -5.
    if (startingPosition != 0) {
        // In 64 bits: a service's extreme ranks must not overflow the difference.
        int64_t passed = static_cast<int64_t>(startingPosition) - board.player.ranking;
        passedXPlayers = static_cast<int32_t>(passed);
        SetText(passedPlayersText, PASSED_PREFIX + std::to_string(passed) + PASSED_SUFFIX);
    } else {
        startingPosition = board.player.ranking;
    }
}

}  // namespace qb
