# The layers of the code base, read from cmake/layers.txt: which unit uses which. The engine
# libraries, the game, the executable, the tools, the tests and the benchmarks take their links to
# each other from it (trolleysim_use_layer), and the target `layers`, part of every build, fails when
# a file includes a header of a unit its line does not allow.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TROLLEYSIM_LAYERS ${PROJECT_SOURCE_DIR}/cmake/layers.txt)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TROLLEYSIM_LAYERS})

file(STRINGS ${TROLLEYSIM_LAYERS} _layer_lines)
set(_layer_patterns)
foreach(_line IN LISTS _layer_lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  if(_line MATCHES "^([^:]+):(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" _unit)
    string(STRIP "${CMAKE_MATCH_2}" _uses)
    separate_arguments(_uses)
    string(MAKE_C_IDENTIFIER "${_unit}" _id)
    set(TROLLEYSIM_LAYER_${_id} "${_uses}")
    set(TROLLEYSIM_LAYER_${_id}_KNOWN ON)
    if(_unit MATCHES "^(.*){}$")
      list(APPEND _layer_patterns "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

# The units `unit` uses directly, in `out`; a configure error when no line covers it.
function(trolleysim_layer_uses out unit)
  string(MAKE_C_IDENTIFIER "${unit}" id)
  if(TROLLEYSIM_LAYER_${id}_KNOWN)
    set(${out} "${TROLLEYSIM_LAYER_${id}}" PARENT_SCOPE)
    return()
  endif()
  foreach(prefix IN LISTS _layer_patterns)
    string(LENGTH "${prefix}" n)
    string(SUBSTRING "${unit}" 0 ${n} head)
    string(SUBSTRING "${unit}" ${n} -1 rest)
    if(head STREQUAL prefix AND NOT rest STREQUAL "")
      string(MAKE_C_IDENTIFIER "${prefix}{}" pid)
      string(REPLACE "{}" "${rest}" uses "${TROLLEYSIM_LAYER_${pid}}")
      set(${out} "${uses}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No line of cmake/layers.txt covers ${unit}: add one (a test folder's name starts "
    "with the prefix of its layer, e.g. tests/engine_physics or tests/game_doors)")
endfunction()

# Links `target` to the libraries of the units `unit` uses (PUBLIC for libraries, PRIVATE for
# programs), and builds it only after the include check.
function(trolleysim_use_layer target unit)
  trolleysim_layer_uses(uses "${unit}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  else()
    set(scope PUBLIC)
  endif()
  foreach(u IN LISTS uses)
    if(u MATCHES "^engine/(.+)$")
      set(lib engine_${CMAKE_MATCH_1})
    elseif(u STREQUAL "game")
      set(lib game)
    elseif(u STREQUAL "tools/mapbuilder")
      set(lib mapbuilder_lib)
    elseif(u MATCHES "^tests/(support_.+)$")
      set(lib test_${CMAKE_MATCH_1})
    else()
      continue()  # header-only units (tests/support, test helpers)
    endif()
    if(NOT TARGET ${lib})
      message(FATAL_ERROR "${unit} uses ${u} (cmake/layers.txt), but there is no target ${lib}")
    endif()
    target_link_libraries(${target} ${scope} ${lib})
  endforeach()
  add_dependencies(${target} layers)
endfunction()

# The include check runs again whenever a source, the table or the checker changes.
file(GLOB_RECURSE _layer_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/engine/*.cpp ${PROJECT_SOURCE_DIR}/engine/*.h ${PROJECT_SOURCE_DIR}/engine/*.c
  ${PROJECT_SOURCE_DIR}/game/*.cpp ${PROJECT_SOURCE_DIR}/game/*.h
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
  ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h
  ${PROJECT_SOURCE_DIR}/fuzz/*.cpp ${PROJECT_SOURCE_DIR}/fuzz/*.h)
set(_layer_stamp ${PROJECT_BINARY_DIR}/layers.ok)
add_custom_command(OUTPUT ${_layer_stamp}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${_layer_stamp}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_layers.py ${PROJECT_SOURCE_DIR}
    ${TROLLEYSIM_LAYERS} --stamp ${_layer_stamp}
  DEPENDS ${_layer_sources} ${TROLLEYSIM_LAYERS} ${PROJECT_SOURCE_DIR}/cmake/check_layers.py
  COMMENT "Checking includes against cmake/layers.txt"
  VERBATIM)
add_custom_target(layers ALL DEPENDS ${_layer_stamp})
