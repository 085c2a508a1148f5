# Every source of the program compiled on its own: syntax only, without the
# precompiled header and outside any unity batch, with its module's flags. A source that
# compiles only inside its batch (a header it uses but names nowhere, found in a file
# before it) fails target alone_check, which the test build (make test) builds with the
# rest. Each source leaves a stamp with the headers it read (a depfile), so a second
# build compiles again only the sources that changed or whose headers did; the checks go
# through ccache as the build's compiles do, so a second clone finds them there.
option(OV_ALONE_STEP "Build alone_check (every program source compiled alone) with the test build" ${OV_TESTS})

# ov_alone_check(target...): the sources of every module library and of the targets named
# (the program's own main.cpp, the JSON templates).
function(ov_alone_check)
  separate_arguments(cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  set(stamps "")
  set(targets "")
  foreach(m ${OV_MODULES})
    list(APPEND targets ov_${m})
  endforeach()
  foreach(t ${targets} ${ARGN})
    get_target_property(srcs ${t} SOURCES)
    set(flags
      "$<TARGET_PROPERTY:${t},COMPILE_OPTIONS>"
      "$<$<BOOL:$<JOIN:$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>,>>:-D$<JOIN:$<TARGET_PROPERTY:${t},COMPILE_DEFINITIONS>,$<SEMICOLON>-D>>"
      "-I$<JOIN:$<TARGET_PROPERTY:${t},INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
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
      set(stamp ${CMAKE_BINARY_DIR}/alone/${rel}.ok)
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${ov_ccache} ${CMAKE_CXX_COMPILER} ${cxx_flags} -std=c++20 ${flags} ${own}
                -fsyntax-only -MD -MF ${stamp}.d -MT ${stamp} ${s}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${s}
        DEPFILE ${stamp}.d
        COMMENT "Compiling ${rel} alone"
        VERBATIM COMMAND_EXPAND_LISTS)
      list(APPEND stamps ${stamp})
    endforeach()
  endforeach()
  set(all "")
  if(OV_ALONE_STEP)
    set(all ALL)
  endif()
  add_custom_target(alone_check ${all} DEPENDS ${stamps})
endfunction()
