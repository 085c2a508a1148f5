# The sign font blob and the five sign pictures, made at build time and embedded as
# "signfont/ovvf.bin" and "ashsign/<name>.png" (with the faces' licence text beside
# the site fonts'). The blob comes from Debian's DejaVu faces through FreeType
# (cmake/font_gen.cpp); the pictures are drawn with the sign font itself
# (cmake/ashsign_gen.cpp). Sets OV_SIGN_EMBED (the "@name=path" arguments of the embed
# generator) and OV_SIGN_FILES.
find_package(Freetype REQUIRED)
set(_dejavu /usr/share/fonts/truetype/dejavu)
set(_sign_dir ${CMAKE_BINARY_DIR}/generated/signart)
set(_faces hwy=${_dejavu}/DejaVuSans.ttf hwyb=${_dejavu}/DejaVuSans-Bold.ttf
  cond=${_dejavu}/DejaVuSansCondensed.ttf condb=${_dejavu}/DejaVuSansCondensed-Bold.ttf)
set(_face_files ${_dejavu}/DejaVuSans.ttf ${_dejavu}/DejaVuSans-Bold.ttf
  ${_dejavu}/DejaVuSansCondensed.ttf ${_dejavu}/DejaVuSansCondensed-Bold.ttf)
foreach(f ${_face_files})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "sign font: ${f} is missing (run scripts/deps.sh: fonts-dejavu-core, fonts-dejavu-extra)")
  endif()
endforeach()

add_executable(ov_font_gen ${CMAKE_SOURCE_DIR}/cmake/font_gen.cpp)
target_link_libraries(ov_font_gen PRIVATE Freetype::Freetype)
set(OV_SIGN_FONT ${_sign_dir}/ovvf.bin)
add_custom_command(OUTPUT ${OV_SIGN_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_sign_dir}
  COMMAND ov_font_gen ${OV_SIGN_FONT} ${_faces}
  DEPENDS ov_font_gen ${_face_files}
  COMMENT "Making the sign font")

# The picture generator links the font unit itself (and the picture kit it paints with).
add_executable(ov_ashsign_gen ${CMAKE_SOURCE_DIR}/cmake/ashsign_gen.cpp
  ${CMAKE_SOURCE_DIR}/src/world/tile/kit/vector_font.cpp
  ${CMAKE_SOURCE_DIR}/src/world/tile/kit/image_kit.cpp
  ${CMAKE_SOURCE_DIR}/src/world/tile/kit/work_pool.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/thread_class.cpp)
target_include_directories(ov_ashsign_gen PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(ov_ashsign_gen PRIVATE PNG::PNG Threads::Threads)
set_target_properties(ov_ashsign_gen PROPERTIES UNITY_BUILD OFF)
set(_ash_names stop speed glyph_white glyph_black work_ahead)
set(_ash_files "")
foreach(n ${_ash_names})
  list(APPEND _ash_files ${_sign_dir}/ashsign/${n}.png)
endforeach()
add_custom_command(OUTPUT ${_ash_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_sign_dir}/ashsign
  COMMAND ov_ashsign_gen ${OV_SIGN_FONT} ${_sign_dir}/ashsign
  DEPENDS ov_ashsign_gen ${OV_SIGN_FONT}
  COMMENT "Drawing the sign pictures")

set(OV_SIGN_FILES ${OV_SIGN_FONT} ${_ash_files})
set(OV_SIGN_EMBED "@signfont/ovvf.bin=${OV_SIGN_FONT}"
  "@sitefonts/LICENSE_DejaVu.txt=/usr/share/doc/fonts-dejavu-core/copyright")
list(APPEND OV_SIGN_FILES /usr/share/doc/fonts-dejavu-core/copyright)
foreach(n ${_ash_names})
  list(APPEND OV_SIGN_EMBED "@ashsign/${n}.png=${_sign_dir}/ashsign/${n}.png")
endforeach()
