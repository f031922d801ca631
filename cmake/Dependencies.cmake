# Every dependency is found up front so a missing one fails at configure
# time with the Debian package that provides it.
find_package(PkgConfig)
if(NOT PkgConfig_FOUND)
  message(FATAL_ERROR "pkg-config not found: apt-get install pkg-config")
endif()

macro(quorel_require_qt component package)
  find_package(Qt6 QUIET COMPONENTS ${component})
  if(NOT Qt6${component}_FOUND)
    message(FATAL_ERROR "Qt6 ${component} not found: apt-get install ${package}")
  endif()
endmacro()

quorel_require_qt(Core qt6-base-dev)
quorel_require_qt(Gui qt6-base-dev)
quorel_require_qt(Widgets qt6-base-dev)
quorel_require_qt(OpenGL qt6-base-dev)
quorel_require_qt(OpenGLWidgets libqt6opengl6-dev)
quorel_require_qt(Concurrent qt6-base-dev)
quorel_require_qt(Network qt6-base-dev)
quorel_require_qt(PrintSupport qt6-base-dev)
quorel_require_qt(Qml qt6-declarative-dev)
quorel_require_qt(DataVisualization qt6-datavisualization-dev)
quorel_require_qt(Multimedia qt6-multimedia-dev)
quorel_require_qt(MultimediaWidgets qt6-multimedia-dev)
quorel_require_qt(Core5Compat qt6-5compat-dev)
quorel_require_qt(Test qt6-base-dev)
qt_standard_project_setup()

macro(quorel_require_pkg var module package)
  pkg_check_modules(${var} QUIET IMPORTED_TARGET ${module})
  if(NOT ${var}_FOUND)
    message(FATAL_ERROR "${module} not found: apt-get install ${package}")
  endif()
endmacro()

quorel_require_pkg(FFTW3F fftw3f libfftw3-dev)
quorel_require_pkg(FFTW3 fftw3 libfftw3-dev)
quorel_require_pkg(AVCODEC libavcodec libavcodec-dev)
quorel_require_pkg(AVUTIL libavutil libavutil-dev)
quorel_require_pkg(SWSCALE libswscale libswscale-dev)

find_library(FFTW3F_THREADS_LIB NAMES fftw3f_threads)
if(NOT FFTW3F_THREADS_LIB)
  message(FATAL_ERROR "fftw3f_threads not found: apt-get install libfftw3-dev")
endif()

find_package(HDF5 QUIET COMPONENTS C CXX)
if(NOT HDF5_FOUND)
  message(FATAL_ERROR "HDF5 (C and C++) not found: apt-get install libhdf5-dev")
endif()

find_package(Boost 1.74 QUIET)
if(NOT Boost_FOUND OR NOT EXISTS "${Boost_INCLUDE_DIRS}/boost/math/special_functions/bessel.hpp")
  message(FATAL_ERROR "Boost.Math not found: apt-get install libboost-math-dev")
endif()

set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL QUIET COMPONENTS OpenGL)
if(NOT OpenGL_FOUND OR NOT OPENGL_GLU_FOUND)
  message(FATAL_ERROR "OpenGL/GLU not found: apt-get install libgl1-mesa-dev libglu1-mesa-dev")
endif()

find_package(Threads REQUIRED)

find_package(LAPACK QUIET)
if(NOT LAPACK_FOUND)
  message(FATAL_ERROR "LAPACK not found: apt-get install liblapack-dev")
endif()

# Third-party dependencies, one interface target each, so a library links only
# what it uses: quorel_dep_base (Boost.Math headers, threads), quorel_dep_fftw,
# quorel_dep_hdf5, quorel_dep_ffmpeg, quorel_dep_gl.
add_library(quorel_dep_base INTERFACE)
target_link_libraries(quorel_dep_base INTERFACE Threads::Threads)
target_include_directories(quorel_dep_base SYSTEM INTERFACE ${Boost_INCLUDE_DIRS})
# Four-character codes are written as multi-character literals ('chIM').
target_compile_options(quorel_dep_base INTERFACE -Wno-multichar)

add_library(quorel_dep_fftw INTERFACE)
target_link_libraries(quorel_dep_fftw INTERFACE PkgConfig::FFTW3F PkgConfig::FFTW3 ${FFTW3F_THREADS_LIB})

add_library(quorel_dep_hdf5 INTERFACE)
target_link_libraries(quorel_dep_hdf5 INTERFACE ${HDF5_CXX_LIBRARIES} ${HDF5_LIBRARIES})
target_include_directories(quorel_dep_hdf5 SYSTEM INTERFACE ${HDF5_INCLUDE_DIRS})
target_compile_definitions(quorel_dep_hdf5 INTERFACE ${HDF5_DEFINITIONS})

# FFmpeg is opened when the first movie is written (fileformats/movie/FFmpegCalls.cpp):
# its headers here, and the sonames of the libraries built against.
function(quorel_soname var prefix library)
  find_library(path NAMES ${library} HINTS ${${prefix}_LIBRARY_DIRS} NO_CACHE)
  get_filename_component(real "${path}" REALPATH)
  execute_process(COMMAND objdump -p "${real}" OUTPUT_VARIABLE dump ERROR_QUIET)
  if(dump MATCHES "SONAME +([^\n]+)")
    set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    get_filename_component(name "${real}" NAME)
    string(REGEX REPLACE "^(lib[^.]+\\.so\\.[0-9]+).*" "\\1" name "${name}")
    set(${var} "${name}" PARENT_SCOPE)
  endif()
endfunction()
quorel_soname(QUOREL_AVCODEC_SONAME AVCODEC avcodec)
quorel_soname(QUOREL_AVUTIL_SONAME AVUTIL avutil)
quorel_soname(QUOREL_SWSCALE_SONAME SWSCALE swscale)
add_library(quorel_dep_ffmpeg INTERFACE)
target_include_directories(quorel_dep_ffmpeg SYSTEM INTERFACE ${AVCODEC_INCLUDE_DIRS} ${AVUTIL_INCLUDE_DIRS}
                           ${SWSCALE_INCLUDE_DIRS})
target_link_libraries(quorel_dep_ffmpeg INTERFACE ${CMAKE_DL_LIBS})
target_compile_definitions(quorel_dep_ffmpeg INTERFACE QUOREL_AVCODEC_SONAME="${QUOREL_AVCODEC_SONAME}"
                           QUOREL_AVUTIL_SONAME="${QUOREL_AVUTIL_SONAME}" QUOREL_SWSCALE_SONAME="${QUOREL_SWSCALE_SONAME}")

# Complex eigenproblems and solves through the Fortran interface (zgeev, zgesv).
add_library(quorel_dep_lapack INTERFACE)
target_link_libraries(quorel_dep_lapack INTERFACE ${LAPACK_LIBRARIES})

add_library(quorel_dep_gl INTERFACE)
target_link_libraries(quorel_dep_gl INTERFACE OpenGL::GL OpenGL::GLU)
