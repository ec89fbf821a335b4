# Helpers shared by the folders' CMakeLists.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# bw_add_gtest(NAME SOURCES... [LIBS libs...] [LABELS labels...])
# One GoogleTest executable, registered with CTest test by test as "<NAME>.<Suite>.<Test>".
include(GoogleTest)
find_package(GTest REQUIRED)
function(bw_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             BW_PYTHON="${BW_PYTHON}")
  if(ARG_LABELS)
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# bw_add_pytest(NAME SCRIPT [ARGS args...] [LABELS labels...])
# A reference test: a script run with Debian's python3 (numpy, scipy) that usually drives a
# small probe program of ours and compares its output with an independent reference.
function(bw_add_pytest name script)
  cmake_parse_arguments(ARG "" "" "ARGS;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${BW_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${ARG_ARGS})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# bw_folder_tests(PREFIX LIBS libs... [PYARGS args...])
# Builds every suite of the calling folder by file name:
#   <name>_test.cpp   a GoogleTest executable <PREFIX>_<name>_test linked with LIBS;
#                     a name that ends in "_concurrency" is labelled "concurrency" (run under tsan)
#   <name>_probe.cpp  a small program <name>_probe that prints what the product computes
#   <name>_ref.py     a reference test run with Debian's python3 as
#                     `script PROBE_DIR SOURCE_DIR [PYARGS...]`, where PROBE_DIR holds the probes;
#                     a script of test_* functions (the end-to-end cases) is registered case by
#                     case as <PREFIX>_<name>_ref.<case>, so that each case is a test of its own
#                     (run alone through BW_REF_CASE), else as one test <PREFIX>_<name>_ref
function(bw_folder_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;PYARGS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB probes CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_probe.cpp)
  file(GLOB refs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_ref.py)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  set(probe_targets "")
  foreach(src ${tests})
    get_filename_component(base ${src} NAME_WE)
    set(labels "")
    if(base MATCHES "_concurrency_test$")
      set(labels concurrency)
    endif()
    bw_add_gtest(${prefix}_${base} SOURCES ${src} ${helpers} LIBS ${ARG_LIBS} LABELS ${labels})
    target_include_directories(${prefix}_${base} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
  foreach(src ${probes})
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src} ${helpers})
    target_link_libraries(${base} PRIVATE ${ARG_LIBS})
    target_include_directories(${base} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND probe_targets ${base})
  endforeach()
  foreach(script ${refs})
    get_filename_component(base ${script} NAME_WE)
    set(command ${BW_PYTHON} ${script} ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                ${ARG_PYARGS})
    bw_ref_cases(${script} cases)
    if(NOT cases)
      add_test(NAME ${prefix}_${base} COMMAND ${command})
    endif()
    foreach(case ${cases})
      add_test(NAME ${prefix}_${base}.${case} COMMAND ${command})
      set_tests_properties(${prefix}_${base}.${case} PROPERTIES ENVIRONMENT BW_REF_CASE=${case})
    endforeach()
  endforeach()
endfunction()

# bw_ref_cases(SCRIPT OUT): the names of the test_* functions of a reference script, in order.
function(bw_ref_cases script out)
  file(STRINGS ${script} lines REGEX "^def test_[A-Za-z0-9_]+\\(")
  set(cases "")
  foreach(line ${lines})
    string(REGEX REPLACE "^def (test_[A-Za-z0-9_]+)\\(.*" "\\1" case "${line}")
    list(APPEND cases ${case})
  endforeach()
  set(${out} ${cases} PARENT_SCOPE)
endfunction()
