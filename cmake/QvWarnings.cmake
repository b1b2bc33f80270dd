# Warning flags for the project's own targets (never for third-party code).
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# Old-style casts and conversions are C++ concerns; C sources get the common set.
target_compile_options(qv_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C>:-Wno-old-style-cast>)
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
