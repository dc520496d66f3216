# Runs the ephemeris fitter unless OUTPUT already exists. A real DE440 put there
# by download_de440.sh is always kept; an earlier fit is kept while its title
# is the fitter's current one, and refitted when the fitter has changed (for
# example when it gained bodies).
if(EXISTS "${OUTPUT}")
  execute_process(COMMAND "${TOOL}" --title OUTPUT_VARIABLE current_title OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(READ "${OUTPUT}" file_title LIMIT 84)
  string(STRIP "${file_title}" file_title)
  if(NOT file_title MATCHES "^APPROXIMATION FITTED TO ERFA" OR file_title STREQUAL current_title)
    return()
  endif()
  message(STATUS "Refitting the default JPL ephemeris (earlier fit \"${file_title}\")")
endif()
message(STATUS "Fitting the default JPL ephemeris to ERFA's models: ${OUTPUT}")
execute_process(COMMAND "${TOOL}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fit_jpl_ephemeris failed (status ${status})")
endif()
