// CRC-32 of package bytes and the decryption of encrypted packages.
#pragma once

#include <cstdint>

// Standard CRC-32 (the zlib convention) of `length` bytes; 0 for an empty buffer.
std::uint32_t KV_CalculateChecksum(const std::uint8_t* buffer, std::uint32_t length);

// Decrypts a package buffer in place with AES-128-CBC under the build's package key and IV:
// every whole 16-byte block from offset 0; a trailing partial block is left as it is, and
// nothing is padded or removed. Returns false when the cipher could not be run.
bool DecryptPackageBuffer(std::uint8_t* buffer, std::uint32_t length);

// The same with a given key and initialisation vector.
bool DecryptPackageBufferWithKey(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t* buffer,
                                 std::uint32_t length);
