# Runs chmcmd on a help project and leaves OUTPUT_NAME in OUTPUT_DIR.
# chmcmd writes its result into the working folder and exits with 0 even when
# it warns, so its messages are kept in LOG and repeated here as a warning.
foreach(var CHMCMD PROJECT_FILE OUTPUT_DIR OUTPUT_NAME LOG)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CompileChm.cmake: ${var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
# A stale file must not pass for a fresh one when chmcmd fails.
file(REMOVE ${OUTPUT_DIR}/${OUTPUT_NAME})

execute_process(
  COMMAND ${CHMCMD} ${PROJECT_FILE}
  WORKING_DIRECTORY ${OUTPUT_DIR}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE rc)
file(WRITE ${LOG} "${out}${err}")

if(NOT rc EQUAL 0 OR NOT EXISTS ${OUTPUT_DIR}/${OUTPUT_NAME})
  message(FATAL_ERROR "chmcmd failed (${rc}) on ${PROJECT_FILE}:\n${out}${err}")
endif()
if("${out}${err}" MATCHES "(Warning|Error)")
  message(WARNING "chmcmd reported problems in ${PROJECT_FILE}:\n${out}${err}")
endif()
