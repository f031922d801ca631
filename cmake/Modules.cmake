# quorel_module(<folder> [DEPS <module>...]): a static library of every .cpp
# below <folder>. Static archives let a folder's tests link only what they use.
set(QUOREL_MODULES "")
function(quorel_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.h
       ${CMAKE_SOURCE_DIR}/${name}/*.ui)
  list(FILTER srcs EXCLUDE REGEX "/main/main\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_BINARY_DIR}/module_stubs/${name}.cpp)
    file(WRITE ${stub} "// empty module\n")
    set(srcs ${stub})
  endif()
  add_library(quorel_${name} STATIC ${srcs})
  target_include_directories(quorel_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(quorel_${name} PUBLIC quorel_deps)
  foreach(d ${M_DEPS})
    target_link_libraries(quorel_${name} PUBLIC quorel_${d})
  endforeach()
  target_precompile_headers(quorel_${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h)
  set(QUOREL_MODULES ${QUOREL_MODULES} quorel_${name} PARENT_SCOPE)
endfunction()

# Embedded resources: everything under resources/.
file(GLOB_RECURSE QUOREL_RESOURCE_FILES RELATIVE ${CMAKE_SOURCE_DIR}/resources
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*)
list(TRANSFORM QUOREL_RESOURCE_FILES PREPEND ${CMAKE_SOURCE_DIR}/resources/)

# quorel_test(<folder> [LIBS ...]): one GoogleTest executable per test folder.
function(quorel_test name)
  cmake_parse_arguments(T "RESOURCES" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" tname "test_${name}")
  add_executable(${tname} ${srcs})
  target_link_libraries(${tname} PRIVATE ${T_LIBS} quorel_testsupport)
  if(T_RESOURCES)
    target_link_libraries(${tname} PRIVATE quorel_resources)
  endif()
  target_precompile_headers(${tname} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.h <gtest/gtest.h>)
  gtest_discover_tests(${tname} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900)
endfunction()
