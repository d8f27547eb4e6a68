// Writes a few well-formed packages as seeds for the package fuzzer: make_fuzz_seeds DIR.
// Each seed starts with the fuzzer's mode byte (1: fill in the checksums).
#include <string>

#include "package_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    using kvtest::Bytes;
    auto seed = [&](const std::string& name, Bytes package, std::uint8_t mode) {
        package.insert(package.begin(), mode);
        return kvtest::WriteBytes(dir + "/" + name, package);
    };
    const Bytes small(40, 0x5A);
    bool ok = seed("empty", kvtest::PackageWriter().Build(), 1);
    ok = seed("plain", kvtest::PackageWriter().Add("ABCD1234.5.12.vic", small).Add("x", Bytes(3, 1)).Build(), 1) && ok;
    ok = seed("composite", kvtest::PackageWriter()
                               .Add("body", small)
                               .AddComposite("c1", Bytes(16, 7), "body")
                               .AddComposite("c2", Bytes(8, 9), "c1", 2000)
                               .AddComposite("c3", {}, "missing", 600)
                               .SecondTableCount(1)
                               .Build(), 1) && ok;
    ok = seed("encrypted", kvtest::PackageWriter().Add("f.vic", small).Build(), 3) && ok;
    return ok ? 0 : 1;
}
