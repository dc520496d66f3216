# Writes the leap-second file in the fixed columns of its reader: column 1
# blank, columns 2-5 year, column 7 month, column 9 day, columns 12-13 TAI-UTC.
# Usage: cmake -DFACTS=<table> -DOUT=<file> -P write_leap.cmake
file(STRINGS ${FACTS} lines REGEX "^[0-9]")
set(text "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(GET fields 0 year)
  list(GET fields 1 month)
  list(GET fields 2 day)
  list(GET fields 3 taiMinusUtc)
  string(LENGTH "${month}${day}" dateDigits)
  string(LENGTH "${taiMinusUtc}" secDigits)
  if(NOT dateDigits EQUAL 2 OR NOT secDigits EQUAL 2)
    message(FATAL_ERROR "${FACTS}: fields do not fit the fixed columns: ${line}")
  endif()
  string(APPEND text " ${year} ${month} ${day}  ${taiMinusUtc}\n")
endforeach()
file(WRITE ${OUT} "${text}")
