# orvex_callback_table(OUTPUT LIST): writes a C++ file that registers the
# callbacks named in LIST (app/callbacks.list) with the run-time. Each entry
# takes the address of the program's extern "C" function as the pointer type
# of its kind, so a callback declared with the wrong signature fails to compile.
function(orvex_callback_table output list)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines)
  set(entries "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+(control|panel|menu)$")
      message(FATAL_ERROR "${list}: not a callback line (NAME control|panel|menu): ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_2})
    if(kind STREQUAL "control")
      string(APPEND entries "    {\"${name}\", &${name}, nullptr, nullptr},\n")
    elseif(kind STREQUAL "panel")
      string(APPEND entries "    {\"${name}\", nullptr, &${name}, nullptr},\n")
    else()
      string(APPEND entries "    {\"${name}\", nullptr, nullptr, &${name}},\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from ${list}: the callbacks the program's panels may bind.
#include \"app/orvex.h\"
#include \"ui/callback_registry.h\"

#include <iterator>

namespace {
const orvexui::CallbackEntry kProgramCallbacks[] = {
${entries}};
const bool registered = orvexui::registerCallbacks(kProgramCallbacks, std::size(kProgramCallbacks));
}  // namespace
" @ONLY)
endfunction()
