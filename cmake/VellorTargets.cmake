# Shared compile settings for every library, program and test of the project.

function(vellor_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_compile_definitions(${target} PRIVATE
    VELLOR_VERSION_STRING="${VELLOR_VERSION}")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# vellor_library(name SOURCES ... DEPS ...)
# A static library of one subsystem folder (or one platform layer).
function(vellor_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  vellor_compile_options(${name})
endfunction()

# vellor_api(name HEADERS ... [DEPS ...])
# A feature library's api/ folder: header-only, the links (and the structs
# they carry) that other libraries call the library through. It links core
# and, where a link carries another's struct, other api targets only.
function(vellor_api name)
  cmake_parse_arguments(A "" "" "HEADERS;DEPS" ${ARGN})
  add_library(${name} INTERFACE ${A_HEADERS})
  target_link_libraries(${name} INTERFACE core ${A_DEPS})
endfunction()

# vellor_test(name SOURCES ... DEPS ...)
# A GoogleTest binary whose main() sets up a headless QApplication
# (platform/ui/testkit). Tests are registered one by one with ctest.
function(vellor_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  # The layer check lets a feature library's tests assemble the program.
  set_target_properties(${name} PROPERTIES VELLOR_TEST ON)
  target_link_libraries(${name} PRIVATE ${A_DEPS} vellor_testmain GTest::gtest GTest::gmock)
  vellor_compile_options(${name})
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

add_library(vellor_testmain STATIC ${PROJECT_SOURCE_DIR}/platform/ui/testkit/TestMain.cpp)
target_link_libraries(vellor_testmain PUBLIC platform_ui platform_text Qt6::Widgets GTest::gtest)

# vellor_link_every_load(target): links core and every feature library whole
# into the target. Each load of the loads' list (core/routines/LoadRoutine.h)
# registers itself in the file that defines it, which a plain link of a
# static library leaves out unless something else there is called: so the
# loads' table test and the loads fuzz target walk every load there is.
function(vellor_link_every_load target)
  set(archives "")
  set(libraries core)
  foreach(entry ${VELLOR_FEATURE_LIBRARIES})
    string(REPLACE ":" ";" entry ${entry})
    list(GET entry 0 folder)
    list(APPEND libraries ${folder})
  endforeach()
  foreach(library ${libraries})
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  target_link_libraries(${target} PRIVATE ${libraries})
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${archives} "LINKER:--no-whole-archive")
endfunction()
