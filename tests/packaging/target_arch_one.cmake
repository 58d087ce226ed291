# cmake -DPROCESSOR=… -P: the kernel's architecture name for one processor spelling.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/TargetArch.cmake)
orvan_target_arch("${PROCESSOR}" arch)
message(STATUS "${arch}")
