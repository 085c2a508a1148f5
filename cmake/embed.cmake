# ov_embed(target dir): every file below dir becomes a byte array reachable
# through ov::embeddedFile("relative/name").
function(ov_embed target dir)
  add_executable(ov_embed_gen ${CMAKE_SOURCE_DIR}/cmake/embed_gen.cpp)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*)
  set(out ${CMAKE_BINARY_DIR}/generated/${target}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ov_embed_gen ${out} ${dir} ${files}
    DEPENDS ov_embed_gen ${files}
    COMMENT "Embedding ${dir}")
  add_library(${target} OBJECT ${out})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
endfunction()
