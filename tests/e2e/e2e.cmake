# End-to-end tests: the real binary under Xvfb or a headless KWin (wayland.test.mjs), one
# CTest test per file. They all use the demo service's fixed loopback ports, so they never run
# in parallel.
# The notification server and StatusNotifierWatcher the tests put on their bus.
add_executable(dbus-peer ${CMAKE_CURRENT_LIST_DIR}/tools/dbus_peer.cpp)
target_include_directories(dbus-peer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(dbus-peer PRIVATE PkgConfig::GIO_UNIX nlohmann_json::nlohmann_json)
# Pictures of the KWin session, for the Wayland tests.
add_executable(kwin-screenshot ${CMAKE_CURRENT_LIST_DIR}/tools/kwin_screenshot.cpp)
target_link_libraries(kwin-screenshot PRIVATE PkgConfig::GIO_UNIX)
# Key presses into the KWin session that its global shortcuts see: KWin's fake-input protocol,
# whose client code wayland-scanner makes from the XML that plasma-wayland-protocols ships.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER_FROM_PC wayland-scanner wayland_scanner)
find_program(WAYLAND_SCANNER NAMES wayland-scanner HINTS ${WAYLAND_SCANNER_FROM_PC} REQUIRED)
find_file(KWIN_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols
          PATH_SUFFIXES plasma-wayland-protocols REQUIRED)
set(fake_input_gen ${CMAKE_CURRENT_BINARY_DIR}/fake-input)
add_custom_command(
  OUTPUT ${fake_input_gen}/fake-input-client-protocol.h ${fake_input_gen}/fake-input-protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fake_input_gen}
  COMMAND ${WAYLAND_SCANNER} client-header ${KWIN_FAKE_INPUT_XML}
          ${fake_input_gen}/fake-input-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${KWIN_FAKE_INPUT_XML}
          ${fake_input_gen}/fake-input-protocol.c
  DEPENDS ${KWIN_FAKE_INPUT_XML}
  COMMENT "Generating the fake-input protocol's client code")
add_executable(kwin-fake-input ${CMAKE_CURRENT_LIST_DIR}/tools/kwin_fake_input.cpp
               ${fake_input_gen}/fake-input-protocol.c)
target_include_directories(kwin-fake-input PRIVATE ${fake_input_gen})
target_link_libraries(kwin-fake-input PRIVATE PkgConfig::WAYLAND_CLIENT)
# A launcher that starts a command with an xdg-activation token it was granted, as a desktop's
# launcher does; its window is an xdg-shell toplevel.
find_file(XDG_ACTIVATION_XML xdg-activation-v1.xml PATHS /usr/share/wayland-protocols
          PATH_SUFFIXES staging/xdg-activation REQUIRED)
find_file(XDG_SHELL_XML xdg-shell.xml PATHS /usr/share/wayland-protocols
          PATH_SUFFIXES stable/xdg-shell REQUIRED)
set(activation_gen ${CMAKE_CURRENT_BINARY_DIR}/activation-launch)
set(activation_sources)
foreach(xml ${XDG_ACTIVATION_XML} ${XDG_SHELL_XML})
  get_filename_component(protocol ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${activation_gen}/${protocol}-client-protocol.h ${activation_gen}/${protocol}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${activation_gen}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${activation_gen}/${protocol}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${activation_gen}/${protocol}-protocol.c
    DEPENDS ${xml}
    COMMENT "Generating the ${protocol} protocol's client code")
  list(APPEND activation_sources ${activation_gen}/${protocol}-client-protocol.h
       ${activation_gen}/${protocol}-protocol.c)
endforeach()
add_executable(kwin-activation-launch ${CMAKE_CURRENT_LIST_DIR}/tools/activation_launch.cpp
               ${activation_sources})
target_include_directories(kwin-activation-launch PRIVATE ${activation_gen})
target_link_libraries(kwin-activation-launch PRIVATE PkgConfig::WAYLAND_CLIENT)
# An application of the portal's global shortcuts, to see those presses arrive.
add_executable(portal-shortcuts ${CMAKE_CURRENT_LIST_DIR}/tools/portal_shortcuts.cpp)
target_link_libraries(portal-shortcuts PRIVATE PkgConfig::GIO_UNIX nlohmann_json::nlohmann_json)
# Another X client that holds a key combination, for the global-shortcut tests.
add_executable(x-grab ${CMAKE_CURRENT_LIST_DIR}/tools/x_grab.cpp)
target_link_libraries(x-grab PRIVATE PkgConfig::X11)
# A file manager's drag: offers files as text/uri-list and starts the drag the test's pointer
# makes on it.
add_executable(drag-source ${CMAKE_CURRENT_LIST_DIR}/tools/drag_source.cpp)
target_link_libraries(drag-source PRIVATE PkgConfig::GTK3)
# An image editor's copy: a picture and a text on the clipboard at once.
add_executable(clipboard-owner ${CMAKE_CURRENT_LIST_DIR}/tools/clipboard_owner.cpp)
target_link_libraries(clipboard-owner PRIVATE PkgConfig::GTK3)
# The benchmarks' shortcut clock: a key press through XTest until a window is mapped.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
add_executable(x-press-map ${PROJECT_SOURCE_DIR}/bench/tools/x_press_map.cpp)
target_link_libraries(x-press-map PRIVATE PkgConfig::X11 PkgConfig::XTST)
# Its Wayland counterpart: a press through KWin's fake input until KWin adds the layer-shell
# surface of a process (the palette there), told by a KWin script over D-Bus.
add_executable(kwin-press-map ${PROJECT_SOURCE_DIR}/bench/tools/kwin_press_map.cpp
               ${fake_input_gen}/fake-input-protocol.c)
target_include_directories(kwin-press-map PRIVATE ${fake_input_gen})
target_link_libraries(kwin-press-map PRIVATE PkgConfig::WAYLAND_CLIENT PkgConfig::GIO_UNIX)

# The self-update test: two releases of the bundle, 0.3.0 and 0.3.1, that differ from the
# shell only in their deployment values: the test update server on 127.0.0.1:48170, its test
# authority, and a key pair made here (its secret half stays in this build folder).
set(ORVAN_E2E_UPDATE ${CMAKE_BINARY_DIR}/e2e-update)
execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/tools/make_update_keys.sh ${ORVAN_E2E_UPDATE}
                RESULT_VARIABLE keys_made)
if(NOT keys_made EQUAL 0)
  message(FATAL_ERROR "the self-update test's keys could not be made (minisign, openssl)")
endif()
file(READ ${ORVAN_E2E_UPDATE}/update.pub.b64 e2e_update_key)
foreach(version 0.3.0 0.3.1)
  orvan_build_config_source(${ORVAN_E2E_UPDATE}/build_config_${version}.cpp
    VERSION ${version}
    UPDATE_ENDPOINT "https://127.0.0.1:48170/files/latest.json"
    UPDATE_PUBLIC_KEY "${e2e_update_key}"
    UPDATE_CA_FILE "${ORVAN_E2E_UPDATE}/ca.pem")
  add_executable(orvan-desktop-e2e-${version} ${PROJECT_SOURCE_DIR}/src/main.cpp
                 ${ORVAN_E2E_UPDATE}/build_config_${version}.cpp)
  set_target_properties(orvan-desktop-e2e-${version} PROPERTIES OUTPUT_NAME orvan-desktop
                        RUNTIME_OUTPUT_DIRECTORY ${ORVAN_E2E_UPDATE}/${version})
  target_include_directories(orvan-desktop-e2e-${version} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(orvan-desktop-e2e-${version} PRIVATE ORVAN_ARTIFACT_KIND="bundle")
  target_link_libraries(orvan-desktop-e2e-${version} PRIVATE orvan_app orvan_platform_gtk)
endforeach()

# A Debian-package release of 0.3.0 whose updates reach the test's stand-ins for pkexec and
# apt-get (written by the test into stand-ins/), and the update helper built for it with the
# test key: only this configuration names other programs than pkexec and apt-get.
set(ORVAN_E2E_STAND_INS ${ORVAN_E2E_UPDATE}/stand-ins)
orvan_build_config_source(${ORVAN_E2E_UPDATE}/build_config_deb.cpp
  VERSION 0.3.0
  UPDATE_ENDPOINT "https://127.0.0.1:48170/files/latest.json"
  UPDATE_PUBLIC_KEY "${e2e_update_key}"
  UPDATE_CA_FILE "${ORVAN_E2E_UPDATE}/ca.pem"
  UPDATE_PKEXEC "${ORVAN_E2E_STAND_INS}/pkexec"
  UPDATE_HELPER "${ORVAN_E2E_UPDATE}/deb/orvan-desktop-update")
add_executable(orvan-desktop-e2e-deb ${PROJECT_SOURCE_DIR}/src/main.cpp
               ${ORVAN_E2E_UPDATE}/build_config_deb.cpp)
set_target_properties(orvan-desktop-e2e-deb PROPERTIES OUTPUT_NAME orvan-desktop
                      RUNTIME_OUTPUT_DIRECTORY ${ORVAN_E2E_UPDATE}/deb)
target_include_directories(orvan-desktop-e2e-deb PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(orvan-desktop-e2e-deb PRIVATE ORVAN_ARTIFACT_KIND="deb")
target_link_libraries(orvan-desktop-e2e-deb PRIVATE orvan_app orvan_platform_gtk)
add_executable(orvan-desktop-update-e2e ${PROJECT_SOURCE_DIR}/src/update_helper.cpp
               ${ORVAN_E2E_UPDATE}/build_config_deb.cpp)
set_target_properties(orvan-desktop-update-e2e PROPERTIES OUTPUT_NAME orvan-desktop-update
                      RUNTIME_OUTPUT_DIRECTORY ${ORVAN_E2E_UPDATE}/deb)
target_include_directories(orvan-desktop-update-e2e PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(orvan-desktop-update-e2e PRIVATE
  ORVAN_HELPER_INSTALL_PROGRAM="${ORVAN_E2E_STAND_INS}/apt-get"
  ORVAN_HELPER_WORK_ROOT="${ORVAN_E2E_UPDATE}/helper-work")
target_link_libraries(orvan-desktop-update-e2e PRIVATE orvan_update)

file(GLOB ORVAN_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.mjs)
foreach(test_file ${ORVAN_E2E_TESTS})
  get_filename_component(name ${test_file} NAME)
  string(REPLACE ".test.mjs" "" name ${name})
  add_test(NAME e2e.${name}
           COMMAND ${NODE_EXECUTABLE} --test --test-concurrency=1 ${test_file})
  set_tests_properties(e2e.${name} PROPERTIES
    LABELS e2e
    RESOURCE_LOCK loopback-service-ports
    TIMEOUT 900
    ENVIRONMENT "ORVAN_BINARY=$<TARGET_FILE:orvan-desktop>;ORVAN_DBUS_PEER=$<TARGET_FILE:dbus-peer>;ORVAN_X_GRAB=$<TARGET_FILE:x-grab>;ORVAN_KWIN_SCREENSHOT=$<TARGET_FILE:kwin-screenshot>;ORVAN_KWIN_FAKE_INPUT=$<TARGET_FILE:kwin-fake-input>;ORVAN_ACTIVATION_LAUNCH=$<TARGET_FILE:kwin-activation-launch>;ORVAN_PORTAL_SHORTCUTS=$<TARGET_FILE:portal-shortcuts>;ORVAN_DRAG_SOURCE=$<TARGET_FILE:drag-source>;ORVAN_CLIPBOARD_OWNER=$<TARGET_FILE:clipboard-owner>;ORVAN_E2E_UPDATE=${ORVAN_E2E_UPDATE};ORVAN_TARGET_ARCH=${ORVAN_TARGET_ARCH};ORVAN_DEB_ARCH=${ORVAN_DEB_ARCH}")
endforeach()
