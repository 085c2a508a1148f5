# ov_module(name dir [RECURSE] [RECURSE_EXCLUDE sub] [EXCLUDE file...]) declares one module;
# EXCLUDE names files of the folder that belong to no module (the program's main.cpp).
set(OV_MODULES "" CACHE INTERNAL "")

function(ov_module name dir)
  cmake_parse_arguments(M "RECURSE" "RECURSE_EXCLUDE" "EXCLUDE" ${ARGN})
  if(M_RECURSE OR M_RECURSE_EXCLUDE)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  else()
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  if(M_RECURSE_EXCLUDE)
    list(FILTER all EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${M_RECURSE_EXCLUDE}/")
  endif()
  foreach(f ${M_EXCLUDE})
    list(REMOVE_ITEM all ${CMAKE_SOURCE_DIR}/${dir}/${f})
  endforeach()
  set(srcs ${all})
  set(tests ${all})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(ov_${name} OBJECT ${srcs})
  target_include_directories(ov_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(ov_${name} PUBLIC ${OV_LIBS})
  if(name STREQUAL "base")
    target_link_libraries(ov_${name} PRIVATE httplib::httplib)
  endif()
  ov_speed(ov_${name} ov_pch_lib)
  set(OV_MODULES ${OV_MODULES} ${name} CACHE INTERNAL "")
  set(OV_TESTS_${name} ${tests} CACHE INTERNAL "")
endfunction()

# All module objects in one static library: the program, the tests and the
# benchmarks link it and take only what they use.
function(ov_finish_modules)
  set(objs "")
  foreach(m ${OV_MODULES})
    list(APPEND objs $<TARGET_OBJECTS:ov_${m}>)
  endforeach()
  add_library(ovcore STATIC ${objs} $<TARGET_OBJECTS:ui_files>)
  target_include_directories(ovcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(ovcore PUBLIC ${OV_LIBS} httplib::httplib)
endfunction()

# Test processes share the shared sheets they paint through a memo in the build tree
# (src/world/tile/kit/sheet_memo.h), so only the first one paints them.
set(OV_TEST_SHEET_MEMO OV_TEST_SHEET_MEMO=${CMAKE_BINARY_DIR}/test-sheet-memo)

# ctest starts tests of a higher COST first (until a run has left its own timings).
set(OV_SERIAL_TEST_COST 1000)

# Heavy tests: each builds whole World tiles under the sanitizers (several GB, often a
# second process) or runs over a minute. Each takes one slot of the "heavy" resource, so
# with the resource spec make test writes (its slots from the machine's memory) they run
# at a fixed number at a time from the start, beside the light ones, and memory stays
# bounded. Without a spec file (a plain ctest) the resource is not counted. Their COST
# starts them before the light ones where a tree has no timings yet (a fresh clone), so
# the long ones do not end the run alone. Per module, a gtest filter.
set(OV_HEAVY_TESTS_tile "*Fixture*:Gen2WholeTile.*:BuildDriver.*:WaterHostile.*:NightPass.*")
set(OV_HEAVY_TESTS_services "ImportTest.SizesExtensionsAndScaling")
set(OV_HEAVY_TESTS_mods "CcFromDir.LimitAndLinks")
set(OV_HEAVY_TEST RESOURCE_GROUPS heavy:1 COST 500)

# gtest_discover_tests of a test binary, its heavy tests (gtest filter, may be empty)
# taking a heavy slot; EXCLUDE (a gtest filter) leaves tests out of both groups, for the
# caller to register apart. The other arguments are gtest_discover_tests' own.
function(ov_discover_tests target heavy)
  cmake_parse_arguments(D "" "EXCLUDE" "PROPERTIES" ${ARGN})
  if(NOT heavy)
    if(D_EXCLUDE)
      gtest_discover_tests(${target} ${D_UNPARSED_ARGUMENTS} TEST_FILTER "-${D_EXCLUDE}" PROPERTIES ${D_PROPERTIES})
    else()
      gtest_discover_tests(${target} ${D_UNPARSED_ARGUMENTS} PROPERTIES ${D_PROPERTIES})
    endif()
    return()
  endif()
  set(heavy_filter "${heavy}")
  set(light_filter "-${heavy}")
  if(D_EXCLUDE)
    set(heavy_filter "${heavy}-${D_EXCLUDE}")
    set(light_filter "-${D_EXCLUDE}:${heavy}")
  endif()
  gtest_discover_tests(${target} ${D_UNPARSED_ARGUMENTS} TEST_FILTER "${heavy_filter}"
                       PROPERTIES ${D_PROPERTIES} ${OV_HEAVY_TEST})
  gtest_discover_tests(${target} ${D_UNPARSED_ARGUMENTS} TEST_FILTER "${light_filter}" PROPERTIES ${D_PROPERTIES})
endfunction()

function(ov_module_tests)
  find_package(GTest REQUIRED)
  # The tests' PCH: the same libraries as every test binary below. (GCC takes a PCH only
  # where every definition it was made with is also defined; extra ones are fine.)
  ov_pch_donor(ov_pch_test HEADERS <gtest/gtest.h>
               LIBS ${OV_LIBS} GTest::gtest httplib::httplib)
  ov_test_code(ov_pch_test)
  # The same unoptimised in the sanitizer build, for the test code that is (see ov_test_code).
  ov_pch_donor(ov_pch_test_o0 HEADERS <gtest/gtest.h>
               LIBS ${OV_LIBS} GTest::gtest httplib::httplib)
  ov_test_code(ov_pch_test_o0)
  foreach(m ${OV_MODULES})
    if(OV_TESTS_${m})
      add_executable(${m}_tests ${OV_TESTS_${m}})
      target_link_libraries(${m}_tests PRIVATE ${OV_STDLIB_FIRST} ovcore ${OV_LIBS} GTest::gtest GTest::gtest_main httplib::httplib)
      ov_build_paths(${m}_tests)
      ov_test_pch_donor(${m}_tests donor)
      ov_speed(${m}_tests ${donor})
      ov_test_code(${m}_tests)
      # The browser tests start Chromium: one of them at a time, so a cold start on a
      # busy machine stays within the tests' waits. Such a chain of one-at-a-time tests
      # is started first (COST), so it runs beside the others instead of after them.
      set(lock "")
      if(m STREQUAL "browser")
        set(lock RESOURCE_LOCK chromium COST ${OV_SERIAL_TEST_COST})
      endif()
      # A World fixture test builds whole tiles, often twice and in a second process,
      # under the sanitizers; beside the other heavy ones on a busy machine it can wait
      # minutes for a core, so tile tests get a longer limit than the rest.
      set(limit 300)
      if(m STREQUAL "tile")
        set(limit 900)
      endif()
      # The test lists are read from the binaries when ctest runs (PRE_TEST), not after
      # every link, so a rebuild does not start each relinked test binary once more.
      ov_discover_tests(${m}_tests "${OV_HEAVY_TESTS_${m}}" DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                        PROPERTIES TIMEOUT ${limit} ENVIRONMENT ${OV_TEST_SHEET_MEMO} ${lock})
    endif()
  endforeach()
endfunction()
