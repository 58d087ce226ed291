# The processor a build is for, in the two spellings its artifacts use: ORVAN_TARGET_ARCH is the
# kernel's (`uname -m`: x86_64, aarch64, …), which names the bundle and the update's `{{arch}}` and
# platform key; ORVAN_DEB_ARCH is Debian's (amd64, arm64, …), which the package declares.
#
#   orvan_target_arch(<processor> <arch-var>)        CMAKE_SYSTEM_PROCESSOR's spellings
#   orvan_deb_arch(<arch> <deb-var>)                 Debian's name for an ORVAN_TARGET_ARCH

function(orvan_target_arch processor out)
  string(TOLOWER "${processor}" lower)
  if(lower MATCHES "^(x86_64|amd64|x64)$")
    set(arch x86_64)
  elseif(lower MATCHES "^(aarch64|arm64|armv8.*64)$")
    set(arch aarch64)
  elseif(lower MATCHES "^(i[3-6]86|x86)$")
    set(arch i686)
  elseif(lower MATCHES "^(armv7.*|arm)$")
    set(arch armv7)
  elseif(lower MATCHES "^[a-z0-9_]+$")
    set(arch ${lower})
  else()
    message(FATAL_ERROR "no architecture name for the processor '${processor}'")
  endif()
  set(${out} ${arch} PARENT_SCOPE)
endfunction()

function(orvan_deb_arch arch out)
  set(names x86_64=amd64 aarch64=arm64 i686=i386 armv7=armhf ppc64le=ppc64el riscv64=riscv64
            s390x=s390x loongarch64=loong64 mips64el=mips64el)
  foreach(pair IN LISTS names)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 kernel)
    list(GET pair 1 debian)
    if(arch STREQUAL kernel)
      set(${out} ${debian} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no Debian architecture for '${arch}'")
endfunction()

# This build's values. A native build asks dpkg, which knows the machine's own (a 32-bit user
# space on a 64-bit kernel included); a cross build names its target. (A script that includes
# this file for the functions alone has no build.)
if(CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
if(NOT DEFINED ORVAN_TARGET_ARCH)
  orvan_target_arch("${CMAKE_SYSTEM_PROCESSOR}" ORVAN_TARGET_ARCH)
endif()
if(NOT DEFINED ORVAN_DEB_ARCH)
  find_program(ORVAN_DPKG dpkg)
  if(NOT CMAKE_CROSSCOMPILING AND ORVAN_DPKG)
    execute_process(COMMAND ${ORVAN_DPKG} --print-architecture OUTPUT_VARIABLE ORVAN_DEB_ARCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dpkg_result)
    if(NOT dpkg_result EQUAL 0 OR ORVAN_DEB_ARCH STREQUAL "")
      orvan_deb_arch(${ORVAN_TARGET_ARCH} ORVAN_DEB_ARCH)
    endif()
  else()
    orvan_deb_arch(${ORVAN_TARGET_ARCH} ORVAN_DEB_ARCH)
  endif()
endif()
