# Builds the local pages with Vite and turns the result, together with the page
# bridge, into a C++ source that the executable carries.
find_program(NODE_EXECUTABLE node REQUIRED)
find_program(NPX_EXECUTABLE npx REQUIRED)

file(GLOB_RECURSE ORVAN_WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js ${CMAKE_SOURCE_DIR}/web/*.mjs
  ${CMAKE_SOURCE_DIR}/web/*.css)
list(FILTER ORVAN_WEB_SOURCES EXCLUDE REGEX "/web/(dist|node_modules)/")

set(ORVAN_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(ORVAN_EMBEDDED_CPP ${ORVAN_GEN_DIR}/embedded_assets.cpp)

add_custom_command(
  OUTPUT ${ORVAN_EMBEDDED_CPP}
  COMMAND ${CMAKE_COMMAND} -E env ORVAN_DEFAULT_SERVER_URL=${ORVAN_DEFAULT_SERVER_URL}
          ORVAN_API_ORIGIN=${ORVAN_API_ORIGIN}
          ${NPX_EXECUTABLE} --no-install vite build --logLevel warn --outDir ${ORVAN_WEB_DIST} --emptyOutDir
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs
          ${ORVAN_WEB_DIST} ${CMAKE_SOURCE_DIR}/web/bridge ${ORVAN_EMBEDDED_CPP}
  DEPENDS ${ORVAN_WEB_SOURCES} ${CMAKE_SOURCE_DIR}/vite.config.mjs ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Building and embedding the local pages"
  VERBATIM)
