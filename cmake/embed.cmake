# ov_embed(target dir [ROOT extra_dir FILES f...]): every file below dir (but its npm
# manifest and packages) becomes a byte array reachable through
# ov::embeddedFile("relative/name"); the FILES, named relative to extra_dir, too.
function(ov_embed target dir)
  cmake_parse_arguments(E "" "ROOT" "FILES" ${ARGN})
  add_executable(ov_embed_gen ${CMAKE_SOURCE_DIR}/cmake/embed_gen.cpp)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  list(FILTER files EXCLUDE REGEX "^${dir}/(node_modules/|package\\.json$|package-lock\\.json$)")
  set(extra "")
  if(E_FILES)
    set(extra --root=${E_ROOT} ${E_FILES})
  endif()
  set(out ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  include(${CMAKE_SOURCE_DIR}/cmake/icons.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/sign_art.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/atsbramb.cmake)
  add_custom_command(OUTPUT ${out}
    COMMAND ov_embed_gen ${out} ${dir} ${files} ${OV_ICON_EMBED} ${OV_SIGN_EMBED} ${OV_BRAMB_EMBED} ${extra}
    DEPENDS ov_embed_gen ${files} ${E_FILES} ${OV_ICON_FILES} ${OV_SIGN_FILES} ${OV_BRAMB_FILES}
    COMMENT "Embedding ${dir}")
  add_library(${target} OBJECT ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
