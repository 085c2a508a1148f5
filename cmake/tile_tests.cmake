# Outside oracles for the tile module's tests: libsquish decodes our DDS levels,
# libsodium's Salsa20 core checks the shapes-file key stream, FreeType's smooth renderer
# checks the sign font's coverage.
# (Debian's libsquish.pc names a wrong prefix, so the library is found directly.)
if(TARGET tile_tests)
  find_library(OV_SQUISH_LIB squish REQUIRED)
  find_library(OV_SODIUM_LIB sodium REQUIRED)
  find_package(Freetype REQUIRED)
  target_link_libraries(tile_tests PRIVATE ${OV_SQUISH_LIB} ${OV_SODIUM_LIB} Freetype::Freetype)
endif()

# The tile module's objects come first on the tile tests' link line, ahead of the tests'
# own: where both hold a copy of an inline function or template (the linker keeps the
# first it meets), the tile build runs its own, compiled at the module's level, and not
# the test code's, which may be unoptimised (see ov_test_code in cmake/speed.cmake). The
# archive's copies of the same objects are then never taken.
if(TARGET tile_tests)
  target_link_options(tile_tests BEFORE PRIVATE $<TARGET_OBJECTS:ov_tile>)
endif()
