# Helpers shared by the folders of the project.

# candicam_gtest(<name> SOURCES ... LIBS ... [QT] [XVFB])
# Builds a GoogleTest executable and registers it with CTest. With QT the
# test gets a QApplication on the offscreen platform (tests/support main).
# With XVFB it runs on a virtual X server of its own (xvfb-run, 640×480×24).
function(candicam_gtest name)
  cmake_parse_arguments(ARG "QT;XVFB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE candicam_test_support_qt_main ${ARG_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # Test headers are named from tests/, as product headers are from src/.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CANDICAM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    CANDICAM_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CANDICAM_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_XVFB)
    find_program(CANDICAM_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name}
      COMMAND ${CANDICAM_XVFB_RUN} -a -s "-screen 0 640x480x24 -noreset" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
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

# The targets a target links, directly and through its link interface.
function(candicam_linked_targets target out)
  set(found ${${out}})
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS direct interface)
    if(lib AND TARGET ${lib} AND NOT lib IN_LIST found)
      list(APPEND found ${lib})
      candicam_linked_targets(${lib} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Forms live in ui/ folders: a target of any other source folder that comes
# to link Qt Widgets stops the configuration.
function(candicam_check_no_widgets folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    set(linked)
    candicam_linked_targets(${target} linked)
    if(Qt6::Widgets IN_LIST linked)
      message(FATAL_ERROR "${target} (${folder}) links Qt Widgets: its forms belong in a ui/ folder")
    endif()
  endforeach()
endfunction()

# candicam_component_library(<name> PROGID <id> SOURCES ... LIBS ... [DEPENDS ...])
# A component library: a module in the program folder that exports only its
# registration entries and factory (everything it links stays inside), and
# that registers itself (as <id>) in the program folder's component registry
# after each link. DEPENDS names what must be built beside it.
function(candicam_component_library name)
  cmake_parse_arguments(ARG "" "PROGID" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL -Wl,--no-undefined)
  candicam_into_program_folder(${name})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND candicam-regcomponent ${CANDICAM_PROGRAM_DIR} $<TARGET_FILE:${name}>
    COMMENT "Registering ${ARG_PROGID}")
endfunction()
