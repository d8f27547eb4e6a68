// The start-up rights check against simulated token answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/platform.h"
#include "rights.h"
#include "sim/sim_bay.h"
#include "sim/sim_rights.h"

namespace {

using kvsim::SimRights;

class RightsTest : public ::testing::Test {
protected:
    SimRights& rights() { return sim_.Rights(); }

    // Everything a query obtained was released, once.
    void ExpectAllReleased() {
        EXPECT_EQ(rights().OpenTokenCount(), 0u);
        EXPECT_EQ(rights().LiveSidCount(), 0u);
        EXPECT_EQ(rights().badReleases, 0);
    }

private:
    kvsim::SimulatedPlatform sim_;
    kvsim::ScopedPlatform use_{sim_};
};

void ElevatedAdmin(SimRights&) {}  // the defaults
void OldWindows(SimRights& r) {
    r.majorVersion = 5;
    r.minorVersion = 1;
}
void RunAsAdminNotElevated(SimRights& r) {  // an administrator with no filtered token
    r.elevationType = kvplat::kTokenElevationTypeDefault;
    r.elevated = false;
}
void FilteredAdmin(SimRights& r) {
    r.elevationType = kvplat::kTokenElevationTypeLimited;
    r.elevated = false;
    r.runAsAdmin = false;
    r.activeWindow = 0x1234;
}
void StandardUser(SimRights& r) {
    r.elevationType = kvplat::kTokenElevationTypeDefault;
    r.elevated = false;
    r.runAsAdmin = false;
    r.adminGroupMember = false;
}

struct CheckCase {
    const char* name;
    std::function<void(SimRights&)> setUp;
    std::int32_t result;
    const char* line;  // what is printed; "" for nothing
    bool relaunched;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckElevationTest : public RightsTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckElevationTest, ResultLineAndRelease) {
    const CheckCase& c = GetParam();
    c.setUp(rights());

    ::testing::internal::CaptureStdout();
    const std::int32_t result = CheckElevation();
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(printed, c.line);
    ASSERT_EQ(rights().relaunches.size(), c.relaunched ? 1u : 0u);
    ExpectAllReleased();
    if (c.relaunched) {
        const kvsim::SimRelaunchRequest& r = rights().relaunches[0];
        EXPECT_EQ(r.cbSize, sizeof(kvplat::ShellExecuteInfoW));
        EXPECT_EQ(r.fMask, 0u);
        EXPECT_EQ(r.hwnd, rights().activeWindow);
        EXPECT_EQ(r.verb, std::optional<std::string>("runas"));
        EXPECT_EQ(r.file, std::optional<std::string>(rights().moduleFileName));
        EXPECT_FALSE(r.parameters.has_value());
        EXPECT_FALSE(r.directory.has_value());
        EXPECT_EQ(r.nShow, 1);
    }
}

auto Then(std::function<void(SimRights&)> a, std::function<void(SimRights&)> b) {
    return [a, b](SimRights& r) {
        a(r);
        b(r);
    };
}
auto Failing(const char* call, std::uint32_t nth) {
    return [call, nth](SimRights& r) {
        r.failCall = call;
        r.failNth = nth;
        r.failError = 1312;
    };
}

const char kLine111[] = "fIsElevated: 1, fIsRunAsAdmin 1, IsUserInAdminGroup 1\n";
const char kLine011[] = "fIsElevated: 0, fIsRunAsAdmin 1, IsUserInAdminGroup 1\n";
const char kLine001[] = "fIsElevated: 0, fIsRunAsAdmin 0, IsUserInAdminGroup 1\n";
const char kLine000[] = "fIsElevated: 0, fIsRunAsAdmin 0, IsUserInAdminGroup 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckElevationTest,
    ::testing::Values(
        CheckCase{"OldWindows", OldWindows, 5, "", false},
        CheckCase{"VersionQueryFails", [](SimRights& r) { r.versionError = 87; }, 5, "", false},
        CheckCase{"Elevated", ElevatedAdmin, 1, kLine111, false},
        CheckCase{"RunAsAdmin", RunAsAdminNotElevated, 1, kLine011, false},
        CheckCase{"FilteredAdminRelaunched", FilteredAdmin, 3, kLine001, true},
        CheckCase{"FilteredAdminRelaunchFails",
                  Then(FilteredAdmin, [](SimRights& r) { r.relaunchError = kvplat::kErrorCancelled; }), 4, kLine001,
                  true},
        CheckCase{"StandardUser", StandardUser, 2, kLine000, false},
        // Module path: started again whatever its folder's name, up to the longest path (32,767 characters);
        // not started when it cannot be read or fills the buffer of 32,768.
        CheckCase{"FilteredAdminRelaunchedOutsideTheCodePage",
                  Then(FilteredAdmin, [](SimRights& r) { r.moduleFileName = "C:\\Users\\Ana\\Marké Ψ\\KVFlash.exe"; }),
                  3, kLine001, true},
        CheckCase{"LongestModulePathRelaunched",
                  Then(FilteredAdmin, [](SimRights& r) { r.moduleFileName.assign(32767, 'x'); }), 3, kLine001, true},
        CheckCase{"ModulePathFails", Then(FilteredAdmin, [](SimRights& r) { r.moduleFileNameError = 5; }), 6,
                  kLine001, false},
        CheckCase{"ModulePathFillsTheBuffer",
                  Then(FilteredAdmin, [](SimRights& r) { r.moduleFileName.assign(32768, 'x'); }), 6, kLine001, false},
        // Each failing call of each query: 6, nothing printed.
        CheckCase{"AdminGroupOpenToken", Failing("OpenProcessToken", 1), 6, "", false},
        CheckCase{"AdminGroupVersion", Failing("GetVersionExA", 2), 6, "", false},
        CheckCase{"AdminGroupElevationType", Failing("GetTokenInformation", 1), 6, "", false},
        CheckCase{"AdminGroupLinkedToken", Then(FilteredAdmin, Failing("GetTokenInformation", 2)), 6, "", false},
        CheckCase{"AdminGroupDuplicate", Failing("DuplicateToken", 1), 6, "", false},
        CheckCase{"AdminGroupSid", Failing("CreateWellKnownSid", 1), 6, "", false},
        CheckCase{"AdminGroupMembership", Then(FilteredAdmin, Failing("CheckTokenMembership", 1)), 6, "", false},
        CheckCase{"RunAsAdminSid", Failing("AllocateAndInitializeSid", 1), 6, "", false},
        CheckCase{"RunAsAdminMembership", Failing("CheckTokenMembership", 2), 6, "", false},
        CheckCase{"ElevatedOpenToken", Failing("OpenProcessToken", 2), 6, "", false},
        CheckCase{"ElevatedQuery", Failing("GetTokenInformation", 2), 6, "", false}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(RightsTest, OldWindowsAsksNoTokenQuestion) {
    OldWindows(rights());
    EXPECT_EQ(CheckElevation(), 5);
    EXPECT_EQ(rights().callCounts.size(), 1u);  // GetVersionExA only
}

TEST_F(RightsTest, FilteredAdminIsCheckedThroughItsLinkedToken) {
    FilteredAdmin(rights());
    EXPECT_EQ(IsUserInAdminGroup(), 1);
    EXPECT_EQ(IsRunAsAdmin(), 0);
    EXPECT_EQ(IsProcessElevated(), 0);
    EXPECT_EQ(rights().callCounts["DuplicateToken"], 0);
    ExpectAllReleased();
}

// A query throws the code of the call that failed, not one left by the releases after it.
struct ThrowCase {
    const char* name;
    std::int32_t (*query)();
    const char* call;
    std::uint32_t nth;
};
void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class QueryThrowTest : public RightsTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(QueryThrowTest, ThrowsTheFailingCallsCode) {
    const ThrowCase& c = GetParam();
    FilteredAdmin(rights());
    rights().failCall = c.call;
    rights().failNth = c.nth;
    rights().failError = 0xC0DE1234u;
    try {
        c.query();
        ADD_FAILURE() << "no exception";
    } catch (std::uint32_t code) {
        EXPECT_EQ(code, 0xC0DE1234u);
    }
    ExpectAllReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryThrowTest,
    ::testing::Values(ThrowCase{"AdminGroupAtSid", IsUserInAdminGroup, "CreateWellKnownSid", 1},
                      ThrowCase{"AdminGroupAtLinkedToken", IsUserInAdminGroup, "GetTokenInformation", 2},
                      ThrowCase{"RunAsAdminAtMembership", IsRunAsAdmin, "CheckTokenMembership", 1},
                      ThrowCase{"ElevatedAtQuery", IsProcessElevated, "GetTokenInformation", 1}),
    [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

TEST(SimRightsJson, ReadsEveryKey) {
    const kvsim::Bay bay = kvsim::ParseBay(R"({"rights": {
        "version": {"major": 6, "minor": 1, "build": 7601},
        "elevationType": "limited", "elevated": false, "runAsAdmin": false, "adminGroupMember": true,
        "fail": {"call": "DuplicateToken", "nth": 2, "error": 1312},
        "moduleFileName": "C:\\T\\a.exe", "moduleFileNameError": 122,
        "activeWindow": 4660, "relaunchError": 1223, "versionError": 87
    }})");
    const SimRights& r = bay.rights;
    EXPECT_EQ(r.majorVersion, 6u);
    EXPECT_EQ(r.minorVersion, 1u);
    EXPECT_EQ(r.buildNumber, 7601u);
    EXPECT_EQ(r.versionError, 87u);
    EXPECT_EQ(r.elevationType, kvplat::kTokenElevationTypeLimited);
    EXPECT_FALSE(r.elevated);
    EXPECT_FALSE(r.runAsAdmin);
    EXPECT_TRUE(r.adminGroupMember);
    EXPECT_EQ(r.failCall, "DuplicateToken");
    EXPECT_EQ(r.failNth, 2u);
    EXPECT_EQ(r.failError, 1312u);
    EXPECT_EQ(r.moduleFileName, "C:\\T\\a.exe");
    EXPECT_EQ(r.moduleFileNameError, 122u);
    EXPECT_EQ(r.activeWindow, 4660);
    EXPECT_EQ(r.relaunchError, 1223u);
}

TEST(SimRightsJson, DescribedFilteredAdministratorIsRelaunched) {
    kvsim::SimulatedPlatform sim(kvsim::ParseBay(R"({"rights": {"elevationType": "limited", "elevated": false,
        "runAsAdmin": false, "moduleFileName": "D:\\Marké Ψ\\KVFlash.exe"}})"));
    kvsim::ScopedPlatform use(sim);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CheckElevation(), 3);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(sim.Rights().relaunches.size(), 1u);
    EXPECT_EQ(sim.Rights().relaunches[0].file, std::optional<std::string>("D:\\Marké Ψ\\KVFlash.exe"));
}

TEST(SimRightsJson, RefusesWhatItDoesNotKnow) {
    for (const char* text : {R"([])", R"({"elevatd": true})", R"({"elevated": 1})", R"({"version": {"majr": 6}})",
                             R"({"version": {"major": -1}})", R"({"elevationType": "high"})",
                             R"({"fail": {"call": "CloseHandle"}})", R"({"relaunchError": 4294967296})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(kvsim::ParseBay(std::string(R"({"rights": )") + text + "}"), std::runtime_error);
    }
}

}  // namespace
