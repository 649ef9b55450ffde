# The layers of the certificate service: how certservice/Layers.cmake
# declares them, and how each becomes a library. The check of the includes
# (CheckServiceLayers.cmake) reads the same declarations.
include_guard(GLOBAL)

# certservice_layer(<layer> [FOLDER <folder>] [USES <layer>...]
#                   [PUBLIC <header>...] [IMPLEMENTS <regex>])
#
#   FOLDER      its folder below certservice/: the layer's name when not
#               given, "." for the service's root folder
#   USES        the layers below it that it builds on; it may include their
#               headers and, through them, the headers of what they use
#   PUBLIC      the headers of public/ it implements: anyone outside the
#               service may include them, inside they count as this layer's
#   IMPLEMENTS  calls (a regular expression) that a header of a lower layer
#               declares but this layer implements; below it they count as
#               an include of this layer
#
# A layer may use only layers declared before it, so the order has no cycle.
function(certservice_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "FOLDER;IMPLEMENTS" "USES;PUBLIC")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "certservice_layer(${layer}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_property(layers GLOBAL PROPERTY CERTSERVICE_LAYERS)
  if(layer IN_LIST layers)
    message(FATAL_ERROR "The layer ${layer} is declared twice.")
  endif()
  if(NOT ARG_FOLDER)
    set(ARG_FOLDER ${layer})
  endif()
  set(reaches ${layer})
  foreach(used IN LISTS ARG_USES)
    if(NOT used IN_LIST layers)
      message(FATAL_ERROR "The layer ${layer} uses ${used}, which is not declared before it.")
    endif()
    get_property(below GLOBAL PROPERTY CERTSERVICE_LAYER_${used}_REACHES)
    list(APPEND reaches ${below})
  endforeach()
  # In the table's order, lowest first, as the check names them.
  set(ordered "")
  foreach(declared IN LISTS layers ITEMS ${layer})
    if(declared IN_LIST reaches)
      list(APPEND ordered ${declared})
    endif()
  endforeach()
  set(reaches ${ordered})
  set_property(GLOBAL APPEND PROPERTY CERTSERVICE_LAYERS ${layer})
  set_property(GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_FOLDER ${ARG_FOLDER})
  set_property(GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_USES ${ARG_USES})
  set_property(GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_REACHES ${reaches})
  set_property(GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_PUBLIC ${ARG_PUBLIC})
  set_property(GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_IMPLEMENTS "${ARG_IMPLEMENTS}")
  foreach(header IN LISTS ARG_PUBLIC)
    get_property(owner GLOBAL PROPERTY CERTSERVICE_PUBLIC_${header})
    if(owner)
      message(FATAL_ERROR "public/${header} is claimed by both ${owner} and ${layer}.")
    endif()
    set_property(GLOBAL PROPERTY CERTSERVICE_PUBLIC_${header} ${layer})
  endforeach()
endfunction()

# certservice_add_layer(<layer> [TARGET <name>] SOURCES <file>...)
#
# Called in the layer's folder: makes the static library certservice_<layer>
# (or TARGET) from the sources listed, with the public headers the layer
# implements, linked to the layers it uses. A source in the folder that is
# not listed stops the configuration, naming it, rather than ending as an
# undefined reference at link time. Only libraries without a TARGET of their
# own make up the service (`certservice`).
function(certservice_add_layer layer)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TARGET" "SOURCES")
  get_property(layers GLOBAL PROPERTY CERTSERVICE_LAYERS)
  if(NOT layer IN_LIST layers)
    message(FATAL_ERROR "${layer} is no layer of certservice/Layers.cmake.")
  endif()
  get_property(folder GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_FOLDER)
  cmake_path(SET expected NORMALIZE "${CERTSERVICE_DIR}/${folder}/")
  cmake_path(SET here NORMALIZE "${CMAKE_CURRENT_SOURCE_DIR}/")
  if(NOT here STREQUAL expected)
    message(FATAL_ERROR "The layer ${layer} lives in ${expected}, not in ${here}.")
  endif()

  file(GLOB present CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(unlisted ${present})
  list(REMOVE_ITEM unlisted ${ARG_SOURCES})
  if(unlisted)
    list(JOIN unlisted " " names)
    message(FATAL_ERROR "${names}: in ${here} but in no source list; add them to SOURCES in "
                        "${CMAKE_CURRENT_LIST_FILE}.")
  endif()

  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  else()
    set(target certservice_${layer})
    set_property(GLOBAL APPEND PROPERTY CERTSERVICE_LIBRARIES ${target})
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  get_property(public GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_PUBLIC)
  list(TRANSFORM public PREPEND ${CERTSERVICE_DIR}/public/)
  target_sources(${target} PRIVATE ${public})
  # Outside the service only public/ is seen; inside, every header is
  # reached by its folder ("storage/Sqlite.h") and the layer check decides
  # which may be.
  target_include_directories(${target} PUBLIC ${CERTSERVICE_DIR}/public PRIVATE ${CERTSERVICE_DIR})
  get_property(uses GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_USES)
  list(TRANSFORM uses PREPEND certservice_)
  target_link_libraries(${target} PUBLIC ${uses} PRIVATE OpenSSL::Crypto)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  add_dependencies(${target} certservice_layer_check)
  chancela_harden(${target})
endfunction()
