# The product icon in every size, rendered from the one scalable icon at build time: the
# hicolor sizes the packages install, and the panel sizes the executable carries for its tray
# icon (panels draw it at 16 to 48 pixels, often scaled; a 16-pixel image alone turns blurry).
find_program(ORVAN_RSVG_CONVERT rsvg-convert REQUIRED)
set(ORVAN_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/linux/dev.orvan.desktop.svg)
set(ORVAN_ICON_SIZES 16 22 24 32 48 64 128 256 512)
set(ORVAN_TRAY_ICON_SIZES 16 22 24 32 48 64)

set(ORVAN_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_outputs)
foreach(size IN LISTS ORVAN_ICON_SIZES)
  set(png ${ORVAN_ICON_DIR}/${size}x${size}/apps/dev.orvan.desktop.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVAN_ICON_DIR}/${size}x${size}/apps
    COMMAND ${ORVAN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ORVAN_ICON_SVG}
    DEPENDS ${ORVAN_ICON_SVG}
    VERBATIM)
  list(APPEND icon_outputs ${png})
endforeach()
add_custom_target(orvan_icons ALL DEPENDS ${icon_outputs})

set(ORVAN_TRAY_ICONS_CPP ${ORVAN_GEN_DIR}/tray_icons.cpp)
set(tray_pngs)
foreach(size IN LISTS ORVAN_TRAY_ICON_SIZES)
  list(APPEND tray_pngs ${ORVAN_ICON_DIR}/${size}x${size}/apps/dev.orvan.desktop.png)
endforeach()
string(REPLACE ";" "," tray_png_list "${tray_pngs}")
add_custom_command(
  OUTPUT ${ORVAN_TRAY_ICONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DPNGS=${tray_png_list} -DOUT=${ORVAN_TRAY_ICONS_CPP}
          -P ${PROJECT_SOURCE_DIR}/cmake/embed_pngs.cmake
  DEPENDS ${tray_pngs} ${PROJECT_SOURCE_DIR}/cmake/embed_pngs.cmake
  COMMENT "Embedding the tray icon's sizes"
  VERBATIM)
