# ccache with a base dir: a fresh clone in another folder reuses the cache.
# Depend mode takes the headers from the compiler's dependency file, so a miss
# (every file of a cold build) no longer runs the preprocessor a second time
# (about 2 s for each unity batch). Sources changed while they compile are
# not cached (no include_file_mtime/ctime sloppiness): depend mode hashes the
# headers after the compile, so an edit during a build would store the old
# object under the new contents.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      "CCACHE_SLOPPINESS=pch_defines,time_macros"
      CCACHE_NOHASHDIR=true CCACHE_DEPEND=true ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
