# mold links the test programs several times faster than the default linker
# (Debian's package mold, which the set-up script installs); without it the
# default linker is used.
find_program(QUOREL_MOLD mold)
if(QUOREL_MOLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=mold)
endif()
