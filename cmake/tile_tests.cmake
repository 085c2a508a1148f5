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
