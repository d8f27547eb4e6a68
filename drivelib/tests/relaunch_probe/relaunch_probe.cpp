// Started by the relaunch test of tests/win32_test.cpp from a copy in a folder of its own; it
// takes no arguments, as the relaunched program gets none. A start that finds no "first" beside
// itself writes it and starts itself again through RelaunchElevated, the relaunch of the rights
// check, on the Windows backend; it adds that call's result and the last error to "first" and
// ends with the result (3: started). A start that finds "first" is the relaunched copy: it
// writes "second" and ends with 0.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "rights.h"

namespace fs = std::filesystem;

int main() {
    // Its own folder through the wide call, so that the markers land beside it wherever it is.
    std::wstring self(kvplat::kMaxLongPath, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) return 10;
    self.resize(length);
    const fs::path folder = fs::path(self).parent_path();

    if (fs::exists(folder / "first")) {
        std::ofstream(folder / "second") << "started again\n";
        return 0;
    }
    std::ofstream(folder / "first") << "started\n";

    kvplat::Install(&kvplat::Native());
    const std::int32_t result = RelaunchElevated();
    const std::uint32_t error = kvplat::Native().GetLastError();
    std::ofstream(folder / "first", std::ios::app) << "relaunch " << result << ", last error " << error << "\n";
    return result;
}
