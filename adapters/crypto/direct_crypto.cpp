// crypto.h linked straight to OpenSSL: the tests and the leaderboard service.

#include <string.h>

#include "adapters/crypto/openssl_crypto.h"

namespace qb::crypto {

std::string Hmac(Digest digest, std::string_view key, std::string_view data, std::string& why) {
    return OpenSslHmac(digest, key, data, why);
}

std::string RandomBytes(size_t count, std::string& why) { return OpenSslRandomBytes(count, why); }

void Cleanse(void* bytes, size_t count) { explicit_bzero(bytes, count); }

}  // namespace qb::crypto
