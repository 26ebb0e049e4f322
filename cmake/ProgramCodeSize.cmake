# The panel program's own code is built for size in the optimised builds. Its
# work is start-up and one short tick a tenth of a second, on caches gone cold
# in between: what it costs is the pages it maps and touches, not a loop's
# speed, and -O3 makes that code two-thirds larger for no gain.
# orvex_code_for_size(TARGET...)
function(orvex_code_for_size)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Os>)
  endforeach()
endfunction()

# Source files of those targets on the polling's path, built for speed again.
# orvex_code_for_speed(SOURCE...), in the directory that adds them.
function(orvex_code_for_speed)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O2>")
endfunction()
