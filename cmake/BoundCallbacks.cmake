# The callbacks the panels bind by name come from one list,
# app/bound_callbacks.txt. From it, at configure time:
#   ORVEX_BOUND_CALLBACKS                      the names, as a CMake list;
#   <build>/generated/bound_callbacks.dynlist  the linker's dynamic list;
#   <build>/generated/bound_callbacks.inc      the names as C string literals,
#                                              one per line with a comma, for a table.
set(ORVEX_BOUND_CALLBACKS_FILE ${CMAKE_SOURCE_DIR}/app/bound_callbacks.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${ORVEX_BOUND_CALLBACKS_FILE})
file(STRINGS ${ORVEX_BOUND_CALLBACKS_FILE} lines)
set(ORVEX_BOUND_CALLBACKS "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${ORVEX_BOUND_CALLBACKS_FILE}: not a callback name: '${line}'")
  endif()
  list(APPEND ORVEX_BOUND_CALLBACKS ${line})
endforeach()

set(ORVEX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(ORVEX_BOUND_CALLBACKS_DYNLIST ${ORVEX_GENERATED_DIR}/bound_callbacks.dynlist)
set(ORVEX_BOUND_CALLBACKS_INC ${ORVEX_GENERATED_DIR}/bound_callbacks.inc)
set(ORVEX_BOUND_CALLBACKS_MAP ${ORVEX_GENERATED_DIR}/bound_callbacks.map)
set(dynlist "/* Made from app/bound_callbacks.txt. */\n{\n")
set(map "/* Made from app/bound_callbacks.txt. */\n{\n  global:\n")
set(inc "// Made from app/bound_callbacks.txt.\n")
foreach(name IN LISTS ORVEX_BOUND_CALLBACKS)
  string(APPEND dynlist "  ${name};\n")
  string(APPEND map "    ${name};\n")
  string(APPEND inc "\"${name}\",\n")
endforeach()
string(APPEND dynlist "};\n")
string(APPEND map "  local:\n    *;\n};\n")
file(CONFIGURE OUTPUT ${ORVEX_BOUND_CALLBACKS_DYNLIST} CONTENT "${dynlist}" @ONLY)
file(CONFIGURE OUTPUT ${ORVEX_BOUND_CALLBACKS_MAP} CONTENT "${map}" @ONLY)
file(CONFIGURE OUTPUT ${ORVEX_BOUND_CALLBACKS_INC} CONTENT "${inc}" @ONLY)

# A program that exports exactly the bound callbacks.
function(orvex_export_bound_callbacks target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS OFF)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${ORVEX_BOUND_CALLBACKS_DYNLIST}
                      -Wl,--version-script=${ORVEX_BOUND_CALLBACKS_MAP})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVEX_BOUND_CALLBACKS_DYNLIST}
               ${ORVEX_BOUND_CALLBACKS_MAP})
endfunction()
