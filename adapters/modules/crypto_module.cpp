// quobbel-crypto.so: OpenSSL's libcrypto, loaded at the first signature or
// device key.

#include "adapters/crypto/openssl_crypto.h"
#include "engine/module_entries.h"

QUOBBEL_MODULE_VERSION;

extern "C" __attribute__((visibility("default"))) const qb::CryptoModule* quobbel_crypto_module() {
    static const qb::CryptoModule table{.hmac = &qb::crypto::OpenSslHmac, .randomBytes = &qb::crypto::OpenSslRandomBytes};
    return &table;
}
