# Packages for Linux: a Debian package (cpack -G DEB) and the per-user bundle, a ZIP of the
# install tree (cpack -G ZIP). Each package carries an executable that records its own kind,
# so the updater knows which artifact replaces it; the shared files are one component.

set(ORVAN_PACKAGE_KINDS deb bundle)

# The hicolor sizes (cmake/Icons.cmake).
install(DIRECTORY ${ORVAN_ICON_DIR}/ DESTINATION share/icons/hicolor COMPONENT common)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/dev.orvan.desktop.desktop
        DESTINATION share/applications COMPONENT common)
install(FILES ${ORVAN_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps COMPONENT common)
# What software centres list (AppStream).
string(TIMESTAMP ORVAN_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/dev.orvan.desktop.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/dev.orvan.desktop.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/dev.orvan.desktop.metainfo.xml
        DESTINATION share/metainfo COMPONENT common)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/copyright
        DESTINATION share/doc/orvan-desktop COMPONENT common)

# The changelog and the manual page, compressed as Debian policy wants them.
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${changelog}
     "orvan-desktop (${PROJECT_VERSION}) stable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- Orvan Desktop <desktop@orvan.example>  ${changelog_date}\n")
add_custom_command(
  OUTPUT ${changelog}.gz
  COMMAND gzip -n -9 -c ${changelog} > ${changelog}.gz
  DEPENDS ${changelog}
  VERBATIM)
set(manual ${CMAKE_BINARY_DIR}/packaging/orvan-desktop.1.gz)
add_custom_command(
  OUTPUT ${manual}
  COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/packaging/linux/orvan-desktop.1 > ${manual}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/orvan-desktop.1
  VERBATIM)
add_custom_target(orvan_package_docs ALL DEPENDS ${changelog}.gz ${manual})
install(FILES ${changelog}.gz DESTINATION share/doc/orvan-desktop COMPONENT deb)
install(FILES ${manual} DESTINATION share/man/man1 COMPONENT common)

foreach(kind IN LISTS ORVAN_PACKAGE_KINDS)
  # Each kind is built under the executable's own name in a folder of its own, so that the
  # install step strips it like any installed target.
  add_executable(orvan-desktop-${kind} main.cpp)
  set_target_properties(orvan-desktop-${kind} PROPERTIES OUTPUT_NAME orvan-desktop
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/package-${kind})
  target_include_directories(orvan-desktop-${kind} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(orvan-desktop-${kind} PRIVATE ORVAN_ARTIFACT_KIND="${kind}")
  target_link_libraries(orvan-desktop-${kind} PRIVATE orvan_app orvan_platform_gtk)
  install(TARGETS orvan-desktop-${kind} RUNTIME DESTINATION bin COMPONENT ${kind} EXCLUDE_FROM_ALL)
endforeach()

# The package's update helper and the polkit action through which pkexec starts it as root.
install(TARGETS orvan-desktop-update RUNTIME DESTINATION libexec/orvan-desktop COMPONENT deb
        EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/dev.orvan.desktop.update.policy
        DESTINATION share/polkit-1/actions COMPONENT deb)
# The bundle's own version, which its updates compare with the one the manifest announces.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/version "${PROJECT_VERSION}\n")
install(FILES ${CMAKE_BINARY_DIR}/packaging/version DESTINATION share/orvan-desktop
        COMPONENT bundle)

set(CPACK_PACKAGE_NAME orvan-desktop)
set(CPACK_PACKAGE_VENDOR "Orvan")
set(CPACK_PACKAGE_CONTACT "Orvan Desktop <desktop@orvan.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell for the Orvan service")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows the Orvan service, where a fleet of software-producing agents is driven\n"
    "through chat, in a native window, with native notifications, an unread badge,\n"
    "a quick-ask palette, a tray icon, global shortcuts and orvan: links.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ORVAN_SERVICE_ORIGIN}")
set(CPACK_PACKAGE_FILE_NAME orvan-desktop-${PROJECT_VERSION}-linux-${ORVAN_TARGET_ARCH})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_PACKAGE_NAME orvan-desktop)
set(CPACK_DEBIAN_FILE_NAME orvan-desktop_${PROJECT_VERSION}_${ORVAN_DEB_ARCH}.deb)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORVAN_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's self-update hands the new package to apt-get through pkexec. Spell checking
# finds the Turkish and English dictionaries through enchant (libenchant-2-2, which WebKit
# depends on, carries the hunspell provider); without them it checks nothing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, hunspell-tr, hunspell-en-us")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Which components (and install prefix) each generator takes is decided when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/CPackProjectConfig.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
     "  set(CPACK_COMPONENTS_ALL common deb)\n"
     "else()\n"
     "  set(CPACK_COMPONENTS_ALL common bundle)\n"
     "  set(CPACK_PACKAGING_INSTALL_PREFIX \"\")\n"
     "  set(CPACK_PACKAGE_FILE_NAME orvan-desktop-${PROJECT_VERSION}-linux-${ORVAN_TARGET_ARCH}-bundle)\n"
     "endif()\n")
set(CPACK_GENERATOR DEB ZIP)
include(CPack)
