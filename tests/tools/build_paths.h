// The folders of this build tree, for tests and benchmarks (cmake/build_paths.cmake makes
// their definitions and includes this file in every source of a target that uses them).
#ifndef OV_BUILD_PATHS_H
#define OV_BUILD_PATHS_H
namespace buildpaths {
const char* sourceDir();   // the source root
const char* binaryDir();   // the build tree's root
const char* iconDir();     // the look icons made at build time
const char* program();     // the program under test
const char* fakeServer();  // the tests' stand-in dedicated server ("" without the tests)
}  // namespace buildpaths
#define OV_SOURCE_DIR (::buildpaths::sourceDir())
#define OV_BINARY_DIR (::buildpaths::binaryDir())
#define OV_ICON_DIR (::buildpaths::iconDir())
#define OV_PROGRAM (::buildpaths::program())
#define OV_FAKE_SERVER (::buildpaths::fakeServer())
#endif
