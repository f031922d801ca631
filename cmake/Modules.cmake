# Libraries come in two layers:
#   headless  Qt Core/Gui (+ Concurrent): computation, files, models. Usable by
#             the script interpreter, batch runs and tests with no display.
#   ui        adds Qt Widgets: windows, dialogs, the window framework.
# A headless library never links a ui one (checked by the test
# Build.HeadlessLibrariesLinkNoWidgets), and no two libraries need each other.
#
# Libraries compile without a precompiled header: a header of all of
# QtCore/QtGui/QtWidgets cost their unity batches more than it saved (every
# batch maps its 300 MB, and the compiler then weighs all of Qt's inline code),
# and one of the few headers most files use saved nothing measurable. The
# tests, whose batches all include GoogleTest and much of Qt, keep one per layer
# (tests/CMakeLists.txt). GCC drops a PCH whose macros or code flags differ
# from the file's with nothing but a warning: the PCH targets therefore link
# only their layer's base, so every macro they define is also defined by each
# user, and a mismatch is an error (-Werror=invalid-pch), never a silent
# slowdown.
set(QUOREL_MODULES "")
set(QUOREL_HEADLESS_MODULES "")

# Unity batches cut the cold build; a file that cannot share a batch sets
# SKIP_UNITY_BUILD_INCLUSION.
set(QUOREL_UNITY_BATCH 24)

function(quorel_pch_target name header)
  add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/pch_stub.cpp)
  target_link_libraries(${name} PUBLIC ${ARGN})
  target_precompile_headers(${name} PRIVATE ${header})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endfunction()

# quorel_reuse_pch(<target> <pch target>): <target> compiles with the PCH of
# <pch target>, and fails to build if the compiler cannot use it.
function(quorel_reuse_pch target pch)
  target_precompile_headers(${target} REUSE_FROM ${pch})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
  endif()
endfunction()

# quorel_module(<folder>... [NAME <name>] [UI] [DEPS <module>...]
#               [QT <component>...] [LIBS <target>...] [EXCLUDE <folder>...])
# A static library quorel_<name> of every .cpp below the folders, less the
# EXCLUDEd sub-folders (which belong to another library). NAME defaults to
# the first folder. DEPS are other quorel modules (without the prefix), QT
# extra Qt components, LIBS other targets (quorel_dep_fftw, ...).
function(quorel_module)
  cmake_parse_arguments(M "UI" "NAME" "DEPS;QT;LIBS;EXCLUDE" ${ARGN})
  set(folders ${M_UNPARSED_ARGUMENTS})
  if(NOT M_NAME)
    list(GET folders 0 M_NAME)
  endif()
  set(srcs "")
  foreach(f ${folders})
    file(GLOB_RECURSE s CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${f}/*.cpp ${PROJECT_SOURCE_DIR}/${f}/*.h
         ${PROJECT_SOURCE_DIR}/${f}/*.ui)
    list(APPEND srcs ${s})
  endforeach()
  foreach(x ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${x}/")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/module_stubs/${M_NAME}.cpp)
    file(WRITE ${stub} "// empty module\n")
    set(srcs ${stub})
  endif()
  set(t quorel_${M_NAME})
  add_library(${t} STATIC ${srcs})
  target_include_directories(${t} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${t} PUBLIC Qt6::Core Qt6::Gui quorel_dep_base)
  if(M_UI)
    target_link_libraries(${t} PUBLIC Qt6::Widgets)
  else()
    set(QUOREL_HEADLESS_MODULES ${QUOREL_HEADLESS_MODULES} ${t} PARENT_SCOPE)
  endif()
  foreach(c ${M_QT})
    target_link_libraries(${t} PUBLIC Qt6::${c})
  endforeach()
  foreach(d ${M_DEPS})
    target_link_libraries(${t} PUBLIC quorel_${d})
  endforeach()
  target_link_libraries(${t} PUBLIC ${M_LIBS})
  set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUOREL_UNITY_BATCH})
  set(QUOREL_MODULES ${QUOREL_MODULES} ${t} PARENT_SCOPE)
endfunction()

# Embedded resources: everything under resources/.
file(GLOB_RECURSE QUOREL_RESOURCE_FILES RELATIVE ${PROJECT_SOURCE_DIR}/resources
     CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
list(TRANSFORM QUOREL_RESOURCE_FILES PREPEND ${PROJECT_SOURCE_DIR}/resources/)

# The link closure of a target: every library it pulls in, directly or not.
function(quorel_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    get_target_property(type ${t} TYPE)
    set(libs "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(l ${t} LINK_LIBRARIES)
      if(l)
        list(APPEND libs ${l})
      endif()
    endif()
    get_target_property(il ${t} INTERFACE_LINK_LIBRARIES)
    if(il)
      list(APPEND libs ${il})
    endif()
    foreach(lib ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^\\$<" OR NOT TARGET ${lib})
        continue()
      endif()
      get_target_property(a ${lib} ALIASED_TARGET)
      if(a)
        set(lib ${a})
      endif()
      if(NOT lib IN_LIST seen)
        list(APPEND seen ${lib})
        list(APPEND todo ${lib})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes each module's link closure for the layering test: a headless module
# whose closure holds Qt Widgets (or a ui module), or a module that reaches
# itself (a cycle), fails Build.HeadlessLibrariesLinkNoWidgets.
function(quorel_write_layers file)
  set(text "")
  foreach(m ${QUOREL_MODULES})
    quorel_link_closure(${m} closure)
    set(kind ui)
    if(m IN_LIST QUOREL_HEADLESS_MODULES)
      set(kind headless)
    endif()
    list(JOIN closure " " c)
    string(APPEND text "${kind} ${m}: ${c}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

# quorel_test(<folder> LIBS <target>... [UI] [RESOURCES] [MOC]
#             [EXCLUDE <folder>...] [SOURCES <file>...]): one GoogleTest
# executable per test folder (test_<folder> with / as _), less EXCLUDEd
# sub-folders, plus extra SOURCES (relative to tests/). UI tests run under a
# QApplication with the window layer's handlers; the others under a
# QGuiApplication. All share the test layer's precompiled header. Test files
# declare no Q_OBJECT classes, so moc runs only for a folder that asks (MOC).
#
# Test files compile in unity batches of QUOREL_TEST_UNITY_BATCH files (a new
# file joins a batch by itself). Files of one batch are one translation unit,
# so a test file's own helpers (functions, types, constants, file-level
# variables, whether in an anonymous namespace or static) need names no other
# file of the same folder uses: give them names of their own, or put them in a
# namespace named after the file (and no `using namespace` of it at file scope
# when another file might have the same names). Two helpers of one name and
# different parameters would otherwise both be visible, and a call could
# silently pick the other file's. Macros a file defines must be #undef'd at its
# end. A file that cannot share a batch sets SKIP_UNITY_BUILD_INCLUSION.
#
# Test code is compiled at QUOREL_TEST_OPT: its cost is in optimising the many
# small functions the test macros expand to, while the code under test lives
# in the libraries and keeps the Release flags. The PCH targets of the tests
# get the same level: GCC refuses (or crashes on) a PCH made at another.
set(QUOREL_TEST_UNITY_BATCH 16)
set(QUOREL_TEST_OPT -Og)
function(quorel_test name)
  cmake_parse_arguments(T "UI;RESOURCES;MOC" "" "LIBS;EXCLUDE;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  foreach(x ${T_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/${x}/")
  endforeach()
  if(NOT srcs)
    return()
  endif()
  list(TRANSFORM T_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/tests/)
  string(REPLACE "/" "_" tname "test_${name}")
  add_executable(${tname} ${srcs} ${T_SOURCES})
  if(T_UI)
    target_link_libraries(${tname} PRIVATE ${T_LIBS} quorel_testsupport_ui)
    quorel_reuse_pch(${tname} quorel_pch_test_ui)
  else()
    target_link_libraries(${tname} PRIVATE ${T_LIBS} quorel_testsupport)
    quorel_reuse_pch(${tname} quorel_pch_test_headless)
  endif()
  if(T_RESOURCES)
    target_link_libraries(${tname} PRIVATE quorel_resources)
  endif()
  quorel_test_compile_options(${tname})
  set_target_properties(${tname} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUOREL_TEST_UNITY_BATCH}
                        AUTOUIC OFF AUTORCC OFF)
  if(NOT T_MOC)
    set_target_properties(${tname} PROPERTIES AUTOMOC OFF)
  endif()
  quorel_test_suites(${tname})
endfunction()

# quorel_test_suites(<test executable>): one CTest test per GoogleTest suite,
# named <executable>/<suite> and running that suite's tests in one process.
# Every test of the executable still runs; a process per test cost more in
# loading the program's libraries than most tests take. The suites are listed
# when CTest starts, whenever the executable is newer than the last listing.
function(quorel_test_suites target)
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(NOT EXISTS [==[${listing}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${listing}]==])
  execute_process(COMMAND [==[${CMAKE_COMMAND}]==] \"-DEXE=$<TARGET_FILE:${target}>\" -DNAME=${target}
                          \"-DOUT=${listing}\" \"-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}\" -DTIMEOUT=900
                          -P [==[${PROJECT_SOURCE_DIR}/cmake/ListTestSuites.cmake]==] RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    add_test(${target}_NOT_LISTED ${target}_NOT_LISTED)
    file(REMOVE [==[${listing}]==])
  endif()
endif()
if(EXISTS [==[${listing}]==])
  include([==[${listing}]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# The optimisation of test code, on test executables, their support libraries
# and the targets that make their precompiled headers.
function(quorel_test_compile_options target)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE ${QUOREL_TEST_OPT})
  endif()
endfunction()
