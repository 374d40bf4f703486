# One definition per library of the system. The earlier library level is the
# same call again with LEVEL 1 and a name suffix, so level-dependent record
# layouts only ever look at ZUB_EARLIER_LEVEL.
#
#   inq_library(<name> LEVEL <0|1|BOTH> SOURCES ... [INCLUDES ...]
#               [PUBLIC_DEPS ...] [PRIVATE_DEPS ...] [DEFINES ...])
#
# LEVEL BOTH: built once and linked by both levels (the platform layer, the
# simulators); such a library sets no level of its own.
function(inq_library name)
  cmake_parse_arguments(A "" "LEVEL" "SOURCES;INCLUDES;PUBLIC_DEPS;PRIVATE_DEPS;DEFINES" ${ARGN})
  if(NOT DEFINED A_LEVEL)
    set(A_LEVEL 0)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
  if(A_LEVEL STREQUAL "BOTH")
    target_compile_definitions(${name} PUBLIC ${A_DEFINES})
  else()
    target_compile_definitions(${name} PUBLIC ZUB_EARLIER_LEVEL=${A_LEVEL} ${A_DEFINES})
  endif()
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# A GoogleTest executable of one test area: every *_test.cpp beside the
# calling CMakeLists.txt, registered with CTest.
#
#   inq_test_area(<area> LIBS ... [SOURCES ...] [LABELS ...] [LEVELS 0 1])
#
# With LEVELS 0 1 the area builds a second time as <area>_earlier_tests on the
# _earlier variant of every library it links; its tests carry the suffix
# ".earlier" and the label "earlier". LEVELS 1 alone: <area>_tests at the
# earlier level only. The twin is made when the area's
# CMakeLists.txt is done, so the include directories, definitions and
# dependencies that file adds to <area>_tests apply to both.
function(inq_test_area area)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES;LABELS;LEVELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  if(NOT A_LEVELS)
    set(A_LEVELS 0)
  endif()
  if(0 IN_LIST A_LEVELS)
    add_executable(${area}_tests ${tests} ${A_SOURCES})
    target_link_libraries(${area}_tests PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    # Fixtures shared by several areas (header-only; not an area of its own).
    target_include_directories(${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    # DISABLED_ cases are the bodies a test runs again in a process of its own
    # (under a preloaded library): not tests of their own.
    gtest_discover_tests(${area}_tests DISCOVERY_MODE PRE_TEST TEST_FILTER "-*.DISABLED_*"
                         PROPERTIES LABELS "${area};${A_LABELS}" TIMEOUT 300)
  endif()
  if(1 IN_LIST A_LEVELS)
    set(libs)
    foreach(lib ${A_LIBS})
      if(TARGET ${lib}_earlier)
        list(APPEND libs ${lib}_earlier)
      else()
        list(APPEND libs ${lib})
      endif()
    endforeach()
    # An area of the earlier level alone keeps the plain name.
    set(twin ${area}_tests)
    if(0 IN_LIST A_LEVELS)
      set(twin ${area}_earlier_tests)
    endif()
    add_executable(${twin} ${tests} ${A_SOURCES})
    target_link_libraries(${twin} PRIVATE ${libs} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${twin} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    gtest_discover_tests(${twin} DISCOVERY_MODE PRE_TEST TEST_SUFFIX ".earlier" TEST_FILTER "-*.DISABLED_*"
                         PROPERTIES LABELS "${area};earlier;${A_LABELS}" TIMEOUT 300)
    if(0 IN_LIST A_LEVELS)
      # A deferred call reads its arguments when it runs: pass the value itself.
      cmake_language(EVAL CODE "cmake_language(DEFER CALL _inq_test_area_twin [[${area}]])")
    endif()
  endif()
endfunction()

# Copies what an area's CMakeLists.txt added to <area>_tests after
# inq_test_area() onto its earlier twin.
function(_inq_test_area_twin area)
  foreach(prop INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(values ${area}_tests ${prop})
    if(values)
      set_property(TARGET ${area}_earlier_tests APPEND PROPERTY ${prop} ${values})
    endif()
  endforeach()
  get_target_property(deps ${area}_tests MANUALLY_ADDED_DEPENDENCIES)
  if(deps)
    add_dependencies(${area}_earlier_tests ${deps})
  endif()
  get_target_property(links ${area}_tests LINK_LIBRARIES)
  foreach(lib ${links})
    if(TARGET ${lib}_earlier)
      target_link_libraries(${area}_earlier_tests PRIVATE ${lib}_earlier)
    elseif(NOT lib MATCHES "^(GTest::|Threads::)" AND NOT lib MATCHES "_earlier$")
      get_target_property(twin_links ${area}_earlier_tests LINK_LIBRARIES)
      if(NOT lib IN_LIST twin_links)
        target_link_libraries(${area}_earlier_tests PRIVATE ${lib})
      endif()
    endif()
  endforeach()
endfunction()
