# Runs PROGRAM with ARGS (a ;-list, "|" separated on the command line) and
# checks its exit code (EXPECT_RC) and that its standard output and standard
# error match EXPECT_OUT and EXPECT_ERR (regular expressions over the whole
# text; an empty one means nothing may be written).
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
set(failed "")
if(NOT "${rc}" STREQUAL "${EXPECT_RC}")
  string(APPEND failed "exit code ${rc}, expected ${EXPECT_RC}\n")
endif()
foreach(stream out err)
  string(TOUPPER ${stream} name)
  set(pattern "${EXPECT_${name}}")
  if(pattern STREQUAL "")
    if(NOT "${${stream}}" STREQUAL "")
      string(APPEND failed "std${stream} should be empty\n")
    endif()
  elseif(NOT "${${stream}}" MATCHES "^${pattern}$")
    string(APPEND failed "std${stream} does not match ^${pattern}$\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${PROGRAM} ${args}:\n${failed}stdout: ${out}\nstderr: ${err}")
endif()
