# End-to-end tests: the real binary under Xvfb, one CTest test per file. They all
# use the demo service's fixed loopback ports, so they never run in parallel.
# The notification server and StatusNotifierWatcher the tests put on their bus.
add_executable(dbus-peer ${CMAKE_CURRENT_LIST_DIR}/tools/dbus_peer.cpp)
target_link_libraries(dbus-peer PRIVATE PkgConfig::GIO_UNIX nlohmann_json::nlohmann_json)
# Another X client that holds a key combination, for the global-shortcut tests.
add_executable(x-grab ${CMAKE_CURRENT_LIST_DIR}/tools/x_grab.cpp)
target_link_libraries(x-grab PRIVATE PkgConfig::X11)
# The benchmarks' shortcut clock: a key press through XTest until a window is mapped.
pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
add_executable(x-press-map ${PROJECT_SOURCE_DIR}/bench/tools/x_press_map.cpp)
target_link_libraries(x-press-map PRIVATE PkgConfig::X11 PkgConfig::XTST)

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
    ENVIRONMENT "ORVAN_BINARY=$<TARGET_FILE:orvan-desktop>;ORVAN_DBUS_PEER=$<TARGET_FILE:dbus-peer>;ORVAN_X_GRAB=$<TARGET_FILE:x-grab>")
endforeach()
