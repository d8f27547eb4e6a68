// Administrator-rights check made at start-up.
#pragma once

#include <cstdint>

// 1 go on (elevated or already an administrator), 2 not an administrator, 3 relaunched
// through "runas", 4 the relaunch failed, 5 no check on this system, 6 a query failed.
std::int32_t CheckElevation();
// The relaunch of CheckElevation: starts this executable again through "runas", without
// arguments, and does not wait for it. 3 started, 4 the start failed, 6 the executable's path
// could not be read.
std::int32_t RelaunchElevated();
std::int32_t IsUserInAdminGroup();
std::int32_t IsRunAsAdmin();
std::int32_t IsProcessElevated();
