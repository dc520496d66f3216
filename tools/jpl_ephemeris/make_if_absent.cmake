# Runs the ephemeris fitter unless OUTPUT already exists (a real DE440 put there
# by download_de440.sh, or an earlier fit, is kept).
if(EXISTS "${OUTPUT}")
  return()
endif()
message(STATUS "Fitting the default JPL ephemeris to ERFA's models: ${OUTPUT}")
execute_process(COMMAND "${TOOL}" "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "fit_jpl_ephemeris failed (status ${status})")
endif()
