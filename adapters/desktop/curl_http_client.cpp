/*
 * Runs HTTP requests side by side on one curl multi handle. Send checks a request and either hands
 * it to curl and keeps it in running_ or parks it in refused_; it never calls the callback itself.
 * Poll moves the transfers on, turns refused and finished ones into responses and then calls their
 * callbacks, so nothing advances unless Poll is called again and again. A Transfer owns its easy
 * handle and the buffers curl points into, and has to outlive its place in the multi handle.
 */
#include "adapters/desktop/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace qb {

// Held by unique_ptr because curl keeps raw pointers to this object, its errorText and its
// requestBody: moving the unique_ptr between containers leaves those addresses valid.
struct CurlHttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string requestBody;
    std::string responseBody;
    size_t cap = 0;
    bool overCap = false;
    HttpAnswer answer;
    std::string refusal;  // set when the request never started
    char errorText[CURL_ERROR_SIZE] = {};

    // The easy handle goes first, since it still refers to the header list. It must be out of the
    // multi handle by then, which Poll and the client's destructor see to.
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (headers != nullptr) curl_slist_free_all(headers);
    }
};

namespace {

constexpr long DEFAULT_CONNECT_TIMEOUT_MS = 3000;
constexpr long DEFAULT_TOTAL_TIMEOUT_MS = 5000;
constexpr size_t DEFAULT_MAX_RESPONSE_BYTES = 1024 * 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Called by curl for each piece of the body. The check comes before the append, so responseBody
// never exceeds cap: with a cap of 10 and 8 bytes held, a piece of 2 fits and a piece of 3 is
// refused whole. This also covers answers that announce no length.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlHttpClient::Transfer*>(user);
    size_t n = size * count;
    if (t->responseBody.size() + n > t->cap) {
        t->overCap = true;
        return 0;  // curl stops the transfer with a write error
    }
    t->responseBody.append(data, n);
    return n;
}

// Only `text` is folded to lower case, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Narrower than what HTTP allows: "X-Id" passes, "a.b" does not. Spaces, colons and line breaks
// thus cannot get into the request line or a header name.
bool IsToken(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// A line break in a header would let a value start a header of its own.
bool IsHeaderValue(const std::string& s) {
    // A zero byte is refused as well, because the header goes to curl as a C string and would end
    // there.
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The size limit is tested first: a stop in OnBody reaches curl as a mere write error, which would
// hide the cause. After that curl's detailed text is preferred, and the general one serves when it
// is empty.
std::string Describe(const CurlHttpClient::Transfer& t, CURLcode code) {
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED) return "the answer is larger than " + std::to_string(t.cap) + " bytes";
    if (t.errorText[0] != '\0') return t.errorText;
    return curl_easy_strerror(code);
}

}  // namespace

CurlHttpClient::CurlHttpClient(Log* log) : log_(log) {
    GlobalInit();
    multi_ = curl_multi_init();
}

// Handles leave the multi handle before clear() frees them, and the multi handle is closed last.
// Requests still unanswered are dropped without their callbacks being called.
CurlHttpClient::~CurlHttpClient() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (auto& [easy, t] : running_) curl_multi_remove_handle(multi, t->easy);
    running_.clear();
    if (multi != nullptr) curl_multi_cleanup(multi);
}

int CurlHttpClient::InFlight() const { return static_cast<int>(running_.size() + refused_.size()); }

void CurlHttpClient::Send(const HttpRequest& request, HttpAnswer answer) {
    auto t = std::make_unique<Transfer>();
    t->answer = std::move(answer);
    t->cap = request.maxResponseBytes > 0 ? request.maxResponseBytes : DEFAULT_MAX_RESPONSE_BYTES;
    // Moves `t` away, so the caller must return at once; `t` is null afterwards.
    auto refuse = [&](std::string why) {
        t->refusal = std::move(why);
        refused_.push_back(std::move(t));
    };

    const bool https = StartsWithNoCase(request.url, "https://");
    if (!https && !StartsWithNoCase(request.url, "http://")) return refuse("not an http or https address");
    if (!IsToken(request.method)) return refuse("not a request method");
    for (const auto& [name, value] : request.headers) {
        if (!IsToken(name) || !IsHeaderValue(value)) return refuse("a request header is malformed");
    }
    if (multi_ == nullptr) return refuse("the HTTP library did not start");
    t->easy = curl_easy_init();
    if (t->easy == nullptr) return refuse("the HTTP library did not start");

    if (!https && !warnedPlain_ && log_ != nullptr) {
        warnedPlain_ = true;
        log_->Warn("HTTP: plain http is unencrypted; use https for anything beyond this machine or network");
    }

    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.caFile.c_str());
    // Signals belong to the whole process, so curl must not use them for timeouts in a program
    // with threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     request.connectTimeoutMs > 0 ? request.connectTimeoutMs : DEFAULT_CONNECT_TIMEOUT_MS);
    // This limit includes connecting: with the defaults, a connection that takes 3 seconds leaves
    // 2 for the rest.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS,
                     request.totalTimeoutMs > 0 ? request.totalTimeoutMs : DEFAULT_TOTAL_TIMEOUT_MS);
    // Known in advance from the length header: refused before any body arrives.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->cap));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());

    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // Kept alive by the transfer: curl reads the body while it sends.
        t->requestBody = request.body;
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.data());
        // The size is given explicitly because the body may hold zero bytes; curl would otherwise
        // measure it as a C string.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
        // The body options have already made this a POST; only the method word is replaced, so a
        // PUT sends its body the same way.
        if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        // The length check rules out longer names that begin alike, such as "Content-Type-Extra".
        if (StartsWithNoCase(name, "content-type") && name.size() == 12) hasContentType = true;
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    // Without this curl would announce a form; an empty value drops its header.
    if (!hasContentType && !t->requestBody.empty()) {
        t->headers = curl_slist_append(t->headers, "Content-Type: application/octet-stream");
    }
    // A large body would otherwise wait a second for a "100 Continue".
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        return refuse("the request could not be started");
    }
    // Keyed by the handle that curl names in its messages, which is how Poll finds the transfer
    // again.
    running_.emplace(e, std::move(t));
}

void CurlHttpClient::Poll() {
    std::vector<std::pair<HttpAnswer, HttpResponse>> done;
    for (auto& t : refused_) {
        HttpResponse r;
        r.error = t->refusal;
        done.emplace_back(std::move(t->answer), std::move(r));
    }
    refused_.clear();

    auto* multi = static_cast<CURLM*>(multi_);
    if (multi != nullptr && !running_.empty()) {
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Both values are copied out now, as `msg` is no longer valid once the handle is
            // removed.
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = running_.find(easy);
            if (it == running_.end()) continue;
            // Taken over before the erase, so the handle and error text live until the end of this
            // turn; the calls below still use them.
            std::unique_ptr<Transfer> t = std::move(it->second);
            running_.erase(it);
            curl_multi_remove_handle(multi, easy);

            HttpResponse r;
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            r.status = status;
            if (code == CURLE_OK) {
                r.body = std::move(t->responseBody);
                // Redirects are not followed, so a 302 ends here as not ok, with its body still
                // handed over.
                r.ok = status >= 200 && status < 300;
                if (!r.ok) r.error = "the server answered " + std::to_string(status);
            } else {
                r.error = Describe(*t, code);
            }
            done.emplace_back(std::move(t->answer), std::move(r));
        }
    }
    // Callbacks last: one may send the next request.
    for (auto& [answer, response] : done) {
        if (answer) answer(response);
    }
}

}  // namespace qb
