// The platform chosen at start-up from KV_SIMULATED_DRIVES. A value that names no bay that can
// be made ends the process with 2, its reason on standard error and in a message box shown
// through the native backend; each such run is a child process (a death test).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "sim/sim_bay.h"
#include "sim/sim_platform.h"

namespace {

namespace fs = std::filesystem;

// A native backend with a user interface: each box it is asked to show is a line on standard
// error, so that the parent process sees it.
class BoxRecorder : public kvsim::SimulatedPlatform {
public:
    std::int32_t MessageBoxA(kvplat::Handle window, const char* text, const char* caption,
                             std::uint32_t type) override {
        std::fprintf(stderr, "box owner=%lld caption=%s type=0x%x text=%s\n", static_cast<long long>(window), caption,
                     static_cast<unsigned>(type), text);
        return 1;  // OK
    }
};

// Standard error equals these lines (Windows line ends read as \n).
MATCHER_P(IsTheLines, expected, "") {
    std::string text = arg;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text == expected;
}

// What the bay's reader says of a value that names no bay.
std::string Reason(const std::string& value) {
    try {
        kvsim::MakeSimulatedPlatform(value);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(a bay was made)";
}

// The bay files lie in a folder named after the test in the working directory (the build
// tree): the child process runs the test again up to its death test and must name the same
// files, and tests that run side by side must not remove each other's.
class PlatformChoice : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::string("kv_platform_choice_") + testing::UnitTest::GetInstance()->current_test_info()->name();
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        fs::create_directories(dir_);
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, style_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Write(const char* name, const char* text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path dir_;
    std::string style_;
};

TEST_F(PlatformChoice, NoValueIsTheNativeBackendAndDemoIsTheDemoBay) {
    BoxRecorder native;
    EXPECT_EQ(kvplat::ChooseAtStartup(nullptr, native), &native);
    EXPECT_EQ(kvplat::ChooseAtStartup("", native), &native);
    kvplat::Platform* demo = kvplat::ChooseAtStartup("demo", native);
    EXPECT_NE(demo, &native);
    EXPECT_NE(dynamic_cast<kvsim::SimulatedPlatform*>(demo), nullptr);
    delete demo;
}

TEST_F(PlatformChoice, ABayThatCannotBeMadeEndsWithTwoItsReasonOnStandardErrorAndInABox) {
    struct Case {
        std::string value;
        std::string fault;  // what the reason must name
    };
    const std::string missing = (dir_ / "missing.json").string();
    // A value that is neither the demo bay nor a readable file: the reason says what is taken.
    const char* const kTakes = " (the value is \"demo\", the built-in demo bay, or a bay description file)";
    const Case cases[] = {
        {"dem0", std::string("cannot read dem0") + kTakes},
        {"Demo", std::string("cannot read Demo") + kTakes},
        {missing, "cannot read " + missing + kTakes},
        {Write("broken.json", "{\"disks\": ["), "bay description: text: "},
        {Write("other.json", "{\"disk\": []}"), "unknown key \"disk\""},
        {Write("wrapped.json", "{\"disks\": [{\"disk\": 1, \"faults\": {\"vanishAfter\": -1}}]}"),
         "bay description: disk 1.faults.vanishAfter: -1 is not in 0..4294967295"},
    };
    for (const Case& c : cases) {
        const std::string reason = Reason(c.value);
        ASSERT_THAT(reason, testing::HasSubstr(c.fault)) << c.value;
        const std::string line = "KV_SIMULATED_DRIVES: " + reason;
        BoxRecorder native;
        EXPECT_EXIT(kvplat::ChooseAtStartup(c.value.c_str(), native), testing::ExitedWithCode(2),
                    IsTheLines(line + "\nbox owner=0 caption=Error type=0x10 text=" + line + "\n"))
            << c.value;
    }
}

#if !defined(_WIN32)
// The Linux backend shows no box: the reason is only on standard error, as before.
TEST_F(PlatformChoice, OnLinuxTheReasonIsOnlyOnStandardError) {
    EXPECT_EXIT(kvplat::ChooseAtStartup("dem0", kvplat::Native()), testing::ExitedWithCode(2),
                IsTheLines("KV_SIMULATED_DRIVES: bay description: cannot read dem0 (the value is \"demo\", the built-in "
                           "demo bay, or a bay description file)\n"));
}
#endif

}  // namespace
