# Writes the manual page as HTML for the Windows zip, with mandoc; any message of mandoc's
# (a warning or worse) fails the build, as groff's do for the page itself.
#   cmake -DMANDOC=<mandoc> -DPAGE=<korvel.1> -DHTML=<korvel.html> -P manual_html.cmake
execute_process(COMMAND "${MANDOC}" -T html -W warning,stop "${PAGE}"
  OUTPUT_FILE "${HTML}.new" ERROR_VARIABLE messages RESULT_VARIABLE failed)
if(failed OR messages)
  file(REMOVE "${HTML}.new")
  message(FATAL_ERROR "mandoc could not write ${HTML} from ${PAGE}:\n${messages}")
endif()
file(RENAME "${HTML}.new" "${HTML}")
