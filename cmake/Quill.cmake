# Build conventions shared by every folder of the tree.
#
# quill_library(NAME <lib> [DIRS <folders...>] [DEPS <libs...>])
#   A static library from the *.cpp files of the given folders of the calling folder (default: the
#   calling folder itself, not its subfolders), without the *_test.cpp files. Those tests become the executable <lib>_tests, registered with CTest.
#   Includes are written from the tree's root: #include "common/HexLib.h".
#
# quill_program(NAME <program> SOURCES <files...> [DEPS <libs...>])
#   A deliverable program, carrying the project version note.

# The sanitizer build passes over what the ODBC driver manager and drivers keep for good, in
# every test program and the programs they start.
set(QUILL_TEST_ENVIRONMENT)
if(QUILL_SANITIZE OR QUILL_FUZZ)
  set(QUILL_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
endif()

add_library(quill_version_note OBJECT ${CMAKE_BINARY_DIR}/quill_version_note.c)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_note.c.in ${CMAKE_BINARY_DIR}/quill_version_note.c @ONLY)

function(quill_library)
  cmake_parse_arguments(ARG "" "NAME" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  set(tests)
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB dir_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
    list(APPEND sources ${dir_sources})
    list(APPEND tests ${dir_tests})
  endforeach()
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS} Threads::Threads)
  if(tests)
    quill_test(NAME ${ARG_NAME}_tests SOURCES ${tests} DEPS ${ARG_NAME})
  endif()
endfunction()

# quill_test(NAME <exe> SOURCES <files...> DEPS <libs...>): a GoogleTest executable whose tests
# CTest runs one by one. Test executables carry the version note too, so tests can read it.
function(quill_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES} $<TARGET_OBJECTS:quill_version_note>)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    QUILL_PROJECT_VERSION="${PROJECT_VERSION}"
    QUILL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    QUILL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # The test desktops have no session bus. Without an address, Qt's tray icon has libdbus fork
  # dbus-launch from a threaded program, and under the sanitizers' allocator that child can hang
  # before its exec, and the program with it.
  set(test_properties TIMEOUT 120 ENVIRONMENT_MODIFICATION
      "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/no-session-bus")
  if(QUILL_TEST_ENVIRONMENT)
    list(APPEND test_properties ENVIRONMENT ${QUILL_TEST_ENVIRONMENT})
  endif()
  # Tests named Postgres... (suites, or instantiations of parameterised suites) share the test
  # program's one PostgreSQL cluster (testing/PostgresCluster.h), so they run in one process: one
  # CTest entry labelled "postgres"; every other test is an entry of its own.
  set(postgres_tests OFF)
  foreach(source ${ARG_SOURCES})
    file(STRINGS ${source} hits REGEX "^(TEST|TEST_F|TEST_P|INSTANTIATE_TEST_SUITE_P)\\(Postgres")
    if(hits)
      set(postgres_tests ON)
    endif()
  endforeach()
  if(postgres_tests)
    gtest_discover_tests(${ARG_NAME} TEST_FILTER "-Postgres*" DISCOVERY_TIMEOUT 60
                         PROPERTIES ${test_properties})
    add_test(NAME ${ARG_NAME}_postgres COMMAND ${ARG_NAME} --gtest_filter=Postgres*)
    # Heavy: never beside another test.
    set_tests_properties(${ARG_NAME}_postgres PROPERTIES ${test_properties} LABELS postgres)
    set_tests_properties(${ARG_NAME}_postgres PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${test_properties})
  endif()
endfunction()

function(quill_program)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES} $<TARGET_OBJECTS:quill_version_note>)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
endfunction()
