// CRC-32 and AES-128-CBC primitives for the package code. Each build takes them from a
// well-known library: zlib and OpenSSL's libcrypto on Linux (crypto_openssl.cpp), the
// system's own services on Windows (win32/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvcrypto {

// CRC-32 (IEEE 802.3, reflected, the zlib crc32() convention): pass 0 to start, the previous
// result to continue. Crc32(0, "123456789", 9) == 0xCBF43926.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

// Decrypts `length` bytes in place with AES-128 in CBC mode, no padding. `length` must be a
// multiple of 16. Returns false when the cipher could not be run.
bool Aes128CbcDecrypt(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t* data,
                      std::size_t length);

}  // namespace kvcrypto
