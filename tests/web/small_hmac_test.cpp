// The browser build's HMACs against OpenSSL's, and the RFC test vectors.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/crypto.h"
#include "adapters/web/small_hmac.h"

namespace qb::test {
namespace {

// The digests arrive as raw bytes in a string. Reading them as unsigned char matters: where char
// is signed, a byte such as EF would be negative and its shifted value would index before the
// table. EF gives 14 and 15, "ef".
std::string Hex(const std::string& bytes) {
    static const char* H = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += H[c >> 4];
        out += H[c & 15];
    }
    return out;
}

TEST(SmallHmac, GivesTheRfcVectors) {
    // RFC 2202 and RFC 4231, test case 2, and a key longer than a block.
    EXPECT_EQ(Hex(web::HmacSha1("Jefe", "what do ya want for nothing?")), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(Hex(web::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key of 80 bytes exceeds the 64-byte block, so HMAC hashes it first and uses the digest as
    // the key.
    EXPECT_EQ(Hex(web::HmacSha1(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(Hex(web::Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(web::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SmallHmac, MatchesOpenSslForEveryLengthAroundTheBlocks) {
    std::mt19937 random(5);
    // A 64-byte key fills the block as it is, 63 is padded with zeros and 65 is hashed first.
    for (size_t keyLength : {0u, 1u, 20u, 63u, 64u, 65u, 200u}) {
        // The padding needs nine bytes, so a remainder of 55 fits the last block and 56 spills
        // into another. Lengths up to 299 cross that edge several times.
        for (size_t length = 0; length < 300; ++length) {
            std::string key(keyLength, '\0'), data(length, '\0');
            // Keeps the low byte of each draw, so zero bytes occur too and the functions must go
            // by the string's length.
            for (char& c : key) c = static_cast<char>(random());
            for (char& c : data) c = static_cast<char>(random());
            std::string why;
            ASSERT_EQ(web::HmacSha1(key, data), crypto::Hmac(crypto::Digest::Sha1, key, data, why))
                << keyLength << " " << length;
            ASSERT_EQ(web::HmacSha256(key, data), crypto::Hmac(crypto::Digest::Sha256, key, data, why))
                << keyLength << " " << length;
        }
    }
}

}  // namespace
}  // namespace qb::test
