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

# One interface target carrying every third-party dependency.
add_library(quorel_deps INTERFACE)
target_link_libraries(quorel_deps INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::OpenGL Qt6::OpenGLWidgets Qt6::Concurrent
  Qt6::Network Qt6::PrintSupport Qt6::DataVisualization Qt6::Multimedia
  Qt6::MultimediaWidgets Qt6::Core5Compat
  PkgConfig::FFTW3F PkgConfig::FFTW3 ${FFTW3F_THREADS_LIB}
  PkgConfig::AVCODEC PkgConfig::AVUTIL PkgConfig::SWSCALE
  ${HDF5_CXX_LIBRARIES} ${HDF5_LIBRARIES}
  OpenGL::GL OpenGL::GLU Threads::Threads)
target_include_directories(quorel_deps SYSTEM INTERFACE ${HDF5_INCLUDE_DIRS} ${Boost_INCLUDE_DIRS})
target_compile_definitions(quorel_deps INTERFACE ${HDF5_DEFINITIONS})
# Four-character codes are written as multi-character literals ('chIM').
target_compile_options(quorel_deps INTERFACE -Wno-multichar)
