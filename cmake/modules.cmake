# The rows of LAYERS (the project root): each row a module folder under src/ and the
# modules it may use. Each row is one module library below, linked to the libraries of
# the rows it lists and to nothing above it (ov_finish_modules).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LAYERS)
file(READ ${CMAKE_SOURCE_DIR}/LAYERS ov_layers_text)
string(REPLACE ";" "," ov_layers_text "${ov_layers_text}")
string(REPLACE "\n" ";" ov_layers_lines "${ov_layers_text}")
set(OV_LAYER_ROWS "")
foreach(line IN LISTS ov_layers_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line MATCHES "^([^: ]+):(.*)$")
    set(row ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" uses)
    separate_arguments(uses UNIX_COMMAND "${uses}")
    list(APPEND OV_LAYER_ROWS ${row})
    set(OV_LAYER_USES_${row} ${uses})
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "LAYERS: a row is \"module: modules it may use\", not \"${line}\"")
  endif()
endforeach()

# ov_module(name dir [EXCLUDE file...]) declares the module of one LAYERS row (the folder
# dir, "src/<row>"): its library ov_<name> takes every source of the folder and its
# subfolders but those of a subfolder with a row of its own; its *_test.cpp files go into
# its test binary <name>_tests. EXCLUDE names files of the folder that belong to no
# module (the program's main.cpp).
set(OV_MODULES "" CACHE INTERNAL "")

function(ov_module name dir)
  cmake_parse_arguments(M "" "" "EXCLUDE" ${ARGN})
  string(REGEX REPLACE "^src/" "" row ${dir})
  if(NOT row IN_LIST OV_LAYER_ROWS)
    message(FATAL_ERROR "ov_module(${name} ${dir}): LAYERS has no row ${row}")
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  foreach(other ${OV_LAYER_ROWS})
    if(other MATCHES "^${row}/")
      list(FILTER all EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${other}/")
      list(FILTER headers EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${other}/")
    endif()
  endforeach()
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
  set(donor ov_pch_lib)
  if(name MATCHES "^tile(_|$)" AND OV_OPTIMISE_TILE)
    target_compile_options(ov_${name} PRIVATE -O1)
    set(donor ov_pch_lib_o1)
  endif()
  ov_speed(ov_${name} ${donor})
  set(OV_MODULES ${OV_MODULES} ${name} CACHE INTERNAL "")
  set(OV_TESTS_${name} ${tests} CACHE INTERNAL "")
  set(OV_HEADERS_${name} ${headers} CACHE INTERNAL "")
  set(OV_MODULE_OF_${row} ${name} CACHE INTERNAL "")
  set(OV_ROW_OF_${name} ${row} CACHE INTERNAL "")
endfunction()

# ov_tile_layers(dir layer...): the World tile (src/world/tile), one module library per
# layer folder, from the kit up in the order of LAYERS: ov_tile_<layer>, compiled in unity
# batches of its own, so no batch mixes layers. The folder's root is the module "tile":
# its test binary tile_tests holds the tests of every layer but those named in
# OV_TILE_LAYER_TESTS, which get a binary of their own, linked to their layer's library
# and those below it alone (see ov_finish_modules).
set(OV_TILE_LAYERS "" CACHE INTERNAL "")
function(ov_tile_layers dir)
  set(all_tests "")
  foreach(l ${ARGN})
    ov_module(tile_${l} ${dir}/${l})
    set(t ${OV_TESTS_tile_${l}})
    if(l IN_LIST OV_TILE_LAYER_TESTS)
      # (those that use the layers above stay in tile_tests)
      foreach(f ${OV_TILE_UPPER_TESTS})
        if(${CMAKE_SOURCE_DIR}/${f} IN_LIST t)
          list(REMOVE_ITEM t ${CMAKE_SOURCE_DIR}/${f})
          list(APPEND all_tests ${CMAKE_SOURCE_DIR}/${f})
        endif()
      endforeach()
      set(OV_TESTS_tile_${l} ${t} CACHE INTERNAL "")
    else()
      list(APPEND all_tests ${t})
      set(OV_TESTS_tile_${l} "" CACHE INTERNAL "")
    endif()
  endforeach()
  ov_module(tile ${dir})
  set(OV_TESTS_tile ${OV_TESTS_tile} ${all_tests} CACHE INTERNAL "")
  set(OV_TILE_LAYERS ${ARGN} CACHE INTERNAL "")
endfunction()
# The layers whose tests link against their own library and those below it alone, and
# the tests of theirs that use a layer above (the water, the driver), in tile_tests instead.
set(OV_TILE_LAYER_TESTS kit ground)
set(OV_TILE_UPPER_TESTS src/world/tile/kit/polyline_test.cpp src/world/tile/ground/fixture_test.cpp
    src/world/tile/ground/tunnels_test.cpp)

# One static library per LAYERS row, ov_<name>_lib, of its module's objects, linked to the
# libraries of the rows it lists (and so to those they list) and to no other: a binary
# that links a row's library alone fails to link when an object it takes needs a row the
# row does not list (scripts/check_layer_links.py judges every module's objects in make
# test). The program links the composition root's library (app); ovcore, every row's
# library, is for the benchmarks, the fuzz targets and the test tools, which reach
# anywhere. The embedded ui/ files (ui_files) sit with base, which declares them.
function(ov_finish_modules)
  foreach(row ${OV_LAYER_ROWS})
    if(NOT OV_MODULE_OF_${row})
      message(FATAL_ERROR "LAYERS: the row ${row} has no module library (ov_module in CMakeLists.txt)")
    endif()
  endforeach()
  set(all "")
  foreach(m ${OV_MODULES})
    set(objs $<TARGET_OBJECTS:ov_${m}>)
    if(m STREQUAL "base")
      list(APPEND objs $<TARGET_OBJECTS:ui_files>)
    endif()
    add_library(ov_${m}_lib STATIC ${objs})
    target_include_directories(ov_${m}_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(ov_${m}_lib PUBLIC ${OV_LIBS} httplib::httplib)
    foreach(use ${OV_LAYER_USES_${OV_ROW_OF_${m}}})
      target_link_libraries(ov_${m}_lib PUBLIC ov_${OV_MODULE_OF_${use}}_lib)
    endforeach()
    list(APPEND all ov_${m}_lib)
  endforeach()
  add_library(ovcore INTERFACE)
  target_link_libraries(ovcore INTERFACE ${all})
  # The objects of every module library, for the link check of LAYERS
  # (scripts/check_layer_links.py reads them from the tree; one that is missing fails it).
  set(lines "")
  foreach(m ${OV_MODULES})
    string(APPEND lines "$<JOIN:$<TARGET_OBJECTS:ov_${m}>,\n>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layer_objects.txt CONTENT "${lines}")
endfunction()

# The rows above a module's own whose libraries its test binary links too, for tests that
# need them (OV_TEST_USES_<name>, module names as in ov_module):
# - the bridge's AI and shortcut tests also check the services' answers built on them;
# - the phone's Hub kinds are tested through the whole dispatcher chain, the social apps'
#   routes in it as the program sets them, and its family AI tests answer through the
#   services' AI routing;
# - the Hub request's tests fill its farm-play hook with the phone's play record, as the
#   program does;
# - the browser's tests see Live TV's pages and rows through its hooks (filled by Live TV);
# - the shared game content's tests fill its hooks as the program does (app::wireFeatures);
# - the truck-game connector's tests run its phone kinds, status and loop with the logbook
#   and the phone apps registered.
set(OV_TEST_USES_bridge services)
set(OV_TEST_USES_hub phone)
set(OV_TEST_USES_phone phone_social services)
set(OV_TEST_USES_browser livetv)
set(OV_TEST_USES_content app)
set(OV_TEST_USES_ats ats_logbook ats_apps)

# The test binaries with a main of their own instead of gtest's: tile_tests
# (src/world/tile/tests_main_test.cpp fills the build's rows and hooks before any test).
set(OV_TEST_OWN_MAIN tile)

# Test processes share the shared sheets they paint through a memo in the build tree
# (src/world/tile/kit/sheet_memo.h), so only the first one paints them.
set(OV_TEST_SHEET_MEMO OV_TEST_SHEET_MEMO=${CMAKE_BINARY_DIR}/test-sheet-memo)

# ctest starts the costliest tests first: by the times its last run in the tree left
# (Testing/Temporary/CTestCostData.txt; make test starts a tree that has none from
# tests/test-costs.txt, the times of a whole run), a test that has a COST of its own by
# that COST. Only the chains of one-at-a-time tests below have one: each is started first.
set(OV_SERIAL_TEST_COST 1000)

# Heavy tests: each builds whole World tiles under the sanitizers (several GB, often a
# second process) or runs over a minute. Each takes one slot of the "heavy" resource, so
# with the resource spec make test writes (its slots from the machine's memory) they run
# at a fixed number at a time from the start, beside the light ones, and memory stays
# bounded. Without a spec file (a plain ctest) the resource is not counted. They start
# by their times like the others (see above), the longest first, so the long ones do not
# end the run alone. Per module, a gtest filter.
set(OV_HEAVY_TESTS_tile "*Fixture*:Gen2WholeTile.*:BuildDriver.*:WaterHostile.*:NightPass.*")
set(OV_HEAVY_TESTS_services "ImportTest.SizesExtensionsAndScaling")
set(OV_HEAVY_TESTS_mods "CcFromDir.LimitAndLinks")
set(OV_HEAVY_TEST RESOURCE_GROUPS heavy:1)

# Tests that check bytes, not memory: the same files from a second process of the test
# binary, on one and on N workers, or the same bytes twice (same_bytes_test_util.h), with
# the second-process tests' child halves. Under the sanitizers they are the costliest
# tests (each builds its tile two or three times, and a second process paints every shared
# sheet afresh), while what they compare does not depend on the sanitizers. With
# OV_BYTE_TESTS_TREE naming a build tree of the same sources without the sanitizers
# (make test: the g++ tree, optimised), this tree runs them from that tree's test binary,
# under the same names, and leaves them out of its own. Every World stage keeps
# whole-tile builds here: most tiles these tests build are also built under the
# sanitizers by a test that stays, of its suite or an end-to-end tile request; the ground
# mountain and greens tiles are checked here through the ground's other fixtures (the
# red rock butte and the lowland), the decoration tile through its crowded
# variant. Per module, a list of Suite.Test names.
set(OV_BYTE_TESTS_tile
  BarriersFixture.ChildBuild BarriersFixture.SameBytesFromASecondProcess BarriersFixture.SameBytesOnOneAndFourWorkers
  BridgesFixture.ChildBuild BridgesFixture.SameBytesFromASecondProcess BridgesFixture.SameBytesOnOneAndFourWorkers
  BuildingsFixture.ChildBuild BuildingsFixture.SameBytesFromASecondProcess BuildingsFixture.SameBytesWithOneAndFourWorkers
  CityFixture.SameBytesWithOneAndFourWorkers
  DecoFixture.ChildBuild DecoFixture.DressedAndSameFilesOnOneAndFourWorkers
  FittingFixture.ChildBuild FittingFixture.SameBytesFromASecondProcess FittingFixture.SameBytesOnEveryRunAndWithAnyWorkers
  FurnitureFixture.ChildBuild FurnitureFixture.ExtrasLinesOneLightPerLampOnAnyWorkers FurnitureFixture.SameBytesFromASecondProcess
  Gen2Determinism.ChildBuild Gen2Determinism.TheSameFilesFromASecondProcess Gen2Determinism.TheSameFilesOnOneAndFourWorkers
  GroundFixture.SameFilesOnOneAndFourWorkers
  GroundFixture.GreensChildBuild GroundFixture.GreensPotsAndBedsSameBytesOnFourWorkersInASecondProcess
  GroundFixture.MountainChildBuild GroundFixture.MountainRocksSnowAndSameBytesOnFourWorkersInASecondProcess
  HomeGlowFiles.ChildBuild HomeGlowFiles.SameFromASecondProcess HomeGlowFiles.SameOnOneAndFourWorkers
  LandFixture.ChildBuild LandFixture.SharedSetFolderAndSameFilesFromASecondProcess
  LandmarksFixture.SameBytesOnOneAndFourWorkers
  MarkingsFixture.BordersChildBuild MarkingsFixture.BordersSameBytesFromASecondProcess MarkingsFixture.BordersSameBytesWithAnyWorkers
  MarkingsFixture.ChildBuild MarkingsFixture.MotorwaySameBytesFromASecondProcess MarkingsFixture.MotorwaySameBytesWithAnyWorkers
  MarkingsFixture.NamesChildBuild MarkingsFixture.NamesSameBytesFromASecondProcess MarkingsFixture.NamesSameBytesWithAnyWorkers
  ParkingFixture.ChildBuild ParkingFixture.GarageStopsAndCarsOnAnyWorkers ParkingFixture.SameBytesFromASecondProcess
  RailAirFixture.ChildBuild RailAirFixture.SameBytesFromASecondProcess RailAirFixture.SameBytesWithAnyWorkers
  RoadLifeFixture.ChildBuild RoadLifeFixture.SameBytesFromASecondProcess
  RoofsFixture.ChildBuild RoofsFixture.SameBytesFromASecondProcess RoofsFixture.SameBytesWithOneAndFourWorkers
  ShopsFixture.ChildBuild ShopsFixture.SameBytesFromASecondProcess ShopsFixture.SameBytesWithOneAndFourWorkers
  StreetSurfaceFixture.ChildBuild StreetSurfaceFixture.SameBytesFromASecondProcess StreetSurfaceFixture.SameBytesOnEveryRunAndWithAnyWorkers
  StreetsFixture.ChildBuild StreetsFixture.SameBytesFromASecondProcess StreetsFixture.SameBytesOnEveryRunAndWithAnyWorkers
  StripsFixture.ChildBuild StripsFixture.SameBytesFromASecondProcess StripsFixture.SameBytesWithAnyWorkers
  TunnelPowerFixture.ChildBuild TunnelPowerFixture.SameBytesFromASecondProcess TunnelPowerFixture.SameBytesOnOneAndFourWorkers
  WaterFixtures.ChildBuild WaterFixtures.SameBytesFromASecondProcess WaterFixtures.SameFilesOnOneAndFourWorkers
  WaterLifeFixture.BasculeBridgeThroughTheDriver WaterLifeFixture.ChildBuild WaterLifeFixture.SameTileAndSetFoldersFromASecondProcess WaterLifeFixture.SameTileAndSetFoldersOnOneAndFourWorkers
)
# The allocator's rules are glibc's, which the sanitizers' own allocator replaces: their
# test runs from that tree too.
set(OV_BYTE_TESTS_base SettleAllocator.LargeBlocksGetPagesOfTheirOwnAfterALargerOneWasFreed)
set(OV_BYTE_TESTS_TREE "" CACHE PATH
    "A build tree of the same sources without sanitizers whose test binaries run OV_BYTE_TESTS_<module>")

# ov_gtest_regex(var filter): the regular expression of a gtest filter's positive patterns.
function(ov_gtest_regex var filter)
  string(REPLACE "." "\\." filter "${filter}")
  string(REPLACE "*" ".*" filter "${filter}")
  string(REPLACE "?" "." filter "${filter}")
  string(REPLACE ":" "|" filter "${filter}")
  set(${var} "^(${filter})$" PARENT_SCOPE)
endfunction()

# ov_byte_tests(module heavy PROPERTIES ...): the module's OV_BYTE_TESTS run from
# OV_BYTE_TESTS_TREE's test binary; those matching the heavy filter take a heavy slot, as
# they would here, except the child halves (run alone, they only skip).
function(ov_byte_tests m heavy)
  cmake_parse_arguments(B "" "" "PROPERTIES" ${ARGN})
  set(target ${m}_tests_unsanitized)
  add_executable(${target} IMPORTED)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${OV_BYTE_TESTS_TREE}/${m}_tests)
  set(heavy_re "^$")
  if(heavy)
    ov_gtest_regex(heavy_re "${heavy}")
  endif()
  set(heavy_tests "")
  set(light_tests "")
  foreach(t ${OV_BYTE_TESTS_${m}})
    if(t MATCHES "${heavy_re}" AND NOT t MATCHES "ChildBuild$")
      list(APPEND heavy_tests ${t})
    else()
      list(APPEND light_tests ${t})
    endif()
  endforeach()
  set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 WORKING_DIRECTORY ${OV_BYTE_TESTS_TREE})
  # (labelled, so `ctest -L unsanitized` runs them alone)
  # (their second processes read the memo's shared sheets: see childPaintsAfresh in
  # src/world/tile/same_bytes_test_util.h)
  # (one variable per property: a test property takes one value)
  set(env ENVIRONMENT OV_TEST_SHEET_MEMO=${OV_BYTE_TESTS_TREE}/test-sheet-memo
          ENVIRONMENT_MODIFICATION OV_TEST_CHILD_SHEETS=set:memo LABELS unsanitized)
  if(heavy_tests)
    list(JOIN heavy_tests ":" f)
    gtest_discover_tests(${target} ${common} TEST_FILTER "${f}" PROPERTIES ${B_PROPERTIES} ${env} ${OV_HEAVY_TEST})
  endif()
  if(light_tests)
    list(JOIN light_tests ":" f)
    gtest_discover_tests(${target} ${common} TEST_FILTER "${f}" PROPERTIES ${B_PROPERTIES} ${env})
  endif()
endfunction()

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
      # Its row's library, and those of the rows above that its tests need (OV_TEST_USES)
      set(core ov_${m}_lib)
      foreach(u ${OV_TEST_USES_${m}})
        list(APPEND core ov_${u}_lib)
      endforeach()
      set(main GTest::gtest_main)
      if(m IN_LIST OV_TEST_OWN_MAIN)
        set(main "")
      endif()
      target_link_libraries(${m}_tests PRIVATE ${OV_STDLIB_FIRST} ${core} ${OV_LIBS} GTest::gtest ${main} httplib::httplib)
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
      if(m MATCHES "^tile(_|$)")
        set(limit 900)
      endif()
      # The test lists are read from the binaries when ctest runs (PRE_TEST), not after
      # every link, so a rebuild does not start each relinked test binary once more.
      set(elsewhere "")
      if(OV_BYTE_TESTS_TREE AND OV_BYTE_TESTS_${m})
        ov_byte_tests(${m} "${OV_HEAVY_TESTS_${m}}" PROPERTIES TIMEOUT ${limit})
        list(JOIN OV_BYTE_TESTS_${m} ":" f)
        set(elsewhere EXCLUDE "${f}")
      endif()
      ov_discover_tests(${m}_tests "${OV_HEAVY_TESTS_${m}}" ${elsewhere} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                        PROPERTIES TIMEOUT ${limit} ENVIRONMENT ${OV_TEST_SHEET_MEMO} ${lock})
    endif()
  endforeach()
endfunction()
