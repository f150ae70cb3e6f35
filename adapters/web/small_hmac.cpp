/*
 * Hashes byte strings with SHA-1 and SHA-256 and builds keyed HMACs on top of either. Both digests
 * pad the message, read it as big-endian words, run every 64-byte block through their rounds and
 * carry the state in h from one block to the next. The HMAC entry points share one template that
 * takes the digest as a callable and runs it over an inner and then an outer string. Results are
 * raw bytes, not hex, and no state outlives a call.
 */
#include "adapters/web/small_hmac.h"

#include <cstdint>
#include <cstring>

namespace qb::web {

namespace {

// For both rotations n must stay within 1 to 31, as shifting a 32-bit value by 32 is undefined.
uint32_t RotL(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
uint32_t RotR(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

// Both digests pad alike: 0x80, zeros, then the bit length, big-endian, to a
// whole number of 64-byte blocks.
std::string Padded(std::string_view data) {
    // The total grows by at least 9 bytes. 55 bytes of data fit one block (55 + 1 + 8 = 64), while
    // 56 need a second: 57 after the marker, zeros up to 120, then the length makes 128. Empty
    // data gives one full block.
    std::string m(data);
    // Taken from data, before the marker and zeros lengthen m.
    uint64_t bits = static_cast<uint64_t>(data.size()) * 8u;
    m.push_back(static_cast<char>(0x80));
    while (m.size() % 64 != 56) m.push_back('\0');
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (i * 8)) & 0xFF));
    return m;
}

uint32_t Word(const std::string& m, size_t at) {
    // Plain char may be signed, so a byte such as 0x80 would widen to 0xFFFFFF80 and spill ones
    // over its neighbours without the unsigned char step. The caller keeps at + 3 inside the
    // string.
    return (static_cast<uint32_t>(static_cast<unsigned char>(m[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(m[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(m[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(m[at + 3]));
}

void PutWord(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (i * 8)) & 0xFF));
}

// The result is digest(outer pad + digest(inner pad + data)), where the pads are the 64-byte key
// block XORed with two different constants.
template <class Digest>
std::string Hmac(std::string_view key, std::string_view data, Digest digest) {
    std::string k(key);
    // A key of 65 bytes or more is replaced by its digest (20 or 32 bytes); the resize then fills
    // any shorter key with zeros to exactly one block.
    if (k.size() > 64) k = digest(k);
    k.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (size_t i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    inner.append(data);
    outer += digest(inner);
    std::string mac = digest(outer);
    // The key's copies are secrets too.
    volatile char* wipe[3] = {k.data(), inner.data(), outer.data()};
    // Key-derived bytes fill just the first 64 of inner and outer; the message or the inner digest
    // follows them.
    size_t sizes[3] = {k.size(), 64, 64};
    // Written through volatile pointers, since the compiler could drop plain writes to strings
    // that are about to be destroyed.
    for (int j = 0; j < 3; ++j) {
        for (size_t i = 0; i < sizes[j]; ++i) wipe[j][i] = 0;
    }
    return mac;
}

}  // namespace

std::string Sha1(std::string_view data) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const std::string m = Padded(data);
    uint32_t w[80];
    for (size_t block = 0; block < m.size(); block += 64) {
        for (int i = 0; i < 16; ++i) w[i] = Word(m, block + 4 * static_cast<size_t>(i));
        // Stretches the 16 message words to one per round; each new word needs those 3 to 16
        // places back, so the loop must run upwards.
        for (int i = 16; i < 80; ++i) w[i] = RotL(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            uint32_t t = RotL(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = RotL(b, 30);
            b = a;
            a = t;
        }
        // Added to the state rather than replacing it, so each block depends on those before it.
        // Unsigned overflow wraps modulo 2^32, as the algorithm requires.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string out;
    for (uint32_t v : h) PutWord(out, v);
    return out;
}

std::string Sha256(std::string_view data) {
    static const uint32_t K[64] = {
        0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
        0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
        0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
        0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
        0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
        0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
        0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
        0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u};
    uint32_t h[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                     0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    const std::string m = Padded(data);
    uint32_t w[64];
    for (size_t block = 0; block < m.size(); block += 64) {
        for (int i = 0; i < 16; ++i) w[i] = Word(m, block + 4 * static_cast<size_t>(i));
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = RotR(w[i - 15], 7) ^ RotR(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = RotR(w[i - 2], 17) ^ RotR(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            // These s0 and s1 mix the working state with other rotations than the schedule's pair
            // above.
            uint32_t s1 = RotR(e, 6) ^ RotR(e, 11) ^ RotR(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = hh + s1 + ch + K[i] + w[i];
            uint32_t s0 = RotR(a, 2) ^ RotR(a, 13) ^ RotR(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = s0 + maj;
            hh = g;
            g = f;
            f = e;
            // e takes the old d, so this must come before d is overwritten by c.
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
    }
    std::string out;
    for (uint32_t v : h) PutWord(out, v);
    return out;
}

std::string HmacSha1(std::string_view key, std::string_view data) {
    return Hmac(key, data, [](std::string_view d) { return Sha1(d); });
}

std::string HmacSha256(std::string_view key, std::string_view data) {
    return Hmac(key, data, [](std::string_view d) { return Sha256(d); });
}

}  // namespace qb::web
