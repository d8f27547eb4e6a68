# Dependencies of a cross build taken from the build machine's packages:
#  - GoogleTest/GoogleMock, built from the sources that the Debian package ships;
#  - nlohmann-json, header-only, made reachable through a folder of its own so that the
#    build machine's /usr/include does not enter the cross compiler's include path.

set(KV_NLOHMANN_INCLUDE /usr/include/nlohmann)
if(NOT EXISTS ${KV_NLOHMANN_INCLUDE}/json.hpp)
  message(FATAL_ERROR "nlohmann-json headers not found in ${KV_NLOHMANN_INCLUDE} (package nlohmann-json3-dev)")
endif()
set(KV_CROSS_DEPS ${CMAKE_BINARY_DIR}/cross-deps)
file(MAKE_DIRECTORY ${KV_CROSS_DEPS}/include)
file(CREATE_LINK ${KV_NLOHMANN_INCLUDE} ${KV_CROSS_DEPS}/include/nlohmann SYMBOLIC)
file(WRITE ${KV_CROSS_DEPS}/nlohmann_json/nlohmann_jsonConfig.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES \"${KV_CROSS_DEPS}/include\")\n"
  "endif()\n")
file(WRITE ${KV_CROSS_DEPS}/nlohmann_json/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION 3)\n"
  "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${KV_CROSS_DEPS}/nlohmann_json CACHE PATH "nlohmann-json for the cross build" FORCE)

if(KV_BUILD_TESTS)
  set(KV_GOOGLETEST_SOURCE /usr/src/googletest)
  if(NOT EXISTS ${KV_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${KV_GOOGLETEST_SOURCE} (package libgtest-dev)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()
