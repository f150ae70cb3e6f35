#pragma once

// The operations of crypto.h through OpenSSL's libcrypto.

#include <string>
#include <string_view>

#include "engine/crypto.h"

namespace qb::crypto {

std::string OpenSslHmac(Digest digest, std::string_view key, std::string_view data, std::string& why);
std::string OpenSslRandomBytes(size_t count, std::string& why);

}  // namespace qb::crypto
