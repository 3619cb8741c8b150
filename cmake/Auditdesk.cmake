# AUTOMOC does not notice a header that a re-glob added (its step depends
# only on the files it scanned before), so when the list of sources changes
# its timestamp is removed and the step runs again.
function(ad_autogen_follows_sources target sources)
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(REPLACE ";" "\n" _text "${sources}")
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL "${_text}")
    file(WRITE ${_list} "${_text}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp
                ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
  endif()
endfunction()

# A sanitized build runs several times slower: its tests get the time.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
  set(AD_TEST_TIME_FACTOR 3)
else()
  set(AD_TEST_TIME_FACTOR 1)
endif()

# One static library per source folder; its tests (*_test.cpp) build into one
# test executable beside it. Sources are globbed so that adding a file needs
# no edit here.
function(ad_library name)
  cmake_parse_arguments(AD "" "" "DEPS;PUBLIC_DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_srcs})
  ad_autogen_follows_sources(${name} "${_srcs}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${AD_PUBLIC_DEPS} Qt6::Core PRIVATE ${AD_DEPS})
  target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)

  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(AD_BUILD_TESTS AND _tests)
    add_executable(${name}_test ${_tests})
    ad_autogen_follows_sources(${name}_test "${_tests}")
    target_link_libraries(${name}_test PRIVATE ${name} ${AD_DEPS} ${AD_PUBLIC_DEPS}
                          ad_testkit GTest::gtest GTest::gmock)
    target_compile_options(${name}_test PRIVATE -Wall -Wno-unused-parameter)
    # Access files are read by a process of our own; tests reach it.
    add_dependencies(${name}_test adaccessread)
    target_compile_definitions(${name}_test PRIVATE
      AD_SOURCE_DIR="${PROJECT_SOURCE_DIR}" AD_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # A test stuck on a box nobody answers fails after ten minutes instead
    # of holding the suite.
    math(EXPR _timeout "600 * ${AD_TEST_TIME_FACTOR}")
    gtest_discover_tests(${name}_test
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${_timeout})
  endif()
endfunction()

# Runs a test program's window tests on an X display managed by openbox at
# both screen sizes (each run skips with the reason when xvfb-run or openbox
# is missing), and with NO_WINDOW_MANAGER also on the bare display. They run
# alone: the rest of the suite in parallel starves the window manager.
function(ad_window_manager_tests prefix target filter)
  cmake_parse_arguments(WM "NO_WINDOW_MANAGER" "TIMEOUT" "" ${ARGN})
  if(NOT TARGET ${target})
    return()
  endif()
  if(NOT WM_TIMEOUT)
    set(WM_TIMEOUT 900)
  endif()
  math(EXPR WM_TIMEOUT "${WM_TIMEOUT} * ${AD_TEST_TIME_FACTOR}")
  set(_runs under)
  if(WM_NO_WINDOW_MANAGER)
    list(APPEND _runs without)
  endif()
  foreach(_size 1024x768 1366x768)
    foreach(_run ${_runs})
      set(_env "AD_SCREEN_SIZE=${_size}")
      if(_run STREQUAL "without")
        set(_env "${_env};AD_NO_WINDOW_MANAGER=1")
      endif()
      add_test(NAME ${prefix}_${_run}_window_manager_${_size}
               COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-window-manager $<TARGET_FILE:${target}>
                       --gtest_filter=${filter})
      set_tests_properties(${prefix}_${_run}_window_manager_${_size} PROPERTIES
                           ENVIRONMENT "${_env}" TIMEOUT ${WM_TIMEOUT} RUN_SERIAL TRUE)
    endforeach()
  endforeach()
endfunction()
