#include "server/service.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <toml++/toml.h>

#include "engine/utf8.h"
#include "services/leaderboard_protocol.h"

namespace qb::lbsvc {

namespace lb = qb::leaderboard;

namespace {

int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Answer Error(int status, const std::string& message) {
    nlohmann::json json;
    json["error"] = message;
    return Answer{status, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}


struct SettingsReader {
    const std::string& path;
    const toml::table& root;
    std::string error;

    template <class T>
    void Text(const char* table, const char* key, T& out) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        if (auto v = node->value<std::string>(); v && node->is_string()) {
            out = *v;
        } else {
            Fail(table, key, "must be a text");
        }
    }

    void Flag(const char* table, const char* key, bool& out) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        if (!node->is_boolean()) {
            Fail(table, key, "must be true or false");
            return;
        }
        out = *node->value<bool>();
    }

    void Number(const char* table, const char* key, double& out, double minimum) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        auto v = node->value<double>();
        if (!v || !(node->is_floating_point() || node->is_integer()) || !std::isfinite(*v) || *v < minimum) {
            Fail(table, key, "must be a finite number of at least " + std::to_string(minimum));
            return;
        }
        out = *v;
    }

    template <class T>
    void Whole(const char* table, const char* key, T& out, int64_t minimum, int64_t maximum) {
        const toml::node* node = Find(table, key);
        if (!node || !error.empty()) {
            return;
        }
        auto v = node->value<int64_t>();
        if (!v || !node->is_integer() || *v < minimum || *v > maximum) {
            Fail(table, key, "must be a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum));
            return;
        }
        out = static_cast<T>(*v);
    }

    const toml::node* Find(const char* table, const char* key) {
        const toml::node* section = root.get(table);
        if (!section) {
            return nullptr;
        }
        if (!section->is_table()) {
            Fail(table, "", "must be a table");
            return nullptr;
        }
        return section->as_table()->get(key);
    }

    void Fail(const char* table, const std::string& key, const std::string& what) {
        if (error.empty()) {
            error = path + ": " + table + (key.empty() ? "" : "." + key) + " " + what;
        }
    }
};

const std::unordered_map<std::string, std::vector<std::string>>& KnownKeys() {
    static const std::unordered_map<std::string, std::vector<std::string>> KEYS = {
        {"leaderboard", {"key", "suffix"}},
        {"server", {"listen", "store", "cert", "keyfile", "threads", "trust_forwarded_for"}},
        {"limits",
         {"top", "max_earned", "max_rise_per_minute", "name_length", "requests_per_second", "burst",
          "top_cache_ms"}},
    };
    return KEYS;
}

}  // namespace

std::string LoadSettings(const std::string& path, Settings& settings) {
    if (!path.empty()) {
        toml::table root;
        try {
            root = toml::parse_file(path);
        } catch (const toml::parse_error& e) {
            return path + ": " + std::string(e.description()) + " (line " +
                   std::to_string(e.source().begin.line) + ")";
        } catch (const std::exception& e) {
            return path + ": " + e.what();
        }
        for (auto&& [table, node] : root) {
            auto known = KnownKeys().find(std::string(table.str()));
            if (known == KnownKeys().end()) {
                return path + ": unknown table or key \"" + std::string(table.str()) + "\"";
            }
            if (const toml::table* section = node.as_table()) {
                for (auto&& [key, value] : *section) {
                    const auto& names = known->second;
                    if (std::find(names.begin(), names.end(), std::string(key.str())) == names.end()) {
                        return path + ": unknown key \"" + known->first + "." + std::string(key.str()) + "\"";
                    }
                }
            }
        }
        SettingsReader read{path, root, {}};
        read.Text("leaderboard", "key", settings.key);
        read.Text("leaderboard", "suffix", settings.suffix);
        read.Text("server", "listen", settings.listen);
        read.Text("server", "store", settings.store);
        read.Text("server", "cert", settings.cert);
        read.Text("server", "keyfile", settings.keyFile);
        read.Whole("server", "threads", settings.threads, 1, 1024);
        read.Flag("server", "trust_forwarded_for", settings.trustForwardedFor);
        Limits& limits = settings.limits;
        read.Whole("limits", "top", limits.topCount, 0, 1000);
        read.Number("limits", "max_earned", limits.maxEarned, 0.0);
        read.Number("limits", "max_rise_per_minute", limits.maxRisePerMinute, 0.0);
        read.Whole("limits", "name_length", limits.nameLength, 1, 1000);
        read.Number("limits", "requests_per_second", limits.requestsPerSecond, 0.0);
        read.Number("limits", "burst", limits.burst, 1.0);
        read.Whole("limits", "top_cache_ms", limits.topCacheMs, 0, 60000);
        if (!read.error.empty()) {
            return read.error;
        }
    }
    if (const char* key = std::getenv("QUOBBEL_LEADERBOARD_KEY"); key && *key) {
        settings.key = key;
    }
    if (const char* suffix = std::getenv("QUOBBEL_LEADERBOARD_SUFFIX"); suffix && *suffix) {
        settings.suffix = suffix;
    }
    return std::string();
}

std::string CleanName(std::string_view name, size_t maxLength) {
    std::string kept;
    kept.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8(name, i, codePoint);
        if (length == 0) {
            ++i;  // a stray byte: dropped
            continue;
        }
        bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
        if (!control) {
            kept.append(name.substr(i, length));
        }
        i += length;
    }
    // Trim, cut to maxLength characters, trim the cut end again.
    size_t begin = kept.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return std::string();
    }
    std::string out;
    size_t characters = 0;
    for (size_t i = begin; i < kept.size() && characters < maxLength; ++characters) {
        uint32_t codePoint = 0;
        size_t length = DecodeUtf8(kept, i, codePoint);
        out.append(kept, i, length);
        i += length;
    }
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

bool ValidDeviceId(std::string_view deviceId) {
    if (deviceId.empty() || deviceId.size() > 128) {
        return false;
    }
    for (char c : deviceId) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool RateLimiter::Allow(const std::string& address, std::chrono::steady_clock::time_point now) {
    if (perSecond_ <= 0.0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (buckets_.size() > 100000 && now - lastPrune_ > std::chrono::seconds(10)) {
        // Forget the addresses whose buckets have filled up again (at most
        // every ten seconds, so many addresses cannot make every call slow).
        lastPrune_ = now;
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double seconds = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + seconds * perSecond_ >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& bucket = it->second;
    double seconds = std::chrono::duration<double>(now - bucket.last).count();
    bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
    bucket.last = now;
    if (bucket.tokens < 1.0) {
        return false;
    }
    bucket.tokens -= 1.0;
    return true;
}

LeaderboardService::LeaderboardService(Settings settings, std::unique_ptr<LeaderboardStore> store, Clock clock)
    : settings_(std::move(settings)),
      store_(std::move(store)),
      clock_(clock ? std::move(clock) : Clock(WallClockMs)),
      limiter_(settings_.limits.requestsPerSecond, settings_.limits.burst) {}

Answer LeaderboardService::HandlePut(const std::string& deviceId, std::string_view body, const std::string& remote) {
    const Limits& limits = settings_.limits;
    if (!limiter_.Allow(remote, std::chrono::steady_clock::now())) {
        return Error(429, "too many requests");
    }
    if (!ValidDeviceId(deviceId)) {
        return Error(400, "bad device id");
    }
    auto parsed = lb::ParsePlayerRequest(body);
    if (!parsed) {
        return Error(400, "bad request body: " + parsed.error);
    }
    const lb::PlayerRequest& request = *parsed.value;
    // Signed exactly as the game signs: over the name as sent.
    std::string expected =
        lb::GenerateKey(deviceId, request.name, lb::EarnedText(request.earned), settings_.key, settings_.suffix);
    if (request.key.size() != expected.size() ||
        CRYPTO_memcmp(request.key.data(), expected.data(), expected.size()) != 0) {
        return Error(401, "bad signature");
    }
    if (!std::isfinite(request.earned) || request.earned < 0.0 || request.earned > limits.maxEarned) {
        return Error(422, "earned is out of range");
    }
    Report report{deviceId, CleanName(request.name, limits.nameLength), lb::RoundEarned(request.earned), clock_()};
    Standing standing;
    try {
        standing = store_->Submit(report, limits.maxRisePerMinute, limits.topCount);
    } catch (const StoreError& e) {
        spdlog::error("store: {}", e.what());
        return Error(503, "leaderboard store unavailable");
    }
    if (standing.status == SubmitStatus::RISE_TOO_FAST) {
        return Error(409, "earned rose faster than allowed since the last report");
    }
    lb::Player player{report.name, static_cast<int32_t>(std::min<int64_t>(standing.rank, INT32_MAX)),
                      lb::EarnedText(report.earned)};
    return Answer{200, lb::LeaderboardJson(TopJson(standing.top), player)};
}

std::string LeaderboardService::TopJson(const std::vector<RankedPlayer>& top) {
    auto same = [](const RankedPlayer& a, const RankedPlayer& b) { return a.earned == b.earned && a.name == b.name; };
    {
        std::lock_guard lock(topMutex_);
        if (std::equal(top.begin(), top.end(), lastTop_.begin(), lastTop_.end(), same)) {
            return lastTopJson_;
        }
    }
    std::vector<lb::LeaderboardPlayer> list;
    list.reserve(top.size());
    for (const RankedPlayer& entry : top) {
        list.push_back(lb::LeaderboardPlayer{entry.name, lb::EarnedText(entry.earned)});
    }
    std::string json = lb::ToJson(list);
    std::lock_guard lock(topMutex_);
    lastTop_ = top;
    lastTopJson_ = json;
    return json;
}

namespace {
thread_local std::chrono::steady_clock::time_point requestStart;

std::string ClientAddress(const httplib::Request& req, bool trustForwardedFor) {
    if (trustForwardedFor && req.has_header("X-Forwarded-For")) {
        std::string forwarded = req.get_header_value("X-Forwarded-For");
        size_t comma = forwarded.rfind(',');
        std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
        size_t begin = last.find_first_not_of(' ');
        size_t end = last.find_last_not_of(' ');
        if (begin != std::string::npos) {
            return last.substr(begin, end - begin + 1);
        }
    }
    return req.remote_addr;
}
}  // namespace

void LeaderboardService::Install(httplib::Server& server) {
    server.set_payload_max_length(16 * 1024);
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.Put(R"(/leaderboard/1/([^/]+)/)", [this](const httplib::Request& req, httplib::Response& res) {
        Answer answer = HandlePut(req.matches[1], req.body, ClientAddress(req, settings_.trustForwardedFor));
        res.status = answer.status;
        res.set_content(answer.body, "application/json");
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            Answer answer = Error(res.status, res.status == 404 ? "not found" : "bad request");
            res.set_content(answer.body, "application/json");
        }
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Answer answer = Error(500, "internal error");
        res.status = 500;
        res.set_content(answer.body, "application/json");
    });
    std::shared_ptr<spdlog::logger> access = spdlog::get("access");
    if (!access) {
        return;
    }
    server.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([access, trust = settings_.trustForwardedFor](const httplib::Request& req,
                                                                   const httplib::Response& res) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
        nlohmann::ordered_json line;
        line["method"] = req.method;
        line["path"] = req.path;
        line["status"] = res.status;
        line["ms"] = std::round(ms * 1000.0) / 1000.0;
        line["remote"] = ClientAddress(req, trust);
        access->info(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
}

}  // namespace qb::lbsvc
