#include "package.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checksum.h"
#include "errortable.h"
#include "fileutil.h"
#include "kv_common.h"

static_assert(std::endian::native == std::endian::little, "package numbers are read in host order");

namespace {

constexpr const char* kMsgNullPath =
    "KV_PackageManager:: %d :: ERROR: Can not initialize the class, invalid package name supplied.";
constexpr const char* kMsgUnreadable =
    "KV_PackageManager:: %d :: ERROR: Can not initialize the class, invalid package name: '%s' supplied.";
constexpr const char* kMsgCorrupted =
    "KV_PackageManager:: %d :: ERROR: The package '%s' appears to be corrupted. The package manager can not "
    "proceed with this package.";
constexpr const char* kMsgOtherVersion =
    "KV_PackageManager:: %d :: ERROR: The package appears to have been created with a different version of the "
    "PackageManager. The package manager can not proceed with this package.";
constexpr const char* kMsgNullName = "GetFileData:: %d :: ERROR: Can not find file, invalid name supplied.";

[[noreturn]] void ThrowCorrupted(const char* path) { KV_Throw(kMsgCorrupted, 153, path); }

void PrintCrcLine(const char* label, std::uint32_t value) {
    std::printf("%s: %10d,(%08X) \n", label, static_cast<int>(value), value);
}

// Reads the first two numbers of a "%d.%d..." version text. False when they are not there.
bool ReadMajorMinor(const char* text, long* major, long* minor) {
    const char* p = text;
    long values[2];
    for (int i = 0; i < 2; ++i) {
        if (i > 0) {
            if (*p != '.') return false;
            ++p;
        }
        errno = 0;
        char* end = nullptr;
        values[i] = std::strtol(p, &end, 10);
        if (end == p || errno != 0 || values[i] < INT_MIN || values[i] > INT_MAX) return false;
        p = end;
    }
    *major = values[0];
    *minor = values[1];
    return true;
}

bool VersionMatches(const char* packageVersion) {
    long readerMajor = 0, readerMinor = 0, major = 0, minor = 0;
    return ReadMajorMinor(KV_PACKAGE_READER_VERSION, &readerMajor, &readerMinor) &&
           ReadMajorMinor(packageVersion, &major, &minor) && major == readerMajor && minor == readerMinor;
}

// A name field of an entry, which need not hold its terminator.
std::string_view FieldText(const char* field, std::size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// Whether [offset, offset + size) lies inside [0, limit).
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

// Writes the file's bytes as text to the debug log, up to the first zero byte.
void LogFileData(const std::uint8_t* bytes, std::uint32_t length) {
    const char* text = bytes != nullptr ? reinterpret_cast<const char*>(bytes) : "";
    const std::size_t limit = bytes != nullptr ? length : 0;
    const int shown = static_cast<int>(std::min<std::size_t>(strnlen(text, limit), INT_MAX));
    WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Data : \n%.*s\n", shown, text);
}

}  // namespace

KV_Internal_PackageManager::KV_Internal_PackageManager() {
    std::memset(PackagePath, 0, sizeof PackagePath);
    std::memset(&Header, 0, sizeof Header);
}

KV_Internal_PackageManager::~KV_Internal_PackageManager() = default;

void KV_Internal_PackageManager::ReleaseTables() {
    FileTable.reset();
    SecondTable.reset();
    DataArea.reset();
    usable_ = false;
    entryCount_ = 0;
    dataSize_ = 0;
    dataStart_ = 0;
    Header.FileTableSize = 0;
    Header.SecondTableSize = 0;
    Header.DataSize = 0;
}

std::uint32_t KV_Internal_PackageManager::OpenExisting(const char* path) {
    // Every open starts from an empty object: nothing of an earlier package stays usable.
    ReleaseTables();
    std::memset(PackagePath, 0, sizeof PackagePath);
    std::memset(&Header, 0, sizeof Header);

    if (path == nullptr) KV_Throw(kMsgNullPath, 110);
    // A path that does not fit the path field is refused rather than cut.
    const std::size_t pathLength = std::strlen(path);
    if (pathLength >= sizeof PackagePath) ThrowCorrupted(path);
    std::memcpy(PackagePath, path, pathLength + 1);

    std::uint8_t* raw = nullptr;
    std::uint32_t length = 0;
    ReadFileWithRetry(path, &raw, &length);
    std::unique_ptr<std::uint8_t[]> file(raw);
    if (length == 0) KV_Throw(kMsgUnreadable, 123, path);

    // The package's own name says whether it is encrypted; a folder named so says nothing.
    const char* fileName = FileNameInPath(path);
    const bool encrypted = std::strstr(fileName, ".DFP") != nullptr || std::strstr(fileName, ".dfp") != nullptr;
    if (encrypted && !DecryptPackageBuffer(file.get(), length)) ThrowCorrupted(path);

    // A file shorter than the header leaves the rest of the header zero.
    std::memcpy(&Header, file.get(), std::min<std::uint32_t>(length, KV_PACKAGE_HEADER_SIZE));
    if (length < 8) ThrowCorrupted(path);

    const std::uint32_t overallCrc = KV_CalculateChecksum(file.get() + 8, length - 8);
    const std::uint32_t headerCrc =
        KV_CalculateChecksum(reinterpret_cast<const std::uint8_t*>(&Header) + 4, KV_PACKAGE_HEADER_SIZE - 4);

    if (KV_DebugFlags & KV_DEBUG_PACKAGE) {
        std::printf("\n");
        KV_PrintTildes(69);
        std::printf("KV_Internal_PackageManager::OpenExisting: \n");
        KV_PrintTildes(42);
        PrintCrcLine("                     HeaderCRC32", headerCrc);
        PrintCrcLine("     _Package.Header.HeaderCRC32", Header.HeaderCRC32);
        KV_PrintTildes(42);
        PrintCrcLine("                    OverallCRC32", overallCrc);
        PrintCrcLine("    _Package.Header.OverallCRC32", Header.OverallCRC32);
        KV_PrintTildes(69);
    }
    if (headerCrc != Header.HeaderCRC32 || overallCrc != Header.OverallCRC32) ThrowCorrupted(path);

    // The tables and the data area must lie inside the file.
    const std::uint64_t fileTableSize = std::uint64_t{Header.FileCount} * KV_PACKAGE_FILE_ENTRY_SIZE;
    const std::uint64_t secondTableSize = std::uint64_t{Header.SecondTableCount} * KV_PACKAGE_SECOND_ENTRY_SIZE;
    if (!Inside(Header.FileTableOffset, fileTableSize, length) ||
        !Inside(Header.SecondTableOffset, secondTableSize, length) || Header.DataOffset > Header.DataEnd ||
        Header.DataEnd > length) {
        ThrowCorrupted(path);
    }
    const std::uint32_t dataSize = Header.DataEnd - Header.DataOffset;

    auto copyOut = [&](std::uint32_t offset, std::uint64_t size) {
        std::unique_ptr<std::uint8_t[]> block;
        if (size > 0) {
            block.reset(new std::uint8_t[size]);
            std::memcpy(block.get(), file.get() + offset, size);
        }
        return block;
    };
    FileTable = copyOut(Header.FileTableOffset, fileTableSize);
    SecondTable = copyOut(Header.SecondTableOffset, secondTableSize);
    // The data area, usually most of the file, stays where it is: the file buffer becomes its
    // block, so no second copy of the package is made.
    dataStart_ = 0;
    if (dataSize > 0) {
        DataArea = std::move(file);
        dataStart_ = Header.DataOffset;
    }
    entryCount_ = Header.FileCount;
    dataSize_ = dataSize;
    Header.FileTableSize = static_cast<std::uint32_t>(fileTableSize);
    Header.SecondTableSize = static_cast<std::uint32_t>(secondTableSize);
    Header.DataSize = dataSize;
    file.reset();

    char version[sizeof Header.Version + 1] = {};
    std::memcpy(version, Header.Version, sizeof Header.Version);
    if (!VersionMatches(version)) {
        // A package of another version keeps its tables, and lookups search them, as long as
        // its entries can be read safely.
        usable_ = EntriesAreSound();
        KV_Throw(kMsgOtherVersion, 189);
    }

    if (!EntriesAreSound()) {
        ReleaseTables();
        ThrowCorrupted(path);
    }
    usable_ = true;
    return 0;
}

const std::uint8_t* KV_Internal_PackageManager::DataBytes() const { return DataArea.get() + dataStart_; }

KV_PackageFileEntry KV_Internal_PackageManager::EntryAt(std::uint32_t index) const {
    KV_PackageFileEntry entry;
    std::memcpy(&entry, FileTable.get() + std::size_t{index} * KV_PACKAGE_FILE_ENTRY_SIZE, sizeof entry);
    return entry;
}

bool KV_Internal_PackageManager::PlainBytesInside(const KV_PackageFileEntry& entry) const {
    return Inside(entry.Offset, entry.Size, dataSize_) && (entry.Size == 0 || DataArea);
}

// Only tables that the last open loaded and found sound are searched.
bool KV_Internal_PackageManager::FindEntry(const char* name, std::uint32_t* index) const {
    if (!usable_ || !FileTable) return false;
    const std::string_view wanted(name);
    for (std::uint32_t i = 0; i < entryCount_; ++i) {
        const char* field =
            reinterpret_cast<const char*>(FileTable.get()) + std::size_t{i} * KV_PACKAGE_FILE_ENTRY_SIZE +
            offsetof(KV_PackageFileEntry, Name);
        if (FieldText(field, sizeof KV_PackageFileEntry::Name) == wanted) {
            *index = i;
            return true;
        }
    }
    return false;
}

// Every plain entry must lie inside the data area; every composite entry must be large
// enough for its head and its linked file's result, and a chain of links may hold at most
// KV_PACKAGE_MAX_LINK_DEPTH composite files (which also rules out cycles).
bool KV_Internal_PackageManager::EntriesAreSound() const {
    const std::uint32_t count = FileTable ? entryCount_ : 0;
    std::unordered_map<std::string_view, std::uint32_t> firstByName;
    firstByName.reserve(count);
    const char* table = reinterpret_cast<const char*>(FileTable.get());
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* field = table + std::size_t{i} * KV_PACKAGE_FILE_ENTRY_SIZE + offsetof(KV_PackageFileEntry, Name);
        firstByName.emplace(FieldText(field, sizeof KV_PackageFileEntry::Name), i);
    }

    // Result size and number of composite levels of each entry, worked out once; a size of -1
    // marks an entry that breaks a rule.
    struct Result {
        std::int64_t size = -2;  // not worked out yet
        int levels = 0;
    };
    std::vector<Result> known(count);
    auto resultOf = [&](auto&& self, std::uint32_t index, int depth) -> Result {
        if (known[index].size != -2) return known[index];
        const KV_PackageFileEntry entry = EntryAt(index);
        Result result{-1, 0};
        if (entry.Kind != KV_PACKAGE_KIND_COMPOSITE) {
            if (PlainBytesInside(entry)) result = Result{entry.Size, 0};
        } else if (depth < KV_PACKAGE_MAX_LINK_DEPTH) {
            Result linked{0, 0};
            const auto found = firstByName.find(FieldText(entry.LinkName, sizeof entry.LinkName));
            if (found != firstByName.end()) linked = self(self, found->second, depth + 1);
            if (linked.size >= 0 && linked.levels < KV_PACKAGE_MAX_LINK_DEPTH &&
                std::int64_t{entry.Size} >= KV_PACKAGE_COMPOSITE_HEAD_SIZE + linked.size) {
                result = Result{entry.Size, linked.levels + 1};
            }
        }
        known[index] = result;
        return result;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        if (resultOf(resultOf, i, 0).size < 0) return false;
    }
    return true;
}

std::uint32_t KV_Internal_PackageManager::GetFileEntryByName(const char* name, std::uint8_t** data,
                                                             std::uint32_t* length) {
    *data = nullptr;
    *length = 0;
    if (name == nullptr) KV_Throw(kMsgNullName, 236);
    const bool log = (KV_DebugFlags & KV_DEBUG_PACKAGE) != 0;
    if (log) WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Looking for: %s\n", name);

    std::uint32_t index = 0;
    if (!FindEntry(name, &index)) return KV_PACKAGE_FILE_NOT_FOUND_ERROR;
    const KV_PackageFileEntry entry = EntryAt(index);
    // The open checked every entry; the checks below are kept so that no lookup can leave its
    // blocks, whatever the object holds.
    if (entry.Kind != KV_PACKAGE_KIND_COMPOSITE) {
        if (!PlainBytesInside(entry)) return KV_PACKAGE_INVALID_ERROR;
        std::uint8_t* block = new (std::nothrow) std::uint8_t[std::max<std::uint32_t>(entry.Size, 1)];
        if (block == nullptr) return KV_PACKAGE_LOW_MEMORY_ERROR;
        if (entry.Size > 0) std::memcpy(block, DataBytes() + entry.Offset, entry.Size);
        if (log) {
            WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Found, Data Length: %d\n",
                          static_cast<int>(entry.Size));
            LogFileData(block, entry.Size);
        }
        *data = block;
        *length = entry.Size;
        return 0;
    }

    // A composite file is its 512-byte head followed by the result of its linked file, zeros
    // up to its size; the linked file may be composite in turn. Its block comes first, before
    // any link is looked up. A result larger than any drive can take is not allocated at all:
    // it is refused as a block that cannot be had.
    if (entry.Size < KV_PACKAGE_COMPOSITE_HEAD_SIZE) return KV_PACKAGE_INVALID_ERROR;
    if (entry.Size > KV_PACKAGE_MAX_COMPOSITE_SIZE) return KV_PACKAGE_LOW_MEMORY_ERROR;
    // The whole chain is laid out in this one block: each level's head right after the one
    // above, the plain file's bytes after the last head.
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[entry.Size]());
    if (!block) return KV_PACKAGE_LOW_MEMORY_ERROR;

    // Then follow the links: the composite levels, and the plain file at the end of the chain
    // (none when a link names no file). Each level's result must fit the room its parent
    // leaves after its head.
    std::vector<std::uint32_t> levels{index};
    bool hasLeaf = false;
    KV_PackageFileEntry leaf{};
    std::uint32_t room = entry.Size - KV_PACKAGE_COMPOSITE_HEAD_SIZE;
    for (;;) {
        const KV_PackageFileEntry current = EntryAt(levels.back());
        char linkName[sizeof current.LinkName + 1] = {};
        std::memcpy(linkName, current.LinkName, sizeof current.LinkName);
        if (log) WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Looking for: %s\n", linkName);
        std::uint32_t next = 0;
        if (!FindEntry(linkName, &next)) break;
        const KV_PackageFileEntry linked = EntryAt(next);
        if (linked.Size > room) return KV_PACKAGE_INVALID_ERROR;
        if (linked.Kind == KV_PACKAGE_KIND_COMPOSITE) {
            if (levels.size() >= static_cast<std::size_t>(KV_PACKAGE_MAX_LINK_DEPTH) ||
                linked.Size < KV_PACKAGE_COMPOSITE_HEAD_SIZE) {
                return KV_PACKAGE_INVALID_ERROR;
            }
            levels.push_back(next);
            room = linked.Size - KV_PACKAGE_COMPOSITE_HEAD_SIZE;
            continue;
        }
        if (!PlainBytesInside(linked)) return KV_PACKAGE_INVALID_ERROR;
        hasLeaf = true;
        leaf = linked;
        break;
    }

    for (std::size_t k = 0; k < levels.size(); ++k) {
        std::memcpy(block.get() + k * KV_PACKAGE_COMPOSITE_HEAD_SIZE, EntryAt(levels[k]).Head,
                    KV_PACKAGE_COMPOSITE_HEAD_SIZE);
    }
    const std::size_t leafAt = levels.size() * KV_PACKAGE_COMPOSITE_HEAD_SIZE;
    if (hasLeaf && leaf.Size > 0) std::memcpy(block.get() + leafAt, DataBytes() + leaf.Offset, leaf.Size);

    if (log) {
        // Innermost first, as each level's lookup finishes.
        if (hasLeaf) {
            WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Found, Data Length: %d\n",
                          static_cast<int>(leaf.Size));
            LogFileData(block.get() + leafAt, leaf.Size);
        }
        for (std::size_t k = levels.size(); k-- > 0;) {
            WriteDebugLog(0, "KV_Internal_PackageManager::GetFileEntryByName: Found Head, Data Length: %d\n",
                          static_cast<int>(EntryAt(levels[k]).Size));
            const std::uint32_t linkedSize = k + 1 < levels.size() ? EntryAt(levels[k + 1]).Size
                                             : hasLeaf            ? leaf.Size
                                                                  : 0;
            LogFileData(linkedSize > 0 ? block.get() + (k + 1) * KV_PACKAGE_COMPOSITE_HEAD_SIZE : nullptr,
                        linkedSize);
        }
    }
    *data = block.release();
    *length = entry.Size;
    return 0;
}
