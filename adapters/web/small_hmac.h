#pragma once

// HMAC-SHA1 and HMAC-SHA256 in plain C++, for the browser build, where
// OpenSSL is not at hand. The native build keeps OpenSSL; tests hold the
// two to the same bytes.

#include <string>
#include <string_view>

namespace qb::web {

std::string Sha1(std::string_view data);    // 20 raw bytes
std::string Sha256(std::string_view data);  // 32 raw bytes
std::string HmacSha1(std::string_view key, std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);

}  // namespace qb::web
