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
  if(U_BATCH_SIZE GREATER 0)
    # Sources are still being added (target_sources in subfolders): the
    # library is counted once the whole tree is read.
    _qv_at_end_of_tree(_qv_library_one_batch_check ${U_TARGET} ${U_BATCH_SIZE})
  endif()
endfunction()

# The names a file declares at file scope, its helpers in anonymous
# namespaces among them, are seen by every file of its batch, and which files
# share a batch shifts as files come and go: two files that declare the same
# name can build today and fail when a file is added before them, or when
# tests are spread over programs of another size. So every library whose
# sources span several batches, and every folder whose test files span
# several programs, is also parsed as one batch: all its files as one
# translation unit, syntax only, nothing generated or linked. A clash fails
# that check the day it is written, whatever the batches hold.
option(QV_ONE_BATCH_CHECK "Parse each library and test folder built in several batches as one batch" ON)

# qv_one_batch_check(NAME n SOURCES s... LIKE t...): target n parses the
# sources as one file, with the definitions, include folders and libraries
# of the targets t (their code generator's output included). Set up when
# the whole tree is read, so what t gains later counts too.
function(qv_one_batch_check)
  cmake_parse_arguments(C "" "NAME" "SOURCES;LIKE" ${ARGN})
  if(NOT QV_UNITY_BUILD OR NOT QV_ONE_BATCH_CHECK)
    return()
  endif()
  set(includes)
  foreach(src IN LISTS C_SOURCES)
    string(APPEND includes "#include \"${src}\"\n")
  endforeach()
  set(unit ${CMAKE_BINARY_DIR}/one_batch/${C_NAME}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "${includes}")
  add_library(${C_NAME} OBJECT ${unit})
  set_target_properties(${C_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax_only.sh)
  _qv_at_end_of_tree(_qv_one_batch_like ${C_NAME} ${C_LIKE})
endfunction()

# Calls a function with these arguments once the whole tree is read (a
# deferred call reads its variables only when it runs, hence the words are
# written into it now).
function(_qv_at_end_of_tree function)
  set(words)
  foreach(word IN LISTS ARGN)
    string(APPEND words " [==[${word}]==]")
  endforeach()
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==] CALL ${function}${words})")
endfunction()

function(_qv_one_batch_like check)
  foreach(like IN LISTS ARGN)
    get_target_property(libs ${like} LINK_LIBRARIES)
    if(libs)
      target_link_libraries(${check} PRIVATE ${libs})
    endif()
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${like},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${like},COMPILE_DEFINITIONS>)
    get_target_property(moc ${like} AUTOMOC)
    if(moc)
      get_target_property(dir ${like} BINARY_DIR)
      target_include_directories(${check} PRIVATE ${dir}/${like}_autogen/include)
      add_dependencies(${check} ${like}_autogen)
    endif()
  endforeach()
endfunction()

# A library's sources that its unity build batches: its own C++ files
# without options of their own.
function(_qv_library_one_batch_check target batch_size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(batched)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR src MATCHES "\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    set(own_settings)
    foreach(property IN ITEMS GENERATED HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS
                              COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${src} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own_settings ON)
      endif()
    endforeach()
    if(NOT own_settings)
      list(APPEND batched ${src})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count GREATER batch_size)
    qv_one_batch_check(NAME ${target}_one_batch SOURCES ${batched} LIKE ${target})
  endif()
endfunction()
