# Runs PROGRAM on ARGS in WORKING_DIRECTORY: it must exit 0, write nothing on
# standard error and exactly the file EXPECTED on standard output.
execute_process(COMMAND ${PROGRAM} ${ARGS}
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
set(problems "")
if(NOT status STREQUAL "0")
  string(APPEND problems "exit status ${status}, not 0\n")
endif()
if(NOT err STREQUAL "")
  string(APPEND problems "standard error:\n${err}\n")
endif()
if(NOT out STREQUAL expected)
  string(APPEND problems "standard output differs from ${EXPECTED}:\n${out}\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM}:\n${problems}")
endif()
