# orvex_callback_table(OUTPUT): writes a C++ file that registers the callbacks
# of app/bound_callbacks.txt (ORVEX_BOUND_CALLBACKS) with the run-time. Each
# entry takes the address of the program's extern "C" function, and its kind
# (control, panel or menu callback) follows from the function's declared type,
# so a listed name that is not declared as one of the three fails to compile.
function(orvex_callback_table output)
  set(entries "")
  foreach(name IN LISTS ORVEX_BOUND_CALLBACKS)
    string(APPEND entries "    orvexui::callbackEntry(\"${name}\", &${name}),\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Made from app/bound_callbacks.txt: the callbacks the program's panels may bind.
#include <iterator>

#include \"app/orvex.h\"
#include \"ui/callback_registry.h\"

namespace {
const orvexui::CallbackEntry kProgramCallbacks[] = {
${entries}};
const bool registered = orvexui::registerCallbacks(kProgramCallbacks, std::size(kProgramCallbacks));
}  // namespace
" @ONLY)
endfunction()
