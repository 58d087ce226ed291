# cmake -P: the architecture names each processor spelling gives, and the refusals.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TargetArch.cmake)

set(cases
    "x86_64|x86_64|amd64" "AMD64|x86_64|amd64" "amd64|x86_64|amd64" "aarch64|aarch64|arm64"
    "arm64|aarch64|arm64" "ARM64|aarch64|arm64" "riscv64|riscv64|riscv64"
    "ppc64le|ppc64le|ppc64el" "i686|i686|i386" "armv7l|armv7|armhf")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 processor)
  list(GET case 1 want_arch)
  list(GET case 2 want_deb)
  orvan_target_arch("${processor}" arch)
  orvan_deb_arch("${arch}" deb)
  if(NOT arch STREQUAL want_arch OR NOT deb STREQUAL want_deb)
    message(FATAL_ERROR "${processor}: ${arch}/${deb}, want ${want_arch}/${want_deb}")
  endif()
endforeach()

# A name that could carry a path into file names is refused.
foreach(bad "x86/64" "../arm" "")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DPROCESSOR=${bad} -P ${CMAKE_CURRENT_LIST_DIR}/target_arch_one.cmake
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    message(FATAL_ERROR "processor '${bad}' was given a name")
  endif()
endforeach()
message(STATUS "target_arch: all names as expected")
