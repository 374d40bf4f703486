# One definition per library of the system. The earlier library level is the
# same call again with LEVEL 1 and a name suffix, so level-dependent record
# layouts only ever look at ZUB_EARLIER_LEVEL.
#
#   inq_library(<name> LEVEL <0|1> SOURCES ... [INCLUDES ...]
#               [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [DEFINES ...])
function(inq_library name)
  cmake_parse_arguments(A "" "LEVEL" "SOURCES;INCLUDES;PUBLIC_DEPS;PRIVATE_DEPS;DEFINES" ${ARGN})
  if(NOT DEFINED A_LEVEL)
    set(A_LEVEL 0)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
  target_compile_definitions(${name} PUBLIC ZUB_EARLIER_LEVEL=${A_LEVEL} ${A_DEFINES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# A GoogleTest executable of one test area: every *_test.cpp beside the
# calling CMakeLists.txt, registered with CTest.
#
#   inq_test_area(<area> LIBS ... [SOURCES ...] [LABELS ...])
function(inq_test_area area)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${area}_tests ${tests} ${A_SOURCES})
  target_link_libraries(${area}_tests PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Fixtures shared by several areas (header-only; not an area of its own).
  target_include_directories(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${area}_tests DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS "${area};${A_LABELS}" TIMEOUT 300)
endfunction()
