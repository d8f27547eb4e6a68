/*
 * Computes CRC-32 checksums and decrypts package buffers in place, both through the platform
 * crypto wrappers; the decrypt without a key argument uses the build's PackageKey and PackageIV.
 */
#include "checksum.h"

#include <cstdio>

#include "kv_common.h"
#include "package_key.h"
#include "platform/crypto.h"

// The debug line shows only the low 32 bits of the buffer address.
std::uint32_t KV_CalculateChecksum(const std::uint8_t* buffer, std::uint32_t length) {
    if (KV_DebugFlags & KV_DEBUG_PACKAGE) {
        const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(buffer));
        std::printf("\n");
        KV_PrintTildes(69);
        std::printf("KV_CalculateChecksum: \n");
        KV_PrintTildes(22);
        std::printf("\t\t\tBufferLength: %10d,(%08X) \n", static_cast<int>(length), length);
        std::printf("\t\t\t      Buffer: %10d,(%08X) \n", static_cast<int>(address), address);
        KV_PrintTildes(69);
    }
    // Empty or null input returns 0 before any CRC is computed; otherwise the CRC starts from seed
    // 0.
    if (length == 0 || buffer == nullptr) return 0;
    return kvcrypto::Crc32(0, buffer, length);
}

bool DecryptPackageBufferWithKey(const std::uint8_t key[16], const std::uint8_t iv[16], std::uint8_t* buffer,
                                 std::uint32_t length) {
    // Example: length 100 decrypts 96 bytes and leaves the last 4 untouched. Lengths under 16
    // decrypt nothing and report success, even for a null buffer.
    const std::uint32_t whole = length - length % 16;  // the partial block at the end stays as it is
    if (whole == 0) return true;
    if (buffer == nullptr) return false;
    return kvcrypto::Aes128CbcDecrypt(key, iv, buffer, whole);
}

bool DecryptPackageBuffer(std::uint8_t* buffer, std::uint32_t length) {
    return DecryptPackageBufferWithKey(PackageKey, PackageIV, buffer, length);
}
