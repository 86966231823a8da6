# Reads the versions of the C library's symbols that PROGRAM needs (its
# dynamic symbol table, as objdump -T shows it) and fails when one is newer
# than NEWEST; says which is the newest either way.
#   cmake -DPROGRAM=<marvolin> -DNEWEST=2.34 -P glibc_versions.cmake
find_program(OBJDUMP objdump REQUIRED)
execute_process(COMMAND ${OBJDUMP} -T ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump -T ${PROGRAM} failed (status ${status})")
endif()

string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" versions "${symbols}")
list(REMOVE_DUPLICATES versions)
if(versions STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} names no GLIBC_ symbol version:\n${symbols}")
endif()
set(highest 0)
set(too_new "")
foreach(version ${versions})
  string(REPLACE "GLIBC_" "" number ${version})
  if(number VERSION_GREATER highest)
    set(highest ${number})
  endif()
  if(number VERSION_GREATER NEWEST)
    # The symbols that need it, for the report.
    string(REGEX MATCHALL "[^\n]*${version}[^\n]*" lines "${symbols}")
    list(JOIN lines "\n" lines)
    string(APPEND too_new "${lines}\n")
  endif()
endforeach()

if(NOT too_new STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} needs glibc ${highest}, newer than ${NEWEST}:\n${too_new}")
endif()
message("${PROGRAM} needs glibc ${highest} at most")
