# The truck phone's dating-chat data (data/atsbramb/, written by scripts/atsbramb_data.py),
# embedded as "atsbramb/bramblo.json" and "atsbramb/p/<name>.jpg". Sets OV_BRAMB_EMBED
# (the "@name=path" arguments of the embed generator) and OV_BRAMB_FILES.
file(GLOB OV_BRAMB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/atsbramb/bramblo.json
     ${CMAKE_SOURCE_DIR}/data/atsbramb/p/*.jpg)
set(OV_BRAMB_EMBED "")
foreach(f ${OV_BRAMB_FILES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/data ${f})
  list(APPEND OV_BRAMB_EMBED "@${rel}=${f}")
endforeach()
