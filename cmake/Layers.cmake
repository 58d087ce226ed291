# One static library per source folder, with the dependency rule enforced by the compiler:
# each library is compiled against an include view that holds only the headers of its own
# folder and of the folders it declares (and, for PUBLIC dependencies, what they declare in
# turn). An include of any other folder fails with "file not found".
#
#   orvan_layer(<folder> [DEPENDS <folder>…] [PRIVATE_DEPENDS <folder>…] [LINK <target>…])
#
# A folder can only depend on folders declared before it, so the layers cannot form a loop.

set(ORVAN_VIEWS ${CMAKE_BINARY_DIR}/include-views)

function(orvan_layer_target folder out)
  string(REPLACE "/" "_" id ${folder})
  set(${out} orvan_${id} PARENT_SCOPE)
endfunction()

function(orvan_layer folder)
  cmake_parse_arguments(L "" "" "DEPENDS;PRIVATE_DEPENDS;LINK" ${ARGN})
  orvan_layer_target(${folder} target)
  string(REPLACE "/" "_" id ${folder})

  # What dependents see of this layer: itself and what its public dependencies export.
  set(exported ${folder})
  set(visible ${folder})
  foreach(kind DEPENDS PRIVATE_DEPENDS)
    foreach(dep ${L_${kind}})
      get_property(dep_exported GLOBAL PROPERTY ORVAN_EXPORTED_${dep})
      if(NOT dep_exported)
        message(FATAL_ERROR "${folder} depends on ${dep}, which is not declared below it")
      endif()
      list(APPEND visible ${dep_exported})
      if(kind STREQUAL "DEPENDS")
        list(APPEND exported ${dep_exported})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES exported)
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY ORVAN_EXPORTED_${folder} ${exported})

  # The view: one real folder per visible layer, with links to that folder's own headers.
  set(view ${ORVAN_VIEWS}/${id})
  file(REMOVE_RECURSE ${view})
  foreach(layer ${visible})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h)
    file(MAKE_DIRECTORY ${view}/${layer})
    foreach(header ${headers})
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${view}/${layer}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  set_property(GLOBAL PROPERTY ORVAN_VIEW_${folder} ${view})

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PRIVATE ${view})
  foreach(dep ${L_DEPENDS})
    orvan_layer_target(${dep} dep_target)
    target_link_libraries(${target} PUBLIC ${dep_target})
  endforeach()
  foreach(dep ${L_PRIVATE_DEPENDS})
    orvan_layer_target(${dep} dep_target)
    target_link_libraries(${target} PRIVATE ${dep_target})
  endforeach()
  if(L_LINK)
    target_link_libraries(${target} PUBLIC ${L_LINK})
  endif()
endfunction()

# The include view of a declared layer, for the targets that test it.
function(orvan_layer_view folder out)
  get_property(view GLOBAL PROPERTY ORVAN_VIEW_${folder})
  if(NOT view)
    message(FATAL_ERROR "no layer ${folder}")
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()
