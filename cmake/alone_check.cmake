# Every source of the program and of its module tests, and every header under src/,
# compiled on its own: syntax only, without the precompiled header and outside any unity
# batch, with its module's (or its test binary's) flags. A source that compiles only inside
# its batch, or a header that compiles only after another (one it uses but names nowhere,
# found by luck of include order), fails target alone_check, which the test build (make
# test) builds with the rest. A header is
# compiled as a unit of one line that includes it (build/alone/headers/<path>.cpp); a test
# helper (*_test_util.h, *_test_env.h, test_*.h) with the flags of its module's test
# binary. Each compile leaves a stamp with the headers it read (a depfile), so a second
# build compiles again only what changed or whose headers did; the checks go through
# ccache as the build's compiles do, so a second clone finds them there.
option(OV_ALONE_STEP "Build alone_check (every program source and header compiled alone) with the test build" ${OV_TESTS})

# ov_alone_unit(target file stamp extra...): one syntax-only compile of file with the
# flags of target (and the file's own, for a source), leaving stamp; appends the stamp to
# the caller's `stamps`.
function(ov_alone_unit t file stamp label)
  separate_arguments(cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  # (an option written "SHELL:…" is the code generator's to split; none of them matters to
  # a syntax check)
  set(flags
    "$<FILTER:$<TARGET_PROPERTY:${t},COMPILE_OPTIONS>,EXCLUDE,^SHELL:>"
    "$<$<BOOL:$<JOIN:$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>,>>:-D$<JOIN:$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>,$<SEMICOLON>-D>>"
    "-I$<JOIN:$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${ov_ccache} ${CMAKE_CXX_COMPILER} ${cxx_flags} -std=c++20 ${flags} ${ARGN}
            -fsyntax-only -MD -MF ${stamp}.d -MT ${stamp} ${file}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${file}
    DEPFILE ${stamp}.d
    COMMENT "Compiling ${label} alone"
    VERBATIM COMMAND_EXPAND_LISTS)
  set(stamps ${stamps} ${stamp} PARENT_SCOPE)
endfunction()

# ov_alone_check(target...): the sources and headers of every module library, and the
# sources of the targets named (the program's own main.cpp, the JSON templates).
function(ov_alone_check)
  set(stamps "")
  set(targets "")
  foreach(m ${OV_MODULES})
    list(APPEND targets ov_${m})
  endforeach()
  foreach(t ${targets} ${ARGN})
    get_target_property(srcs ${t} SOURCES)
    foreach(s ${srcs})
      if(NOT IS_ABSOLUTE ${s})
        set(s ${CMAKE_SOURCE_DIR}/${s})
      endif()
      if(NOT s MATCHES "^${CMAKE_SOURCE_DIR}/src/.*\\.cpp$")
        continue()  # (the empty stand-in of a module without sources)
      endif()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
      get_source_file_property(own_opts ${s} COMPILE_OPTIONS)
      get_source_file_property(own_defs ${s} COMPILE_DEFINITIONS)
      set(own "")
      if(own_opts)
        list(APPEND own ${own_opts})
      endif()
      if(own_defs)
        foreach(d ${own_defs})
          list(APPEND own "-D${d}")
        endforeach()
      endif()
      ov_alone_unit(${t} ${s} ${CMAKE_BINARY_DIR}/alone/${rel}.ok ${rel} ${own})
    endforeach()
  endforeach()
  # The module tests' sources, with the flags of their test binary: their batches shift as
  # files grow, so a test that finds an include in its batch neighbour breaks a later clone.
  if(OV_TESTS)
    foreach(m ${OV_MODULES})
      foreach(s ${OV_TESTS_${m}})
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
        ov_alone_unit(${m}_tests ${s} ${CMAKE_BINARY_DIR}/alone/${rel}.ok ${rel})
      endforeach()
    endforeach()
  endif()
  # The headers: a unit that includes only the header, with nothing of its own to use.
  foreach(m ${OV_MODULES})
    set(test_target "")
    if(OV_TESTS AND OV_TESTS_${m})
      set(test_target ${m}_tests)
    elseif(OV_TESTS AND m MATCHES "^tile_")
      set(test_target tile_tests)  # (the tests of the layers without a binary of their own)
    endif()
    foreach(h ${OV_HEADERS_${m}})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${h})
      get_filename_component(name ${h} NAME)
      set(t ov_${m})
      if(name MATCHES "(_test_util|_test_env)\\.h$|^test_.*\\.h$")
        if(NOT test_target)
          continue()  # (a tree without tests)
        endif()
        set(t ${test_target})
      endif()
      set(unit ${CMAKE_BINARY_DIR}/alone/headers/${rel}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${rel}\"\n" @ONLY)
      ov_alone_unit(${t} ${unit} ${CMAKE_BINARY_DIR}/alone/headers/${rel}.ok src/${rel} -Wno-unused)
    endforeach()
  endforeach()
  set(all "")
  if(OV_ALONE_STEP)
    set(all ALL)
  endif()
  add_custom_target(alone_check ${all} DEPENDS ${stamps})
endfunction()
