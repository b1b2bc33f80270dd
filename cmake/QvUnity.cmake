# Unity builds: a library's sources are compiled in batches, one compiler run
# per batch, so the headers they share (Qt's above all) are parsed once per
# batch, not once per file; a Qt library also precompiles the Qt headers its
# files use most. A whole build costs about half.
# On by default, so what scripts/run.sh and a build by hand compile is what
# scripts/test.sh checked. Off, a change recompiles one file rather than its
# batch (quicker while working on a file), and a file that leans on an
# include of its batch neighbour or of the precompiled header fails. Files of
# one library therefore keep their file-scope names distinct. Sources with
# their own compile options or definitions are compiled alone.
option(QV_UNITY_BUILD "Compile the project's libraries and test programs in batches of sources" ON)
set(QV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a unity build")

# qv_unity_build(TARGET t [BATCH_SIZE n] [PRECOMPILE header...]): t is
# compiled in batches of n sources (default QV_UNITY_BATCH_SIZE; 0: all in
# one), with the headers precompiled, when QV_UNITY_BUILD is on.
function(qv_unity_build)
  cmake_parse_arguments(U "" "TARGET;BATCH_SIZE" "PRECOMPILE" ${ARGN})
  if(NOT QV_UNITY_BUILD)
    return()
  endif()
  if(NOT DEFINED U_BATCH_SIZE)
    set(U_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})
  endif()
  set_target_properties(${U_TARGET} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${U_BATCH_SIZE})
  if(U_PRECOMPILE)
    target_precompile_headers(${U_TARGET} PRIVATE ${U_PRECOMPILE})
  endif()
endfunction()
