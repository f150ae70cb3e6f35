#pragma once

// The game's HTTP client: libcurl (in the http module) is loaded at the first
// request, so runs that send none never load it and its many libraries. When
// the module cannot be loaded, one warning is logged and every request is
// answered as failed at the next poll, as an unreachable server would be.

#include <memory>
#include <string>
#include <vector>

#include "engine/ports.h"

namespace qb {

class LazyHttpClient : public HttpClient {
public:
    explicit LazyHttpClient(Log* log = nullptr) : log_(log) {}

    void Send(const HttpRequest& request, HttpAnswer answer) override;
    int InFlight() const override;
    void Poll() override;

    // True once the module is loaded and the client made.
    bool Loaded() const { return client_ != nullptr; }

private:
    Log* log_;
    std::unique_ptr<HttpClient> client_;
    bool failed_ = false;  // the module could not be loaded: no HTTP this run
    std::string failure_;
    std::vector<HttpAnswer> refused_;  // answered at the next poll
};

}  // namespace qb
