# Outside oracles for the tile module's tests: libsquish decodes our DDS levels,
# libsodium's Salsa20 core checks the shapes-file key stream, FreeType's smooth renderer
# checks the sign font's coverage.
# (Debian's libsquish.pc names a wrong prefix, so the library is found directly.)
if(TARGET tile_tests)
  find_library(OV_SQUISH_LIB squish REQUIRED)
  find_library(OV_SODIUM_LIB sodium REQUIRED)
  find_package(Freetype REQUIRED)
  foreach(t tile_tests tile_kit_tests)
    if(TARGET ${t})
      target_link_libraries(${t} PRIVATE ${OV_SQUISH_LIB} ${OV_SODIUM_LIB} Freetype::Freetype)
    endif()
  endforeach()
endif()

# The tile module's objects come first on the tile tests' link line, ahead of the tests'
# own: where both hold a copy of an inline function or template (the linker keeps the
# first it meets), the tile build runs its own, compiled at the module's level, and not
# the test code's, which may be unoptimised (see ov_test_code in cmake/speed.cmake). The
# archive's copies of the same objects are then never taken. A layer's own test binary
# (tile_<layer>_tests) puts the objects of its layer and those below first: all of them,
# used or not, so its link fails when any of them needs a layer above.
# Objects named in link options bring no build order of their own: each binary waits on
# the object libraries it names, so building it alone in a fresh tree finds them made.
set(objs "")
set(obj_targets "")
foreach(l ${OV_TILE_LAYERS})
  list(APPEND objs $<TARGET_OBJECTS:ov_tile_${l}>)
  list(APPEND obj_targets ov_tile_${l})
  if(TARGET tile_${l}_tests)
    target_link_options(tile_${l}_tests BEFORE PRIVATE ${objs})
    add_dependencies(tile_${l}_tests ${obj_targets})
  endif()
endforeach()
if(TARGET tile_tests)
  target_link_options(tile_tests BEFORE PRIVATE ${objs})
  add_dependencies(tile_tests ${obj_targets})
endif()
