# The folders tests and benchmarks use (the source root, the build root, the made icons,
# the programs they start) live in one small source made for each build tree, not in -D
# definitions: only that object names the clone's folders, so every other object is the
# same in a clone elsewhere and ccache reuses it.
# ov_build_paths(target): the target's files may use OV_SOURCE_DIR, OV_BINARY_DIR,
# OV_ICON_DIR, OV_PROGRAM and OV_FAKE_SERVER (tests/tools/build_paths.h, included in each).
set(ov_build_paths_cpp ${CMAKE_BINARY_DIR}/generated/build_paths.cpp)
function(ov_build_paths target)
  target_link_libraries(${target} PRIVATE ov_build_paths)
  target_compile_options(${target} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/tools/build_paths.h)
endfunction()

# a path as the text of a C string literal
function(ov_c_string var value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${var} "\"${value}\"" PARENT_SCOPE)
endfunction()

add_library(ov_build_paths STATIC EXCLUDE_FROM_ALL ${ov_build_paths_cpp})
set_source_files_properties(${ov_build_paths_cpp} PROPERTIES GENERATED ON SKIP_PRECOMPILE_HEADERS ON
                            SKIP_UNITY_BUILD_INCLUSION ON)
target_compile_options(ov_build_paths PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/tools/build_paths.h)
ov_c_string(ov_src "${CMAKE_SOURCE_DIR}")
ov_c_string(ov_bin "${CMAKE_BINARY_DIR}")
ov_c_string(ov_icons "${CMAKE_BINARY_DIR}/generated/icons")
# (target paths are known when the build files are written; the fake server exists only with the tests)
set(ov_prog "$<TARGET_FILE:daderururariz>")
set(ov_fake "$<$<TARGET_EXISTS:fake_dedicated_server>:$<TARGET_FILE:fake_dedicated_server>>")
file(GENERATE OUTPUT ${ov_build_paths_cpp} CONTENT "// Made by cmake/build_paths.cmake: this build tree's folders.
const char* buildpaths::sourceDir() { return ${ov_src}; }
const char* buildpaths::binaryDir() { return ${ov_bin}; }
const char* buildpaths::iconDir() { return ${ov_icons}; }
const char* buildpaths::program() { return \"${ov_prog}\"; }
const char* buildpaths::fakeServer() { return \"${ov_fake}\"; }
")
