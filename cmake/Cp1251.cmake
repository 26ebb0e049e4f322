# Sources stay UTF-8; the texts of the application module and the driver are
# Windows-1251 in the binary.
function(orvex_use_cp1251 target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP1251)
endfunction()
