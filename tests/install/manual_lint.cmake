# Renders the manual page MANUAL with every groff warning on, and lints it
# with mandoc when that is installed: neither may complain. The rendered text
# must hold every section.
#   cmake -DMANUAL=<marvolin.1> -P manual_lint.cmake
find_program(GROFF groff)
if(NOT GROFF)
  message("groff is not installed")
  return()
endif()

# -P-cbou: plain text, without overstrikes or escape sequences for bold and italics.
execute_process(COMMAND ${GROFF} -ww -man -Tutf8 -P-cbou ${MANUAL}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff (status ${status}):\n${warnings}")
endif()
foreach(heading NAAM OVERZICHT BESCHRIJVING OPDRACHTEN OPTIES OMGEVING BESTANDEN AFSLUITSTATUS
                VOORBEELDEN "ZIE OOK")
  if(NOT text MATCHES "\n${heading}\n")
    message(FATAL_ERROR "the rendered page has no section ${heading}:\n${text}")
  endif()
endforeach()

find_program(MANDOC mandoc)
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${MANUAL}
                  OUTPUT_VARIABLE lint ERROR_VARIABLE lint RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT lint STREQUAL "")
    message(FATAL_ERROR "mandoc -T lint (status ${status}):\n${lint}")
  endif()
endif()
