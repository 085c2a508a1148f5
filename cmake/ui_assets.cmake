# Web assets from npm (ui/package.json, installed by scripts/deps.sh with `npm ci`),
# copied at build time into the folder embedded beside ui/: the site fonts under
# sitefonts/ with their licence texts, and hls.js. Without ui/node_modules (deps.sh not
# run yet) the program builds without them and /fonts/ answers 404.
set(OV_UI_NPM ${CMAKE_SOURCE_DIR}/ui/node_modules)
set(OV_UI_ASSETS ${CMAKE_BINARY_DIR}/ui-assets)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/package-lock.json)

# embedded name | file below ui/node_modules
set(OV_UI_ASSET_TABLE
  "sitefonts/unbounded-800.woff|@fontsource/unbounded/files/unbounded-latin-800-normal.woff"
  "sitefonts/barlow-regular.woff|@fontsource/barlow/files/barlow-latin-400-normal.woff"
  "sitefonts/barlow-medium.woff|@fontsource/barlow/files/barlow-latin-500-normal.woff"
  "sitefonts/barlow-semibold.woff|@fontsource/barlow/files/barlow-latin-600-normal.woff"
  "sitefonts/barlow-bold.woff|@fontsource/barlow/files/barlow-latin-700-normal.woff"
  "sitefonts/barlowcondensed-semibold.woff|@fontsource/barlow-condensed/files/barlow-condensed-latin-600-normal.woff"
  "sitefonts/barlowcondensed-bold.woff|@fontsource/barlow-condensed/files/barlow-condensed-latin-700-normal.woff"
  "sitefonts/kaushanscript-regular.woff|@fontsource/kaushan-script/files/kaushan-script-latin-400-normal.woff"
  "sitefonts/jetbrainsmono-regular.woff|@fontsource/jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff"
  "sitefonts/jetbrainsmono-bold.woff|@fontsource/jetbrains-mono/files/jetbrains-mono-latin-700-normal.woff"
  "sitefonts/OFL_Unbounded.txt|@fontsource/unbounded/LICENSE"
  "sitefonts/OFL_Barlow.txt|@fontsource/barlow/LICENSE"
  "sitefonts/OFL_BarlowCondensed.txt|@fontsource/barlow-condensed/LICENSE"
  "sitefonts/OFL_KaushanScript.txt|@fontsource/kaushan-script/LICENSE"
  "sitefonts/OFL_JetBrainsMono.txt|@fontsource/jetbrains-mono/LICENSE"
  "hls.min.js|hls.js/dist/hls.min.js"
  "hls.js.LICENSE.txt|hls.js/LICENSE")

set(OV_UI_ASSET_FILES "")
foreach(row ${OV_UI_ASSET_TABLE})
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 name)
  list(GET parts 1 from)
  if(NOT EXISTS ${OV_UI_NPM}/${from})
    message(WARNING "ui assets: ${OV_UI_NPM}/${from} is missing (run scripts/deps.sh); built without it")
    continue()
  endif()
  add_custom_command(OUTPUT ${OV_UI_ASSETS}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${OV_UI_NPM}/${from} ${OV_UI_ASSETS}/${name}
    DEPENDS ${OV_UI_NPM}/${from})
  list(APPEND OV_UI_ASSET_FILES ${OV_UI_ASSETS}/${name})
endforeach()
