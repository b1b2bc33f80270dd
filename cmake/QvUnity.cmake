# Unity builds for the whole-tree builds of scripts/test.sh: a library's
# sources are compiled in batches, one compiler run per batch, so the headers
# they share (Qt's above all) are parsed once per batch, not once per file.
# Off by default: by hand, a change then recompiles one file rather than its
# batch, and a file that leans on an include of its batch neighbour still
# fails. Files of one library therefore keep their file-scope names distinct.
# Sources with their own compile options or definitions are compiled alone.
option(QV_UNITY_BUILD "Compile the project's libraries in batches of sources" OFF)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

# qv_unity_build(target...): the targets are compiled in batches when
# QV_UNITY_BUILD is on.
function(qv_unity_build)
  if(NOT QV_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${ARGN} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
endfunction()
