/*
 * Builds firmware package images in memory for tests, seals them with two checksums and can
 * encrypt them, plus small helpers for 32-bit fields and for writing a file. PackageWriter
 * collects entries through chained setters, and Build lays out the header, file table, second
 * table and data area, then calls SealPackage. Sealing has to happen on the plain image before
 * EncryptPackage, because the checksums are computed over unencrypted bytes. PutU32 and GetU32 let
 * tests read or corrupt header fields afterwards.
 */
#include "package_writer.h"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "checksum.h"
#include "package.h"
#include "package_key.h"

namespace kvtest {

PackageWriter& PackageWriter::Version(std::string version) {
    version_ = std::move(version);
    return *this;
}

PackageWriter& PackageWriter::Add(std::string name, Bytes bytes) {
    entries_.push_back(Entry{std::move(name), std::move(bytes), false, {}, 0});
    return *this;
}

PackageWriter& PackageWriter::AddComposite(std::string name, Bytes head, std::string link, std::uint32_t size) {
    // A composite's head is copied into a fixed-size Head field of the entry, so a longer head is
    // rejected here instead of overflowing in Build.
    if (head.size() > KV_PACKAGE_COMPOSITE_HEAD_SIZE) throw std::invalid_argument("composite head over 512 bytes");
    entries_.push_back(Entry{std::move(name), std::move(head), true, std::move(link), size});
    return *this;
}

PackageWriter& PackageWriter::SecondTableCount(std::uint32_t count) {
    secondCount_ = count;
    return *this;
}

// Offsets are cumulative: with 2 entries and a second-table count of 3, the second table starts at
// header size + 2 file entries, and the data area starts 3 second entries after that.
Bytes PackageWriter::Build() const {
    const std::size_t fileTableOffset = KV_PACKAGE_HEADER_SIZE;
    const std::size_t secondOffset = fileTableOffset + entries_.size() * KV_PACKAGE_FILE_ENTRY_SIZE;
    const std::size_t dataOffset = secondOffset + std::size_t{secondCount_} * KV_PACKAGE_SECOND_ENTRY_SIZE;
    std::size_t dataSize = 0;
    for (const Entry& e : entries_) {
        // Composite entries keep their head inside the file table, so only plain files take space
        // in the data area.
        if (!e.composite) dataSize += e.bytes.size();
    }

    Bytes out(dataOffset + dataSize, 0);
    KV_PackageHeader header{};
    // strncpy leaves the last byte of the zeroed header untouched, so a version that is too long
    // is cut off and still ends in a zero.
    std::strncpy(header.Version, version_.c_str(), sizeof header.Version - 1);
    header.DataEnd = static_cast<std::uint32_t>(dataOffset + dataSize);
    header.FileTableOffset = static_cast<std::uint32_t>(fileTableOffset);
    header.FileCount = static_cast<std::uint32_t>(entries_.size());
    header.FileTableSize = header.FileCount * KV_PACKAGE_FILE_ENTRY_SIZE;
    header.SecondTableOffset = static_cast<std::uint32_t>(secondOffset);
    header.SecondTableCount = secondCount_;
    header.SecondTableSize = secondCount_ * KV_PACKAGE_SECOND_ENTRY_SIZE;
    header.DataOffset = static_cast<std::uint32_t>(dataOffset);
    header.DataSize = static_cast<std::uint32_t>(dataSize);
    std::memcpy(out.data(), &header, sizeof header);

    // The second table gets a byte pattern that depends on position, for example offset 0x10 holds
    // 0xA5 ^ 0x10 = 0xB5.
    for (std::size_t i = secondOffset; i < dataOffset; ++i) out[i] = static_cast<std::uint8_t>(0xA5 ^ i);

    std::size_t dataPos = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        KV_PackageFileEntry entry{};
        std::strncpy(entry.Name, e.name.c_str(), sizeof entry.Name - 1);
        if (e.composite) {
            entry.Kind = KV_PACKAGE_KIND_COMPOSITE;
            std::copy(e.bytes.begin(), e.bytes.end(), entry.Head);
            std::strncpy(entry.LinkName, e.link.c_str(), sizeof entry.LinkName - 1);
            std::uint32_t size = e.size;
            // A size of 0 means "derive it": 512 plus the length of the first plain entry with the
            // linked name, for example 512 + 300 = 812, or just 512 if no plain entry matches.
            if (size == 0) {
                size = KV_PACKAGE_COMPOSITE_HEAD_SIZE;
                for (const Entry& other : entries_) {
                    if (!other.composite && other.name == e.link) {
                        size += static_cast<std::uint32_t>(other.bytes.size());
                        break;
                    }
                }
            }
            entry.Size = size;
        } else {
            entry.Kind = 0;
            // Offsets are relative to the start of the data area, not to the start of the package.
            entry.Offset = static_cast<std::uint32_t>(dataPos);
            entry.Size = static_cast<std::uint32_t>(e.bytes.size());
            std::copy(e.bytes.begin(), e.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(dataOffset + dataPos));
            dataPos += e.bytes.size();
        }
        std::memcpy(out.data() + fileTableOffset + i * KV_PACKAGE_FILE_ENTRY_SIZE, &entry, sizeof entry);
    }
    SealPackage(out);
    return out;
}

void SealPackage(Bytes& package) {
    if (package.size() < 8) return;
    // The overall checksum covers everything after the first 8 bytes and is written at offset 4.
    // That offset is inside the header range checksummed next, so the two steps must stay in this
    // order.
    PutU32(package, 4, KV_CalculateChecksum(package.data() + 8, static_cast<std::uint32_t>(package.size() - 8)));
    Bytes header(KV_PACKAGE_HEADER_SIZE, 0);
    // Copying into a zero-filled buffer means a package shorter than the header is checksummed as
    // if padded with zeros.
    std::copy_n(package.begin(), std::min<std::size_t>(package.size(), header.size()), header.begin());
    PutU32(package, 0, KV_CalculateChecksum(header.data() + 4, KV_PACKAGE_HEADER_SIZE - 4));
}

void EncryptPackage(Bytes& package) { EncryptPackage(package, PackageKey, PackageIV); }

#ifdef _WIN32
void EncryptPackage(Bytes& package, const std::uint8_t key[16], const std::uint8_t iv[16]) {
    // Only whole blocks are encrypted, for example 1000 bytes gives 992, and the last 8 bytes stay
    // plain.
    const ULONG whole = static_cast<ULONG>(package.size() - package.size() % 16);
    if (whole == 0) return;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE keyHandle = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0)) &&
              BCRYPT_SUCCESS(BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                                               reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                                               sizeof(BCRYPT_CHAIN_MODE_CBC), 0)) &&
              BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(algorithm, &keyHandle, nullptr, 0, const_cast<PUCHAR>(key),
                                                        16, 0));
    if (ok) {
        UCHAR chaining[16];
        // BCryptEncrypt updates the IV buffer it is given, so a local copy keeps the caller's iv
        // unchanged.
        std::memcpy(chaining, iv, sizeof chaining);
        const Bytes plain(package.begin(), package.begin() + whole);
        ULONG written = 0;
        ok = BCRYPT_SUCCESS(BCryptEncrypt(keyHandle, const_cast<PUCHAR>(plain.data()), whole, nullptr, chaining,
                                          sizeof chaining, package.data(), whole, &written, 0)) &&
             written == whole;
    }
    // Handles are released on both the success and failure paths before the exception is thrown.
    if (keyHandle != nullptr) BCryptDestroyKey(keyHandle);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) throw std::runtime_error("AES-128-CBC encryption failed");
}
#else
void EncryptPackage(Bytes& package, const std::uint8_t key[16], const std::uint8_t iv[16]) {
    const int whole = static_cast<int>(package.size() - package.size() % 16);
    if (whole == 0) return;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int written = 0;
    // Padding is turned off so that the output is exactly `whole` bytes and no extra block is
    // produced.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), package.data(), &written, package.data(), whole) != 1 || written != whole) {
        throw std::runtime_error("AES-128-CBC encryption failed");
    }
}
#endif

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    // The value is stored little-endian, and at() throws std::out_of_range when any of the four
    // bytes falls outside the buffer.
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes.at(offset + i)} << (8 * i);
    return value;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty buffer writes nothing, and the fclose result is checked too, so a failed flush
    // still returns false.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace kvtest
