# The look icons, made at build time from ui/logo.png by cmake/icon_gen.cpp and
# embedded as "winres/icons/vorn_<look>.ico". Sets OV_ICON_EMBED (the "@name=path"
# arguments of the embed generator) and OV_ICON_FILES.
add_executable(ov_icon_gen ${CMAKE_SOURCE_DIR}/cmake/icon_gen.cpp)
target_link_libraries(ov_icon_gen PRIVATE PNG::PNG)
set(_icon_dir ${CMAKE_BINARY_DIR}/generated/icons)
set(OV_ICON_FILES "")
set(OV_ICON_EMBED "")
foreach(look ovblue golden glacier meadow dusk mono classic)
  list(APPEND OV_ICON_FILES ${_icon_dir}/vorn_${look}.ico)
  list(APPEND OV_ICON_EMBED "@winres/icons/vorn_${look}.ico=${_icon_dir}/vorn_${look}.ico")
endforeach()
add_custom_command(OUTPUT ${OV_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_icon_dir}
  COMMAND ov_icon_gen ${CMAKE_SOURCE_DIR}/ui/logo.png ${_icon_dir}
  DEPENDS ov_icon_gen ${CMAKE_SOURCE_DIR}/ui/logo.png
  COMMENT "Making the look icons")
