/*
 * Picks the leaderboard store from one location string. The scheme decides the branch: the rest of
 * a sqlite location is the file path, while a redis location is split into host, port and key
 * prefix. A malformed or unknown location throws StoreError before any store is opened.
 */
#include <charconv>
#include <string>

#include "server/store.h"

namespace qb::lbsvc {

std::unique_ptr<LeaderboardStore> OpenStore(const std::string& location, int topCacheMs) {
    if (location.rfind("sqlite:", 0) == 0) {
        std::string path = location.substr(7);
        if (path.empty()) {
            throw StoreError("--store sqlite:PATH needs a file path");
        }
        return OpenSqliteStore(path);
    }
    if (location.rfind("redis://", 0) == 0) {
        std::string rest = location.substr(8);
        std::string prefix = "quobbel-leaderboard";
        if (auto slash = rest.find('/'); slash != std::string::npos) {
            if (slash + 1 < rest.size()) {
                prefix = rest.substr(slash + 1);
            }
            rest.resize(slash);
        }
        auto colon = rest.rfind(':');
        std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
        int port = 6379;
        if (colon != std::string::npos) {
            std::string portText = rest.substr(colon + 1);
            auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
            // The end check refuses trailing text such as 6379x, and an empty port fails in
            // from_chars.
            if (ec != std::errc() || end != portText.data() + portText.size() || port <= 0 || port > 65535) {
                throw StoreError("bad Redis port in --store " + location);
            }
        }
        if (host.empty()) {
            throw StoreError("--store redis://HOST:PORT needs a host");
        }
        if (prefix.find_first_of("{}") != std::string::npos) {
            throw StoreError("the Redis key prefix may not contain braces");
        }
        return OpenRedisStore(host, port, prefix, topCacheMs);
    }
    throw StoreError("unknown store \"" + location + "\": use sqlite:PATH or redis://HOST:PORT");
}

}  // namespace qb::lbsvc
