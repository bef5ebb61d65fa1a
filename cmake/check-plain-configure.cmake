# Fails unless configuring the source tree as a user would does what README.md says: no build type
# gives Release; without GoogleTest a configure that does not ask for the tests builds the program
# alone, says so in one line and stores BUILD_TESTING OFF; asking for the tests or the benchmarks
# without GoogleTest is an error. "Without GoogleTest" is CMAKE_DISABLE_FIND_PACKAGE_GTest.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DCXX=<compiler> -DGENERATOR=<generator>
#         -P check-plain-configure.cmake
cmake_minimum_required(VERSION 3.25)

set(notice "Tests left out: GoogleTest not found. For the tests: ./setup.sh --tests")
set(no_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
file(REMOVE_RECURSE "${WORK_DIR}")
set(failures "")

# Configures build <name> (again, when it is there) with the arguments after `--`, and checks
# the exit status, whether the notice was given, and the cache values expected ("VAR=VALUE").
function(check_configure name expect_success expect_notice)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "CACHE;ARGS")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${name} -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX} ${arg_ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(problems "")
  if(expect_success AND NOT status EQUAL 0)
    list(APPEND problems "failed (${status})")
  elseif(NOT expect_success AND status EQUAL 0)
    list(APPEND problems "succeeded, should have failed")
  endif()
  string(FIND "${err}" "${notice}" at)
  if(expect_notice AND at EQUAL -1)
    list(APPEND problems "no notice that the tests are left out")
  elseif(NOT expect_notice AND NOT at EQUAL -1)
    list(APPEND problems "a notice that the tests are left out")
  endif()
  foreach(entry IN LISTS arg_CACHE)
    string(REGEX MATCH "^[^=]+" variable "${entry}")
    string(REGEX REPLACE "^[^=]+=" "" expected "${entry}")
    load_cache(${WORK_DIR}/${name} READ_WITH_PREFIX cached_ ${variable})
    if(NOT "${cached_${variable}}" STREQUAL "${expected}")
      list(APPEND problems "${variable} is '${cached_${variable}}', not '${expected}'")
    endif()
  endforeach()
  if(problems)
    string(REPLACE ";" ", " problems "${problems}")
    set(failures "${failures}\n${name} (${arg_ARGS}): ${problems}\n${err}" PARENT_SCOPE)
  endif()
endfunction()

# Name, succeeds, notice, the cache it leaves, the configure's arguments.
check_configure(plain TRUE FALSE
  CACHE CMAKE_BUILD_TYPE=Release BUILD_TESTING=ON)
check_configure(debug TRUE FALSE ARGS -DCMAKE_BUILD_TYPE=Debug
  CACHE CMAKE_BUILD_TYPE=Debug)
check_configure(program-alone TRUE FALSE ARGS -DBUILD_TESTING=OFF ${no_gtest}
  CACHE CMAKE_BUILD_TYPE=Release BUILD_TESTING=OFF)
check_configure(no-googletest TRUE TRUE ARGS ${no_gtest}
  CACHE CMAKE_BUILD_TYPE=Release BUILD_TESTING=OFF)
# The same build configured again agrees with the first time, without repeating the notice.
check_configure(no-googletest TRUE FALSE ARGS ${no_gtest}
  CACHE BUILD_TESTING=OFF)
check_configure(tests-asked FALSE FALSE ARGS -DBUILD_TESTING=ON ${no_gtest})
check_configure(benchmarks FALSE FALSE ARGS -DBUILD_TESTING=OFF -DBALANCE_BUILD_BENCHMARKS=ON
  ${no_gtest})

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "Configuring as a user would went wrong:${failures}")
endif()
