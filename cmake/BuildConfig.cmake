# The deployment values are compiled into one source file, so that a build with other values
# (the end-to-end tests' self-update releases) recompiles that file alone.
#
#   orvan_build_config_source(<output.cpp> [VERSION v] [UPDATE_ENDPOINT url]
#                             [UPDATE_PUBLIC_KEY base64] [UPDATE_CA_FILE path]
#                             [UPDATE_PKEXEC path] [UPDATE_HELPER path])
#
# UPDATE_PKEXEC and UPDATE_HELPER (how a Debian package's update reaches root) are given only by
# the end-to-end tests' builds; every package uses pkexec and the helper it installs.
#
# Without options it writes this build's values. An executable that lists such a file among its
# own sources uses its values: the linker then takes nothing from the orvan_build_config archive,
# whose one object defines the same names.
function(orvan_build_config_source output)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "VERSION;UPDATE_ENDPOINT;UPDATE_PUBLIC_KEY;UPDATE_CA_FILE;UPDATE_PKEXEC;UPDATE_HELPER"
                        "")
  set(ORVAN_CONFIG_VERSION ${PROJECT_VERSION})
  if(DEFINED C_VERSION)
    set(ORVAN_CONFIG_VERSION ${C_VERSION})
  endif()
  set(ORVAN_UPDATE_PKEXEC /usr/bin/pkexec)
  set(ORVAN_UPDATE_HELPER /usr/libexec/orvan-desktop/orvan-desktop-update)
  foreach(value UPDATE_ENDPOINT UPDATE_PUBLIC_KEY UPDATE_CA_FILE UPDATE_PKEXEC UPDATE_HELPER)
    if(DEFINED C_${value})
      set(ORVAN_${value} "${C_${value}}")
    endif()
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/src/core/build_config.cpp.in ${output} @ONLY)
endfunction()
