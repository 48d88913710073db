# Helpers shared by the folders of the project.

# candicam_gtest(<name> SOURCES ... LIBS ... [QT])
# Builds a GoogleTest executable and registers it with CTest. With QT the
# test gets a QApplication on the offscreen platform (tests/support main).
function(candicam_gtest name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE candicam_test_support_qt_main ${ARG_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CANDICAM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CANDICAM_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CANDICAM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
  if(CANDICAM_SANITIZER_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${CANDICAM_SANITIZER_ENVIRONMENT})
  endif()
endfunction()

# Places a built library or executable into the program folder.
function(candicam_into_program_folder target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CANDICAM_PROGRAM_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${CANDICAM_PROGRAM_DIR})
endfunction()
