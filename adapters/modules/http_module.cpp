// quobbel-http.so: HTTP through libcurl, loaded at the first request.

#include "adapters/desktop/curl_http_client.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

namespace {
std::unique_ptr<qb::HttpClient> MakeClient(qb::Log* log) { return std::make_unique<qb::CurlHttpClient>(log); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const qb::HttpModule* quobbel_http_module() {
    static const qb::HttpModule table{.makeClient = &MakeClient};
    return &table;
}
