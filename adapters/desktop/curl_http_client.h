#pragma once

// HTTP through libcurl's multi interface, moved on by Poll() on the game
// thread without ever waiting: no frame stalls on a slow or dead server.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

class CurlHttpClient : public HttpClient {
public:
    // `log` (optional) hears once that plain http is unencrypted.
    explicit CurlHttpClient(Log* log = nullptr);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Send(const HttpRequest& request, HttpAnswer answer) override;
    int InFlight() const override;
    void Poll() override;

    struct Transfer;

private:
    Log* log_;
    void* multi_;  // CURLM
    std::map<void*, std::unique_ptr<Transfer>> running_;  // by CURL easy handle
    // Requests refused before they started; answered at the next poll.
    std::vector<std::unique_ptr<Transfer>> refused_;
    bool warnedPlain_ = false;
};

}  // namespace qb
