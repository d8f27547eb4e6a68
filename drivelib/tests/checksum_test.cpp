/*
 * Checks the package checksum and decryption routines: a CRC over a byte span, in-place AES-CBC
 * decryption with an explicit key and IV against known vectors, the handling of a length that is
 * not a multiple of 16, and a round trip through the test package encryptor and the built-in-key
 * decryptor. A local helper turns the hex strings of each case into byte vectors before any
 * routine sees them.
 */
#include "checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits at a time, and the loop needs i + 1 inside the string, so an odd trailing
// digit is dropped: "abc" gives the single byte 0xAB.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TEST(Checksum, Crc32) {
    const char* digits = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine ASCII digits.
    EXPECT_EQ(KV_CalculateChecksum(reinterpret_cast<const std::uint8_t*>(digits), 9), 0xCBF43926u);
    // A zero length gives 0 whatever the pointer, null included, because the all-ones start value
    // inverted at the end is zero.
    EXPECT_EQ(KV_CalculateChecksum(reinterpret_cast<const std::uint8_t*>(digits), 0), 0u);
    EXPECT_EQ(KV_CalculateChecksum(nullptr, 0), 0u);
    // Nothing carries over between calls.
    EXPECT_EQ(KV_CalculateChecksum(reinterpret_cast<const std::uint8_t*>(digits), 9), 0xCBF43926u);
}

// One decryption vector; every field but name is a hex string, and name only labels failures.
struct CipherCase {
    const char* name;
    const char* key;
    const char* iv;
    const char* ciphertext;
    const char* plaintext;
};

TEST(Checksum, DecryptsPublishedVectors) {
    const CipherCase cases[] = {
        // One block of the AES-128 example of the cipher's standard (a zero IV makes CBC one plain block).
        {"aes128 example", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
         "69c4e0d86a7b0430d8cdb78070b4c55a", "00112233445566778899aabbccddeeff"},
        // Four-block CBC example of the block-cipher-modes recommendation.
        {"cbc example", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
         "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"},
    };
    for (const CipherCase& c : cases) {
        const Bytes key = FromHex(c.key), iv = FromHex(c.iv);
        Bytes data = FromHex(c.ciphertext);
        // Decryption overwrites data in place, so the comparison below checks that same buffer.
        ASSERT_TRUE(DecryptPackageBufferWithKey(key.data(), iv.data(), data.data(),
                                                static_cast<std::uint32_t>(data.size())))
            << c.name;
        EXPECT_EQ(data, FromHex(c.plaintext)) << c.name;
    }
}

TEST(Checksum, PartialTrailingBlockStaysAsItIs) {
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c"), iv = FromHex("000102030405060708090a0b0c0d0e0f");
    // For 31, whole is 16, so one block is decrypted and the last 15 bytes must stay as they were;
    // for 0, 1 and 15 no block is whole and nothing may change.
    for (std::size_t length : {0u, 1u, 15u, 31u}) {
        Bytes data = FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
        data.resize(length);
        const Bytes original = data;
        ASSERT_TRUE(DecryptPackageBufferWithKey(key.data(), iv.data(), data.data(),
                                                static_cast<std::uint32_t>(length)));
        const std::size_t whole = length - length % 16;
        EXPECT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(whole), data.end(),
                               original.begin() + static_cast<std::ptrdiff_t>(whole)))
            << length;
        // Only length 31 holds a full block, and it must match the first plaintext block of the
        // four-block vector.
        if (whole == 16) {
            EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), FromHex("6bc1bee22e409f96e93d7e117393172a"));
        }
    }
}

TEST(Checksum, BuildKeyRoundTripsAndCarriesNothingOver) {
    Bytes plain(100);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    Bytes first = plain;
    // Encrypts in place; the inequality only shows that something changed.
    kvtest::EncryptPackage(first);
    EXPECT_NE(first, plain);
    // Two equal ciphertexts decrypted one after the other must give the same plaintext, so no
    // chaining state may survive between calls.
    Bytes second = first;
    ASSERT_TRUE(DecryptPackageBuffer(first.data(), static_cast<std::uint32_t>(first.size())));
    ASSERT_TRUE(DecryptPackageBuffer(second.data(), static_cast<std::uint32_t>(second.size())));
    EXPECT_EQ(first, plain);
    EXPECT_EQ(second, plain);
}

}  // namespace
