// crypto.h in the browser: the HMACs in plain C++ (small_hmac.h) and random
// bytes from the browser's cryptographic source (getentropy is
// crypto.getRandomValues under emscripten).

#include <unistd.h>

#include <cstring>

#include "engine/crypto.h"
#include "adapters/web/small_hmac.h"

namespace qb::crypto {

std::string Hmac(Digest digest, std::string_view key, std::string_view data, std::string& why) {
    why.clear();
    return digest == Digest::Sha1 ? web::HmacSha1(key, data) : web::HmacSha256(key, data);
}

std::string RandomBytes(size_t count, std::string& why) {
    std::string out(count, '\0');
    size_t done = 0;
    while (done < count) {
        size_t n = std::min<size_t>(256, count - done);  // getentropy's limit per call
        if (getentropy(out.data() + done, n) != 0) {
            why = "the browser has no cryptographic random source";
            Cleanse(out);
            return {};
        }
        done += n;
    }
    why.clear();
    return out;
}

void Cleanse(void* bytes, size_t count) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) p[i] = 0;
}

}  // namespace qb::crypto
