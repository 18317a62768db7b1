# cmake -DROOT=<source folder> -P CheckLayerIncludesTest.cmake
#
# The layer check on a small tree (tests/data/layers) that breaks its table
# in each way the check knows: a lower target including a higher one (by
# path and by a name relative to the file's folder), and a file no row
# holds. A unit listed by name, a single file given to another target, the
# targets linked through another, "all of the above", system and generated
# headers and a second table outside "Layout" must pass unremarked.

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT}/tests/data/layers -P ${ROOT}/cmake/CheckLayerIncludes.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "The check passed a tree that breaks its layers:\n${out}${err}")
endif()
string(REGEX MATCHALL "\n +src/[^\n]*" lines "${err}")
set(found)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  list(APPEND found "${line}")
endforeach()
set(expected
  "src/stray/Lost.h: no target of the README's table holds it"
  "src/low/Up.h: includes \"mid/Uses.h\" of mid, which low does not link"
  "src/mid/Uses.h: includes \"high/Top2.h\" of high, which mid does not link")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " e "${expected}")
  message(FATAL_ERROR "Expected:\n  ${e}\nThe check said:\n${err}")
endif()
message(STATUS "The check names each include against the layers, and only those")
