# cmake -DPAGE=d6502.1 -DVERSION=x.y.z -P checkversion.cmake: the page's .TH line must name VERSION.
file(STRINGS "${PAGE}" th REGEX "^\\.TH ")
if(NOT th MATCHES "\"d6502 ([^\"]*)\"")
  message(FATAL_ERROR "${PAGE}: no \"d6502 VERSION\" field on the .TH line: ${th}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${PAGE} shows version ${CMAKE_MATCH_1}, the project is ${VERSION}: update its .TH line")
endif()
