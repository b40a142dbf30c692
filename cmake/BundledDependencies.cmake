# Dependencies compiled from source with this build's own compiler, for a cross build that
# cannot use the build machine's libraries: GoogleTest from QUENLIX_GTEST_SOURCE and pugixml from
# QUENLIX_PUGIXML_SOURCE, and the header-only nlohmann JSON from the headers in
# QUENLIX_NLOHMANN_JSON_INCLUDE (scripts/windows-deps.sh provides all three). Each defines the
# same imported names that find_package would, so the rest of the build does not tell the
# difference.
set(QUENLIX_GTEST_SOURCE "" CACHE PATH "GoogleTest sources to build instead of finding GTest")
set(QUENLIX_PUGIXML_SOURCE "" CACHE PATH "pugixml sources to build instead of finding pugixml")
set(QUENLIX_NLOHMANN_JSON_INCLUDE "" CACHE PATH
    "folder holding nlohmann/json.hpp, to use instead of finding nlohmann_json")

if(QUENLIX_NLOHMANN_JSON_INCLUDE)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES "${QUENLIX_NLOHMANN_JSON_INCLUDE}")
endif()

if(QUENLIX_PUGIXML_SOURCE)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)  # let the settings below win over its option()s
  set(BUILD_SHARED_LIBS OFF)
  set(PUGIXML_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUENLIX_PUGIXML_SOURCE} ${CMAKE_BINARY_DIR}/bundled/pugixml EXCLUDE_FROM_ALL)
endif()

if(QUENLIX_GTEST_SOURCE AND QUENLIX_BUILD_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QUENLIX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/bundled/googletest EXCLUDE_FROM_ALL)
endif()
