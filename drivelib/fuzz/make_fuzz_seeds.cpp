// Writes a few well-formed packages as seeds for the package fuzzer: make_fuzz_seeds DIR.
// Each seed starts with the fuzzer's mode byte (see package_fuzzer.cpp).
#include <string>

#include "package.h"
#include "package_writer.h"

// Writes seed files into the folder given as the only argument. Returns 2 for a wrong argument
// count, 1 if any write failed, and otherwise 0.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    using kvtest::Bytes;
    // Puts the mode byte in front of the package bytes and writes the file as DIR/name.
    auto seed = [&](const std::string& name, Bytes package, std::uint8_t mode) {
        package.insert(package.begin(), mode);
        return kvtest::WriteBytes(dir + "/" + name, package);
    };
    const Bytes small(40, 0x5A);
    // The call comes before "&& ok", so every later seed is still written after an earlier write
    // has failed.
    bool ok = seed("empty", kvtest::PackageWriter().Build(), 1);
    ok = seed("plain", kvtest::PackageWriter().Add("ABCD1234.5.12.vic", small).Add("x", Bytes(3, 1)).Build(), 1) && ok;
    // c3 links to a name that no entry carries, and its content is empty.
    ok = seed("composite", kvtest::PackageWriter()
                               .Add("body", small)
                               .AddComposite("c1", Bytes(16, 7), "body")
                               .AddComposite("c2", Bytes(8, 9), "c1", 2000)
                               .AddComposite("c3", {}, "missing", 600)
                               .SecondTableCount(1)
                               .Build(), 1) && ok;
    ok = seed("encrypted", kvtest::PackageWriter().Add("f.vic", small).Build(), 3) && ok;
    ok = seed("encrypted-lower-case", kvtest::PackageWriter().Add("f.vic", small).Build(), 7) && ok;
    // Both composite sizes are above KV_PACKAGE_MAX_COMPOSITE_SIZE: the first is the largest
    // 32-bit value and the second is one above the limit.
    ok = seed("oversized", kvtest::PackageWriter()
                               .Add("body", small)
                               .AddComposite("big", {}, "body", 0xFFFFFFFFu)
                               .AddComposite("one-over", {}, "body", KV_PACKAGE_MAX_COMPOSITE_SIZE + 1)
                               .Build(), 1) && ok;
    // Link chains around the deepest one allowed: one short of it, it, and one beyond.
    for (int levels : {KV_PACKAGE_MAX_LINK_DEPTH - 1, KV_PACKAGE_MAX_LINK_DEPTH, KV_PACKAGE_MAX_LINK_DEPTH + 1}) {
        kvtest::PackageWriter chain;
        chain.Add("leaf", small);
        // Entry ci links to c(i-1), and c1 links to leaf, so the chain is "levels" links deep. Its
        // declared size is 512·i + 40: 552 for c1 and 1064 for c2.
        for (int i = 1; i <= levels; ++i) {
            chain.AddComposite("c" + std::to_string(i), Bytes(4, static_cast<std::uint8_t>(i)),
                               i == 1 ? "leaf" : "c" + std::to_string(i - 1),
                               512u * static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(small.size()));
        }
        ok = seed("chain" + std::to_string(levels), chain.Build(), 1) && ok;
    }
    return ok ? 0 : 1;
}
