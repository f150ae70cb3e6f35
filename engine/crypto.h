#pragma once

// The two cryptographic operations the game needs: an HMAC (the leaderboard's
// signature, the device identifier) and random bytes (the device key). The
// game binary reaches OpenSSL through the crypto module, loaded at the first
// use, so runs that sign nothing never load libcrypto; the tests and the
// leaderboard service link OpenSSL directly (adapters/crypto/openssl_crypto.h).
// Declared here, below every layer that signs; implemented in adapters/crypto.

#include <cstddef>
#include <string>
#include <string_view>

namespace qb::crypto {

enum class Digest { Sha1, Sha256 };

// The HMAC of `data` under `key`, as raw bytes; empty, with `why`, when it
// cannot be made.
std::string Hmac(Digest digest, std::string_view key, std::string_view data, std::string& why);

// `count` bytes from the system's cryptographic random source; empty, with
// `why`, when there is none.
std::string RandomBytes(size_t count, std::string& why);

// Overwrites a secret in memory; not optimised away.
void Cleanse(void* bytes, size_t count);
inline void Cleanse(std::string& secret) { Cleanse(secret.data(), secret.size()); }

}  // namespace qb::crypto
