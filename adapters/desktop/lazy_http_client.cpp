/*
 * Puts off loading the HTTP module until the first request, then passes requests to the client it
 * makes. If there is no client, Send keeps the answers and Poll calls them with the failure, so
 * callers must keep polling either way.
 */
#include "adapters/desktop/lazy_http_client.h"

#include <utility>

#include "engine/module_entries.h"
#include "engine/module_loader.h"

namespace qb {

void LazyHttpClient::Send(const HttpRequest& request, HttpAnswer answer) {
    if (!client_ && !failed_) {
        std::string why;
        const HttpModule* module = LoadModule<HttpModule>(HTTP_MODULE, HTTP_ENTRY, why);
        if (module != nullptr) client_ = module->makeClient(log_);
        if (!client_) {
            // Final for this object: later requests are refused without another attempt to load.
            failed_ = true;
            failure_ = why.empty() ? "the http module made no client" : why;
            if (log_) log_->Warn("No HTTP: " + failure_);
        }
    }
    if (client_) {
        client_->Send(request, std::move(answer));
        return;
    }
    refused_.push_back(std::move(answer));
}

int LazyHttpClient::InFlight() const {
    return static_cast<int>(refused_.size()) + (client_ ? client_->InFlight() : 0);
}

void LazyHttpClient::Poll() {
    if (client_) client_->Poll();
    // An answer may send the next request: take the list first.
    std::vector<HttpAnswer> refused = std::move(refused_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    refused_.clear();
    for (auto& answer : refused) {
        if (answer) answer(HttpResponse{.ok = false, .status = 0, .body = "", .error = failure_});
    }
}

}  // namespace qb
