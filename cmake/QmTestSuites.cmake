# qm_add_test_suites(<target> [TIMEOUT <seconds>] [ENVIRONMENT <var=value>...])
#
# One CTest entry per GoogleTest suite of <target>, named "<target>.<suite>",
# each with its own timeout: a hang or a crash names its suite, and the
# test's own "[ RUN ]" line in the output names the case. One process per
# suite keeps the start-up cost (a QApplication each) small. The suites are
# listed when CTest runs, once for every new build of the binary.
function(qm_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 120)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(listed ${dir}/${target}_suites.cmake)
  set(script ${dir}/${target}_include.cmake)
  # Kept as one list argument through the generated script.
  string(REPLACE ";" "\\;" env "${arg_ENVIRONMENT}")
  file(GENERATE OUTPUT ${script} CONTENT "
set(bin \"$<TARGET_FILE:${target}>\")
set(listed \"${listed}\")
set(props TIMEOUT ${arg_TIMEOUT} WORKING_DIRECTORY \"${dir}\" LABELS ${target} ENVIRONMENT \"${env}\")
if(NOT EXISTS \"\${bin}\")
  add_test(${target}.not_built \"${CMAKE_COMMAND}\" -E echo \"${target} is not built\")
  set_tests_properties(${target}.not_built PROPERTIES WILL_FAIL TRUE)
  return()
endif()
if(NOT EXISTS \"\${listed}\" OR \"\${bin}\" IS_NEWER_THAN \"\${listed}\")
  execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env ${arg_ENVIRONMENT} \"\${bin}\" --gtest_list_tests
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    # A binary that cannot list its tests fails as one entry that shows why.
    add_test(${target} \"\${bin}\" --gtest_list_tests)
    set_tests_properties(${target} PROPERTIES \${props})
    file(REMOVE \"\${listed}\")
    return()
  endif()
  string(REPLACE \";\" \"\" out \"\${out}\")
  string(REPLACE \"\\n\" \";\" lines \"\${out}\")
  set(content \"\")
  foreach(line IN LISTS lines)
    if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
      set(suite \"\${CMAKE_MATCH_1}\")
      string(APPEND content \"add_test([=[${target}.\${suite}]=] [=[\${bin}]=] [=[--gtest_filter=\${suite}.*]=])\\n\")
      string(APPEND content \"set_tests_properties([=[${target}.\${suite}]=] PROPERTIES \\\${props})\\n\")
    endif()
  endforeach()
  file(WRITE \"\${listed}\" \"\${content}\")
endif()
include(\"\${listed}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
