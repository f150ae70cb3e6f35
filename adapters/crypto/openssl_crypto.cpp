/*
 * Computes HMACs and draws random bytes through libcrypto, returning raw binary in a std::string.
 * The two functions keep no state; on failure they return an empty string and put the reason in
 * `why`, which stays untouched on success.
 */
#include "adapters/crypto/openssl_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace qb::crypto {

std::string OpenSslHmac(Digest digest, std::string_view key, std::string_view data, std::string& why) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // HMAC() takes no null pointer, even for an empty key or message.
    static const unsigned char EMPTY = 0;
    const unsigned char* keyBytes = key.empty() ? &EMPTY : reinterpret_cast<const unsigned char*>(key.data());
    const unsigned char* dataBytes = data.empty() ? &EMPTY : reinterpret_cast<const unsigned char*>(data.data());
    // Whatever is not Sha1 gets SHA-256, so a further Digest value needs its own case here.
    const EVP_MD* md = digest == Digest::Sha1 ? EVP_sha1() : EVP_sha256();
    if (HMAC(md, keyBytes, static_cast<int>(key.size()), dataBytes, data.size(), out, &length) == nullptr) {
        why = "OpenSSL could not compute the HMAC";
        return {};
    }
    // The bytes may include zeros, so the length is passed along: 20 for SHA-1, 32 for SHA-256.
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string OpenSslRandomBytes(size_t count, std::string& why) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        why = "no random source";
        return {};
    }
    return bytes;
}

}  // namespace qb::crypto
