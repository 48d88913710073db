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
    target_precompile_headers(${name} REUSE_FROM candicam_test_pch_qt)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(${name} REUSE_FROM candicam_test_pch)
  endif()
  target_compile_options(${name} PRIVATE ${CANDICAM_TEST_COMPILE_OPTIONS})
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
  # Qt keeps its dialogs' history under the user's configuration folder: the
  # tests keep theirs in the build folder, apart from the operator's.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config" TIMEOUT 900)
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
# to link Qt Widgets stops the configuration. Logic asks and tells through its
# view interfaces, so only the shell's own folders link the shell's dialog
# service.
function(candicam_check_logic_folder folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    set(linked)
    candicam_linked_targets(${target} linked)
    if(Qt6::Widgets IN_LIST linked)
      message(FATAL_ERROR "${target} (${folder}) links Qt Widgets: its forms belong in a ui/ folder")
    endif()
    if(NOT folder STREQUAL "src/core/shell" AND candicam_shell IN_LIST linked)
      message(FATAL_ERROR "${target} (${folder}) links candicam_shell: logic talks to the operator through a view")
    endif()
  endforeach()
endfunction()

# The core is what the subsystems stand on: a target of a src/core folder
# that comes to link a target of a subsystem's folder (desk, import,
# verification, exchange, app) stops the configuration. What start-up
# finishes for a subsystem, the program hands it.
function(candicam_check_core_folders folders)
  set(subsystem_targets)
  foreach(folder IN LISTS folders)
    if(folder MATCHES "^src/(desk|import|verification|exchange|app)(/|$)")
      get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
      list(APPEND subsystem_targets ${targets})
    endif()
  endforeach()
  foreach(folder IN LISTS folders)
    if(NOT folder MATCHES "^src/core/")
      continue()
    endif()
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      set(linked)
      candicam_linked_targets(${target} linked)
      foreach(lib IN LISTS linked)
        if(lib IN_LIST subsystem_targets)
          message(FATAL_ERROR "${target} (${folder}) links ${lib}: the core links no subsystem")
        endif()
      endforeach()
    endforeach()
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

# Qt's code generators run only for targets that need them: a target whose
# sources (and the headers beside them, which moc also reads) declare no
# Q_OBJECT, Q_GADGET or Q_NAMESPACE, include no .moc file and list no form or
# resource would otherwise still pay a generator step and an empty compile.
function(candicam_limit_autogen directory)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    candicam_limit_autogen(${subdirectory})
  endforeach()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(automoc ${target} AUTOMOC)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR NOT automoc)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(needs_moc FALSE)
    set(needs_uic FALSE)
    set(needs_rcc FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        set(needs_moc TRUE) # a generator expression: cannot be read now
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(path MATCHES "\\.ui$")
        set(needs_uic TRUE)
      elseif(path MATCHES "\\.qrc$")
        set(needs_rcc TRUE)
      endif()
      cmake_path(REPLACE_EXTENSION path LAST_ONLY ".h" OUTPUT_VARIABLE header)
      foreach(file IN ITEMS ${path} ${header})
        if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
          file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include [\"<][^\">]*(\\.moc|ui_[^\">]*\\.h)[\">]")
          foreach(hit IN LISTS hits)
            # A source may include the ui_*.h of a form listed elsewhere.
            if(hit MATCHES "ui_[^\">]*\\.h")
              set(needs_uic TRUE)
            else()
              set(needs_moc TRUE)
            endif()
          endforeach()
        endif()
      endforeach()
    endforeach()
    if(NOT needs_moc)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
    if(NOT needs_moc AND NOT needs_uic)
      set_target_properties(${target} PROPERTIES AUTOUIC OFF)
    endif()
    if(NOT needs_rcc)
      set_target_properties(${target} PROPERTIES AUTORCC OFF)
    endif()
  endforeach()
endfunction()
