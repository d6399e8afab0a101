# Shared CMake helpers: every library is the .cpp files of its folder (tests, fuzz targets and tools aside),
# with one GoogleTest binary built from tests/*_test.cpp and registered with CTest.

function(qrv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|frontend|node_modules)/")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qrv_tests(${name} ${name} ${ARG_TEST_DEPS})
endfunction()

# Builds <target>-tests from tests/*_test.cpp of the current folder and registers each test with CTest.
function(qrv_tests name lib)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    add_executable(${name}-tests ${tests})
    target_link_libraries(${name}-tests PRIVATE ${lib} ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}-tests PRIVATE QRV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
                                                     QRV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Test files keep their own helpers in anonymous namespaces under common names, so they are compiled one
    # by one. -O2 and full debug information spend most of their compile time on GoogleTest's macro
    # expansions: -Og halves it and -g1 takes a fifth of the rest, while backtraces keep functions, files and
    # lines. The libraries under test keep their own flags.
    set_target_properties(${name}-tests PROPERTIES UNITY_BUILD OFF)
    target_compile_options(${name}-tests PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
    gtest_discover_tests(${name}-tests DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QRV_BUILD_DIR=${PROJECT_BINARY_DIR}")
  endif()
endfunction()
