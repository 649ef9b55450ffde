# cmake -DSERVICE_DIR=<certservice folder> -P CheckServiceLayers.cmake
#
# Fails, naming file and line, on every include in SERVICE_DIR that runs
# against the layers of SERVICE_DIR/Layers.cmake: a header of a layer that
# the including layer does not use, directly or through the layers it uses.
# An include resolves as the compiler resolves it here: beside the including
# file, then from the service's root folder, then from public/. A header of
# public/ belongs to the layer that claims it; a call that a layer
# IMPLEMENTS counts as an include of that layer. A folder that is no layer
# and a public header that no layer claims fail too. Includes that are not
# the service's own (Qt, OpenSSL, the system) are not looked at.
cmake_minimum_required(VERSION 3.25)

if(NOT SERVICE_DIR OR NOT IS_DIRECTORY "${SERVICE_DIR}")
  message(FATAL_ERROR "Usage: cmake -DSERVICE_DIR=<certservice folder> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
cmake_path(SET SERVICE_DIR NORMALIZE "${SERVICE_DIR}")
string(REGEX REPLACE "/$" "" SERVICE_DIR "${SERVICE_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/ServiceLayers.cmake)
include(${SERVICE_DIR}/Layers.cmake)

get_property(layers GLOBAL PROPERTY CERTSERVICE_LAYERS)
set(implementing_layers "")
foreach(layer IN LISTS layers)
  get_property(folder GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_FOLDER)
  set(layer_in_${folder} ${layer})
  get_property(implements GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_IMPLEMENTS)
  if(implements)
    list(APPEND implementing_layers ${layer})
  endif()
endforeach()

# One line per problem, as a compiler prints an error, so that an editor or
# an IDE takes the reader to it.
set(problems 0)
function(problem)
  string(CONCAT text ${ARGN})
  message("${text}")
  math(EXPR count "${problems} + 1")
  set(problems ${count} PARENT_SCOPE)
endfunction()

# The layer a path below SERVICE_DIR belongs to; empty when none claims it.
function(layer_of path result)
  if(path MATCHES "^public/([^/]+)$")
    get_property(owner GLOBAL PROPERTY CERTSERVICE_PUBLIC_${CMAKE_MATCH_1})
    set(${result} "${owner}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${result} "${layer_in_${CMAKE_MATCH_1}}" PARENT_SCOPE)
  else()
    set(${result} "${layer_in_.}" PARENT_SCOPE)
  endif()
endfunction()

# The line of `file` that holds `text` first, from 1.
function(line_of file text result)
  file(READ "${SERVICE_DIR}/${file}" content)
  string(FIND "${content}" "${text}" offset)
  string(SUBSTRING "${content}" 0 ${offset} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines count)
  math(EXPR line "${count} + 1")
  set(${result} ${line} PARENT_SCOPE)
endfunction()

foreach(layer IN LISTS layers)
  get_property(folder GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_FOLDER)
  if(NOT IS_DIRECTORY "${SERVICE_DIR}/${folder}")
    problem("${SERVICE_DIR}/Layers.cmake: error: the folder ${folder}/ of the layer ${layer} does not exist")
  endif()
  get_property(public GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_PUBLIC)
  foreach(header IN LISTS public)
    if(NOT EXISTS "${SERVICE_DIR}/public/${header}")
      problem("${SERVICE_DIR}/Layers.cmake: error: the layer ${layer} claims public/${header}, which does not exist")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE files RELATIVE "${SERVICE_DIR}" "${SERVICE_DIR}/*.cpp" "${SERVICE_DIR}/*.h")
list(SORT files)
foreach(file IN LISTS files)
  layer_of("${file}" layer)
  if(NOT layer)
    if(file MATCHES "^public/")
      problem("${SERVICE_DIR}/${file}:1: error: no layer implements this header (name it under PUBLIC of its layer in Layers.cmake)")
    else()
      string(REGEX MATCH "^[^/]+" folder "${file}")
      problem("${SERVICE_DIR}/${file}:1: error: the folder ${folder}/ is no layer (add it to Layers.cmake, see README.md)")
    endif()
    continue()
  endif()
  get_property(reaches GLOBAL PROPERTY CERTSERVICE_LAYER_${layer}_REACHES)
  list(JOIN reaches ", " allowed)
  cmake_path(GET file PARENT_PATH folder)

  file(STRINGS "${SERVICE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(include_line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${include_line}")
    if(folder)
      set(beside "${folder}/${included}")
    else()
      set(beside "${included}")
    endif()
    set(resolved "")
    foreach(candidate "${beside}" "${included}" "public/${included}")
      cmake_path(SET candidate NORMALIZE "${candidate}")
      if(NOT candidate MATCHES "^\\.\\./" AND EXISTS "${SERVICE_DIR}/${candidate}"
         AND NOT IS_DIRECTORY "${SERVICE_DIR}/${candidate}")
        set(resolved "${candidate}")
        break()
      endif()
    endforeach()
    if(NOT resolved)
      continue()
    endif()
    layer_of("${resolved}" included_layer)
    if(included_layer AND NOT included_layer IN_LIST reaches)
      line_of("${file}" "${include_line}" line)
      problem("${SERVICE_DIR}/${file}:${line}: error: \"${included}\" belongs to the layer ${included_layer}, "
              "which the layer ${layer} may not include (it may include ${allowed})")
    endif()
  endforeach()

  foreach(implementer IN LISTS implementing_layers)
    if(implementer IN_LIST reaches)
      continue()
    endif()
    get_property(implements GLOBAL PROPERTY CERTSERVICE_LAYER_${implementer}_IMPLEMENTS)
    file(STRINGS "${SERVICE_DIR}/${file}" calls REGEX "${implements}")
    foreach(call_line IN LISTS calls)
      if(call_line MATCHES "^[ \t]*(//|/?\\*)")
        continue()  # a comment that names the call
      endif()
      string(REGEX MATCH "${implements}" call "${call_line}")
      line_of("${file}" "${call_line}" line)
      problem("${SERVICE_DIR}/${file}:${line}: error: ${call} is implemented by the layer ${implementer}, "
              "which the layer ${layer} may not call (it may reach ${allowed})")
    endforeach()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "${problems} place(s) above run against the layers of ${SERVICE_DIR}/Layers.cmake.")
endif()
