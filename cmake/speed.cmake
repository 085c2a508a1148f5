# Build cost: precompiled headers, unity batches and a fast linker.
#
# Precompiled headers: one for the program's objects and one for the tests, each made
# once by a small donor target and reused by every module (REUSE_FROM). A PCH can only
# be reused under the same compiler flags, so the donors link the same libraries as
# their users; -Winvalid-pch reports a PCH that gets skipped.
#
# Unity batches: each module library, each module test binary and the end-to-end tests
# compile their files in batches, each batch one unit. A batch takes files in path order
# until their estimated cost (the seconds each would take compiled alone, guessed from
# its size; OV_UNITY_COST in all) is reached, so light files share a unit and the heavy
# ones stay in small batches: an edit of one file never recompiles much more than it.
# Files in one batch share one translation unit, so two files that both define the same
# name in an anonymous namespace (or a file-local macro, `using namespace`, a static
# helper) clash. Either rename one of them or list the file in OV_UNITY_SKIP below (path
# from the source root): a listed file is compiled on its own. Batches shift when files
# are added or grow, so `make unity-check` compiles every target as ONE batch (syntax
# only, a few minutes) and lists every clash at once. Every source of the program is also
# compiled alone (target alone_check, cmake/alone_check.cmake, part of the test build), so
# one that needs its batch neighbours' includes shows too.
# OV_UNITY=OFF turns batches off.
option(OV_PCH "Precompile the heavy common headers" ON)
option(OV_UNITY "Compile sources in unity batches" ON)
option(OV_TEST_CODE_O0 "Sanitizer build: compile test code unoptimised (see ov_test_code)" ON)
# A tree built unoptimised to check that the program compiles (make gcc-check) also runs
# the tile tests that build whole tiles: there the tile module alone is compiled at -O1,
# with a PCH made at that level (a PCH serves only objects of the same level).
option(OV_OPTIMISE_TILE "Compile the tile module at -O1 whatever the build type's level" OFF)
option(OV_UNITY_CHECK "Check only: each target in one batch, syntax only, no PCH" OFF)
set(OV_UNITY_COST 30 CACHE STRING "Estimated seconds of separate compiling per unity batch (0: count files)")
# Files per batch where sizes say nothing (the fuzz targets' wrappers), or with OV_UNITY_COST 0.
set(OV_UNITY_BATCH 6 CACHE STRING "Source files per unity batch when files are counted")
if(OV_UNITY_CHECK)
  set(OV_PCH OFF)
  set(OV_UNITY ON)
  set(OV_UNITY_BATCH 0)
endif()

# (src/world/tile/kit/sheet_memo.cpp is listed for the ELF headers' many macros;
# src/world/tile/kit/dds_plain_test.cpp compiles the DDS encoder again under a macro.)
# (src/hub/social_decode.cpp is listed for its weight, not a clash: it compiles far
# slower than its size says, so an edit of it or of its batch neighbour rebuilds one.)
set(OV_UNITY_SKIP
  src/base/http_server.cpp
  src/hub/hub_loop.cpp
  src/hub/hub_pages.cpp
  src/hub/identity.cpp
  src/hub/messages.cpp
  src/hub/profile.cpp
  src/hub/signin.cpp
  src/hub/social_decode.cpp
  src/hub/social_records.cpp
  src/hub/social_sync_test.cpp
  src/mods/profiles_routes_test.cpp
  src/phone/pending_hub.cpp
  src/updates/crash_offer_test.cpp
  src/updates/self_update.cpp
  src/world/tile/driver/shared_sets.cpp
  src/world/tile/driver/tile_cache.cpp
  src/world/tile/driver/tile_request.cpp
  src/world/tile/driver/tile_sweep.cpp
  src/world/tile/kit/dds_plain_test.cpp
  src/world/tile/kit/sheet_memo.cpp
  tests/e2e/bridge_game_test.cpp
  tests/e2e/catalogue_test.cpp
  tests/e2e/hub_social_test.cpp
  tests/e2e/mod_update_test.cpp
  tests/e2e/self_update_test.cpp
)

set(OV_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint>
  <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map>
  <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
  <system_error> <thread> <unordered_map> <utility> <vector>
  <base/json_templates.h> <fmt/format.h>)

# The linker: lld links the large sanitizer binaries several times faster than ld.bfd.
find_program(OV_LLD ld.lld)
if(OV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Test programs name the shared C++ library before the core library. In C++20 every
# object carries its own copies of std::string's members; GoogleTest, built for an older
# standard, names those members as the shared library's. Met after the core archive, the
# linker took them from whichever core object defined them first, and with that object
# everything it needs: every test program held the whole core. Met first, the shared
# library answers them, and a test program holds only what its tests use.
set(OV_STDLIB_FIRST -lstdc++)

# Thin static libraries: the archive names its objects instead of holding copies, so
# the 400 MB sanitizer core library is not written again after every edit.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# ccache can keep objects made with a PCH only with these sloppiness settings. A PCH
# names the folders it was made in, so ccache hashes the digest of what it was made from
# instead (cmake/pch_sum.sh writes it beside the PCH): objects made with it are then the
# same in every clone.
if(CCACHE_PROGRAM AND OV_PCH)
  set(ov_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_PCH_EXTSUM=1)
  set(ov_pch_launcher ${ov_launcher} bash ${CMAKE_SOURCE_DIR}/cmake/pch_sum.sh ${CMAKE_SOURCE_DIR} ${CCACHE_PROGRAM})
  list(APPEND ov_launcher ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ov_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${ov_launcher})
endif()
# (CMake adds -Winvalid-pch itself, so a PCH that GCC skips shows as a warning.)
if(OV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Keeps the PCH free of time stamps, so ccache can hash it.
  add_compile_options(-Xclang -fno-pch-timestamp)
  # A user of a PCH names only the PCH: CMake also names its header (-Xclang -include),
  # which adds nothing (the PCH holds it) but a path ccache does not see as one, so it
  # would hash the clone's folder.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -Xclang -include-pch -Xclang <PCH_FILE>)
endif()

# In a batch every file but the first counts as an included file, so GCC would warn about
# types from anonymous namespaces in the others' classes; that is fine inside one batch.
if(OV_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# ov_test_code(target): the build settings of test code (tests, test tools, their PCH).
# Under the sanitizers, the address checks of test code are calls instead of inline
# code: the same accesses are checked, the objects take about a tenth less to compile,
# and the tests spend their time in the program's code, which keeps the inline checks.
# For the same reason test code is not optimised there (-O0, still fully sanitized): it
# compiles in a third of the CPU time of -O1, and the program's code keeps the build's
# level. A test binary takes the inline functions and templates it shares with the
# program from its own objects (the linker keeps the first copy it meets), so the tile
# tests, whose time goes into the tile build's code, link the tile module's objects ahead
# of their own (cmake/tile_tests.cmake). Except in OV_TEST_CODE_OPTIMISED: the tools and the
# tile viewer the tile tests link keep -O1, with the tests' PCH ov_pch_test; the others
# take the PCH made unoptimised, ov_pch_test_o0 (ov_test_pch_donor).
# (BEFORE: a target that asks for its own level, as the tile viewer's library does, keeps it.)
set(OV_TEST_CODE_OPTIMISED ov_test_tools ov_pch_test ov_tile_view tile_view_tests tile_pictures)
function(ov_test_code target)
  if(OV_SANITIZE AND OV_TEST_CODE_O0 AND NOT target IN_LIST OV_TEST_CODE_OPTIMISED)
    target_compile_options(${target} BEFORE PRIVATE -O0)
  endif()
  if(OV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
  elseif(OV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
  endif()
endfunction()

# ov_test_pch_donor(target var): the tests' PCH that test target can reuse (see ov_test_code).
function(ov_test_pch_donor target var)
  if(OV_SANITIZE AND OV_TEST_CODE_O0 AND NOT target IN_LIST OV_TEST_CODE_OPTIMISED)
    set(${var} ov_pch_test_o0 PARENT_SCOPE)
  else()
    set(${var} ov_pch_test PARENT_SCOPE)
  endif()
endfunction()

# ov_pch_donor(target [HEADERS extra...] [LIBS libraries...]): makes a PCH for others.
function(ov_pch_donor target)
  cmake_parse_arguments(D "" "" "HEADERS;LIBS" ${ARGN})
  add_library(${target} OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(${target} PRIVATE ${D_LIBS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  if(OV_PCH)
    target_precompile_headers(${target} PRIVATE ${OV_PCH_HEADERS} ${D_HEADERS})
    if(ov_pch_launcher)
      set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${ov_pch_launcher}")
    endif()
  endif()
endfunction()

# ov_unity_cost(file var): the seconds (x1000) a source would take to compile alone under
# the sanitizers, guessed from its size. Measured on this build: a test file about 3.3 s
# plus 0.42 s per KB, any other file about 1.6 s plus 0.33 s per KB.
function(ov_unity_cost file var)
  file(SIZE ${file} bytes)
  if(file MATCHES "_test\\.cpp$" OR file MATCHES "^${CMAKE_SOURCE_DIR}/tests/")
    math(EXPR ms "3300 + ${bytes} * 423 / 1000")
  else()
    math(EXPR ms "1600 + ${bytes} * 329 / 1000")
  endif()
  set(${var} ${ms} PARENT_SCOPE)
endfunction()

# ov_speed(target donor): reuse the donor's PCH and compile in unity batches.
function(ov_speed target donor)
  if(OV_PCH)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
  if(NOT OV_UNITY)
    return()
  endif()
  if(OV_UNITY_CHECK)
    target_compile_options(${target} PRIVATE -fsyntax-only)
  endif()
  if(OV_UNITY_COST EQUAL 0 OR OV_UNITY_CHECK)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OV_UNITY_BATCH})
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  math(EXPR cap "${OV_UNITY_COST} * 1000")
  set(batch 0)
  set(cost 0)
  get_target_property(srcs ${target} SOURCES)
  foreach(s ${srcs})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${CMAKE_CURRENT_SOURCE_DIR}/${s})
    endif()
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
    if(rel IN_LIST OV_UNITY_SKIP)
      # outside every batch: compiled on its own
      set_source_files_properties(${s} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    ov_unity_cost(${s} ms)
    math(EXPR sum "${cost} + ${ms}")
    if(cost GREATER 0 AND sum GREATER cap)
      math(EXPR batch "${batch} + 1")
      set(sum ${ms})
    endif()
    set(cost ${sum})
    set_source_files_properties(${s} PROPERTIES UNITY_GROUP "${target}_${batch}")
  endforeach()
endfunction()
