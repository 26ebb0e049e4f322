# orvex_callback_table(OUTPUT HEADER...): writes a C++ file that registers the callbacks
# of app/bound_callbacks.txt (ORVEX_BOUND_CALLBACKS) with the run-time. Each
# entry takes the address of the program's extern "C" function, and its kind
# (control, panel or menu callback) follows from the function's declared type,
# so a listed name that is not declared as one of the three fails to compile.
# The HEADERs (relative to the source root) declare the callbacks.
function(orvex_callback_table output)
  set(includes "")
  foreach(header IN LISTS ARGN)
    string(APPEND includes "#include \"${header}\"\n")
  endforeach()
  set(entries "")
  foreach(name IN LISTS ORVEX_BOUND_CALLBACKS)
    string(APPEND entries "    orvexui::callbackEntry(\"${name}\", &${name}),\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Made from app/bound_callbacks.txt: the callbacks the program's panels may bind.
#include <iterator>

${includes}#include \"ui/runtime/callback_registry.h\"

namespace {
const orvexui::CallbackEntry kProgramCallbacks[] = {
${entries}};
const bool registered = orvexui::registerCallbacks(kProgramCallbacks, std::size(kProgramCallbacks));
}  // namespace
" @ONLY)
endfunction()
