// crypto.h in the game binary: OpenSSL is loaded with the crypto module at
// the first signature or device key.

#include <string.h>

#include "engine/crypto.h"
#include "engine/module_entries.h"
#include "engine/module_loader.h"

namespace qb::crypto {

namespace {
const CryptoModule* Module(std::string& why) { return LoadModule<CryptoModule>(CRYPTO_MODULE, CRYPTO_ENTRY, why); }
}  // namespace

std::string Hmac(Digest digest, std::string_view key, std::string_view data, std::string& why) {
    const CryptoModule* module = Module(why);
    return module != nullptr ? module->hmac(digest, key, data, why) : std::string();
}

std::string RandomBytes(size_t count, std::string& why) {
    const CryptoModule* module = Module(why);
    return module != nullptr ? module->randomBytes(count, why) : std::string();
}

void Cleanse(void* bytes, size_t count) { explicit_bzero(bytes, count); }

}  // namespace qb::crypto
