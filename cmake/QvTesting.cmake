# Test, fuzz and benchmark targets are found by file name, so a component adds
# one by dropping a file in place:
#   <dir>/tests/<name>_test.cpp          GoogleTest file, one ctest test per file
#   <dir>/tests/<name>_threads_test.cpp  also run under ThreadSanitizer (label "threaded")
#   <dir>/fuzz/<name>_fuzz.cpp           libFuzzer target, seeds in <dir>/fuzz/corpus/<name>/
#   <dir>/bench/<name>_bench.cpp         Google Benchmark program
# Fuzz targets are also built in every build as a corpus replay test, so their
# code compiles with the normal warnings and their seeds never crash.

set(QV_TEST_ENVIRONMENT
  "SDL_AUDIODRIVER=dummy"
  "QT_QPA_PLATFORM=offscreen"
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")

# Every test labelled "threaded": what the ThreadSanitizer stage builds, so
# that build compiles only what those tests need.
add_custom_target(qv_threaded_tests)

file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "")
file(WRITE ${CMAKE_BINARY_DIR}/benchmarks.txt "")

# Most of a test file's compile time is parsing GoogleTest, the standard
# library and, for the programs that run inside a Qt application, Qt's
# headers, so the test programs share precompiled headers of them (with gcc
# only when each file is compiled alone, see qv_use_test_pch). A
# precompiled header is only used with the macros and code generation flags
# it was made with, and Qt's test macros name the directory, hence one per
# directory and, for Qt programs (built as position independent code), per
# set of libraries, whose Qt modules define macros that Qt's headers read:
# each made in an empty program linked like its tests. Only Qt's most used
# headers go in (and Qt Quick's only for the programs that show windows):
# gcc loads the whole header into every program that uses it.
set(QV_TEST_PCH_HEADERS
  <gtest/gtest.h> <gmock/gmock.h>
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <optional> <sstream> <string> <thread> <vector>)
set(QV_TEST_PCH_QT_HEADERS
  <QAbstractItemModel> <QCoreApplication> <QDir> <QFile> <QGuiApplication> <QHash> <QJsonDocument>
  <QJsonObject> <QList> <QObject> <QPointer> <QSignalSpy> <QString> <QTest> <QTimer> <QVariant>)
set(QV_TEST_PCH_QT_QUICK_HEADERS <QQmlEngine> <QQuickItem> <QQuickWindow>)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qv_test_pch_host.cpp CONTENT "")

# Links a test program's GoogleTest main and libraries and sets its flags; the
# precompiled header's program gets the same, so the header stays valid.
function(_qv_test_program_setup target qt)
  if(qt)
    set(main qv_qt_gtest_main)
  else()
    set(main qv_gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock ${main} qv_warnings)
  # The test's own code is compiled for compile time: the code under test, in
  # the libraries, keeps the build's level. -O1 keeps the warnings that need
  # data-flow analysis.
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# qv_use_test_pch(TARGET t [QT [QUICK] LIBS l...]): t, a test program of this
# directory linked like qv_add_test's, reuses the directory's precompiled
# test header; a Qt program's header is made over the libraries it links.
function(qv_use_test_pch)
  cmake_parse_arguments(P "QT;QUICK" "TARGET" "LIBS" ${ARGN})
  # In a unity build a program is one compiler run, which parses the headers
  # once anyway. gcc's precompiled header then costs more to make than it
  # saves; clang's still saves more (sanitizer build on two cores: 219 s
  # without, 201 s with).
  if(QV_UNITY_BUILD AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(headers ${QV_TEST_PCH_HEADERS})
  if(P_QT)
    list(JOIN P_LIBS "_" libs)
    set(dir "${dir}_qt_${libs}")
    list(APPEND headers ${QV_TEST_PCH_QT_HEADERS})
    if(P_QUICK)
      list(APPEND headers ${QV_TEST_PCH_QT_QUICK_HEADERS})
    endif()
  endif()
  string(MAKE_C_IDENTIFIER "qv_test_pch_${dir}" donor)
  if(NOT TARGET ${donor})
    add_executable(${donor} ${CMAKE_BINARY_DIR}/qv_test_pch_host.cpp)
    set_target_properties(${donor} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    _qv_test_program_setup(${donor} "${P_QT}")
    if(P_QT)
      target_link_libraries(${donor} PRIVATE ${P_LIBS})
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${P_TARGET} REUSE_FROM ${donor})
endfunction()

# _qv_qt_flags(prefix var): var lists QT and QUICK as the parsed options
# <prefix>_QT and <prefix>_QUICK say.
macro(_qv_qt_flags prefix var)
  set(${var})
  if(${prefix}_QT)
    list(APPEND ${var} QT)
    if(${prefix}_QUICK)
      list(APPEND ${var} QUICK)
    endif()
  endif()
endmacro()

# Program-wide set-up of a test program: its main, libraries, code generator
# and precompiled header.
function(_qv_test_program target qt_flags libs sources)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${libs})
  # Qt's code generator runs a step per program; most tests declare no
  # QObject of their own and skip it (read when CMake configures, so a test
  # that gains one needs a new configure).
  set(declares_qobject OFF)
  foreach(src IN LISTS sources)
    file(STRINGS ${src} qobject_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(qobject_lines)
      set(declares_qobject ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${declares_qobject} AUTOUIC OFF)
  if("QT" IN_LIST qt_flags)
    _qv_test_program_setup(${target} ON)
  else()
    _qv_test_program_setup(${target} OFF)
  endif()
  qv_use_test_pch(TARGET ${target} ${qt_flags} LIBS ${libs})
endfunction()

# _qv_register_test(NAME n PROGRAM p LABELS x... [TIMEOUT secs] [COST n]
#                   [LAUNCHER cmd...] [ENVIRONMENT e...] [ARGS a...])
# The ctest entry of one test file, run by program (alone, or with
# --tests_of=<file> when the program holds several files), through LAUNCHER
# when given, in QV_TEST_ENVIRONMENT or ENVIRONMENT.
function(_qv_register_test)
  cmake_parse_arguments(R "" "NAME;PROGRAM;TIMEOUT;COST" "LABELS;LAUNCHER;ENVIRONMENT;ARGS" ${ARGN})
  add_test(NAME ${R_NAME} COMMAND ${R_LAUNCHER} $<TARGET_FILE:${R_PROGRAM}> ${R_ARGS})
  set_property(GLOBAL PROPERTY QV_TEST_PROGRAM_${R_NAME} ${R_PROGRAM})
  if("threaded" IN_LIST R_LABELS)
    add_dependencies(qv_threaded_tests ${R_PROGRAM})
  endif()
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  if(NOT R_ENVIRONMENT)
    set(R_ENVIRONMENT ${QV_TEST_ENVIRONMENT})
  endif()
  set_tests_properties(${R_NAME} PROPERTIES
    LABELS "${R_LABELS}" TIMEOUT ${R_TIMEOUT}
    ENVIRONMENT "${R_ENVIRONMENT};QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(R_COST)
    set_tests_properties(${R_NAME} PROPERTIES COST ${R_COST})
  endif()
endfunction()

# qv_test_program_of(test var): var names the program that runs the test file
# test (its name without ".cpp"), for what that one file needs; empty when
# this build has no such test.
function(qv_test_program_of test var)
  get_property(program GLOBAL PROPERTY QV_TEST_PROGRAM_${test})
  set(${var} "${program}" PARENT_SCOPE)
endfunction()

# qv_add_test(NAME n SOURCES s... [LIBS l...] [LABELS x...] [TIMEOUT secs] [QT [QUICK]])
# A test program of its own.
# QT: the program's main makes a QGuiApplication (offscreen) before the tests.
# QUICK: the program also shows Qt Quick windows.
function(qv_add_test)
  cmake_parse_arguments(T "QT;QUICK" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  _qv_qt_flags(T qt_flags)
  _qv_test_program(${T_NAME} "${qt_flags}" "${T_LIBS}" "${T_SOURCES}")
  _qv_register_test(NAME ${T_NAME} PROGRAM ${T_NAME} LABELS ${T_LABELS} TIMEOUT ${T_TIMEOUT})
endfunction()

# The test files of one component share programs, QV_TEST_FILES_PER_PROGRAM
# files each: GoogleTest's headers, Qt's and the component's are then compiled
# once per program rather than once per file, and with QV_UNITY_BUILD once per
# program in all. Every file stays a ctest test of its own, named for the file
# and run in a process of its own (--tests_of, tests/support/tests_of_file.h).
set(QV_TEST_FILES_PER_PROGRAM 16 CACHE STRING "Test files compiled into one test program")

# _qv_add_test_programs(PREFIX p FILES f... LABELS x... LIBS l... QT_FLAGS q...
#                       [TIMEOUT secs] [COST n] [LAUNCHER cmd...] [ENVIRONMENT e...]
#                       PROGRAMS var): var gains the programs made.
function(_qv_add_test_programs)
  cmake_parse_arguments(P "" "PREFIX;PROGRAMS;TIMEOUT;COST" "FILES;LABELS;LIBS;QT_FLAGS;LAUNCHER;ENVIRONMENT"
    ${ARGN})
  set(programs ${${P_PROGRAMS}})
  list(LENGTH P_FILES count)
  set(index 0)
  set(program_number 0)
  while(index LESS count)
    math(EXPR program_number "${program_number} + 1")
    list(SUBLIST P_FILES ${index} ${QV_TEST_FILES_PER_PROGRAM} files)
    math(EXPR index "${index} + ${QV_TEST_FILES_PER_PROGRAM}")
    set(program ${P_PREFIX}_${program_number})
    _qv_test_program(${program} "${P_QT_FLAGS}" "${P_LIBS}" "${files}")
    qv_unity_build(TARGET ${program} BATCH_SIZE 0)
    list(APPEND programs ${program})
    foreach(src IN LISTS files)
      get_filename_component(name ${src} NAME_WE)
      get_filename_component(file ${src} NAME)
      _qv_register_test(NAME ${name} PROGRAM ${program} LABELS ${P_LABELS} TIMEOUT "${P_TIMEOUT}" COST "${P_COST}"
        LAUNCHER ${P_LAUNCHER} ENVIRONMENT ${P_ENVIRONMENT} ARGS --tests_of=${file})
    endforeach()
  endwhile()
  set(${P_PROGRAMS} ${programs} PARENT_SCOPE)
endfunction()

# qv_add_test_files(PREFIX p FILES f... LIBS l... LABELS x... [QT [QUICK]]
#                   [TIMEOUT secs] [COST n] [LAUNCHER cmd...] [ENVIRONMENT e...]
#                   [PROGRAMS var])
# Test files of a folder that are not a component's, in programs named
# p_<n>, each file a test run through LAUNCHER (when given) in
# QV_TEST_ENVIRONMENT or ENVIRONMENT. var gets the programs, for what all of
# them need.
function(qv_add_test_files)
  cmake_parse_arguments(T "QT;QUICK" "PREFIX;PROGRAMS;TIMEOUT;COST" "FILES;LIBS;LABELS;LAUNCHER;ENVIRONMENT"
    ${ARGN})
  _qv_qt_flags(T qt_flags)
  set(programs)
  _qv_add_test_programs(PREFIX ${T_PREFIX} FILES ${T_FILES} LABELS ${T_LABELS} LIBS ${T_LIBS} QT_FLAGS ${qt_flags}
    TIMEOUT "${T_TIMEOUT}" COST "${T_COST}" LAUNCHER ${T_LAUNCHER} ENVIRONMENT ${T_ENVIRONMENT} PROGRAMS programs)
  _qv_test_programs_one_batch_check(${T_PREFIX} "${T_FILES}" "${programs}")
  if(T_PROGRAMS)
    set(${T_PROGRAMS} ${programs} PARENT_SCOPE)
  endif()
endfunction()

# Files can move between programs (a file added, a file renamed threaded), so
# when a folder's files span several programs, all of them are also checked
# as one batch (cmake/QvUnity.cmake).
function(_qv_test_programs_one_batch_check prefix files programs)
  list(LENGTH programs program_count)
  if(program_count GREATER 1)
    qv_one_batch_check(NAME ${prefix}_one_batch SOURCES ${files} LIKE ${programs})
  endif()
endfunction()

# Coverage guides the fuzzer only through the code it runs: the project's
# libraries a fuzz target links, and their own, directly or not. The test
# programs and the windows stay uninstrumented, which builds and runs faster.
function(_qv_fuzz_instrument target)
  get_property(done GLOBAL PROPERTY QV_FUZZ_INSTRUMENTED)
  if(NOT TARGET ${target} OR ${target} IN_LIST done)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY QV_FUZZ_INSTRUMENTED ${target})
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    _qv_fuzz_instrument(${dep})
  endforeach()
endfunction()

# qv_add_fuzzer(NAME n SOURCES s... [LIBS l...] CORPUS dir)
function(qv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(QV_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} qv_warnings)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    foreach(lib IN LISTS F_LIBS)
      _qv_fuzz_instrument(${lib})
    endforeach()
    file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME} ${F_CORPUS}\n")
  else()
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} qv_fuzz_replay_main qv_warnings)
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME}_corpus PROPERTIES
      LABELS "fuzz-corpus" TIMEOUT 120 ENVIRONMENT "${QV_TEST_ENVIRONMENT}")
  endif()
endfunction()

# qv_add_benchmark(NAME n SOURCES s... [LIBS l...])
function(qv_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(QV_BUILD_BENCHMARKS)
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark qv_warnings)
    file(APPEND ${CMAKE_BINARY_DIR}/benchmarks.txt "${CMAKE_CURRENT_BINARY_DIR}/${B_NAME}\n")
  endif()
endfunction()

# qv_add_component_checks(DIR dir LABEL label LIBS l... [QT [QUICK]])
# Registers every test, fuzz target and benchmark found under dir by the
# naming rules above, each linked with LIBS. QT: tests run inside a Qt
# application. QUICK: they show Qt Quick windows.
function(qv_add_component_checks)
  cmake_parse_arguments(C "QT;QUICK" "DIR;LABEL" "LIBS" ${ARGN})
  _qv_qt_flags(C qt_flag)
  file(GLOB tests CONFIGURE_DEPENDS ${C_DIR}/tests/*_test.cpp)
  set(shared)
  set(threaded)
  foreach(src IN LISTS tests)
    get_filename_component(name ${src} NAME_WE)
    set(labels ${C_LABEL})
    if(name MATCHES "_threads_test$")
      list(APPEND labels threaded)
    elseif(QV_SANITIZE STREQUAL "thread")
      # The ThreadSanitizer build exists for the threaded tests; the others
      # (some replace the global allocator, which TSan owns) stay out of it.
      continue()
    endif()
    # A test that replaces a function of the whole program (the allocator,
    # the hash, the send) has its program to itself.
    file(STRINGS ${src} hooks REGEX "#include \"tests/support/[a-z_]+_hook\\.h\"")
    if(hooks)
      qv_add_test(NAME ${name} SOURCES ${src} LIBS ${C_LIBS} qv_test_support LABELS ${labels} ${qt_flag})
    elseif("threaded" IN_LIST labels)
      list(APPEND threaded ${src})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  file(RELATIVE_PATH component ${PROJECT_SOURCE_DIR} ${C_DIR})
  string(MAKE_C_IDENTIFIER "${component}" component)
  string(TOLOWER "${component}" component)
  set(programs)
  if(shared)
    _qv_add_test_programs(PREFIX ${component}_tests FILES ${shared}
      LABELS ${C_LABEL} LIBS ${C_LIBS} qv_test_support QT_FLAGS ${qt_flag} PROGRAMS programs)
  endif()
  if(threaded)
    # Threaded tests share programs only with each other, so the
    # ThreadSanitizer build runs them in the programs the other builds run.
    _qv_add_test_programs(PREFIX ${component}_threads_tests FILES ${threaded}
      LABELS ${C_LABEL} threaded LIBS ${C_LIBS} qv_test_support QT_FLAGS ${qt_flag} PROGRAMS programs)
  endif()
  set(all_files ${shared} ${threaded})
  _qv_test_programs_one_batch_check(${component}_tests "${all_files}" "${programs}")
  if(NOT QV_SANITIZE STREQUAL "thread")
    file(GLOB fuzzers CONFIGURE_DEPENDS ${C_DIR}/fuzz/*_fuzz.cpp)
    foreach(src IN LISTS fuzzers)
      get_filename_component(name ${src} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" stem ${name})
      qv_add_fuzzer(NAME ${name} SOURCES ${src} LIBS ${C_LIBS} CORPUS ${C_DIR}/fuzz/corpus/${stem})
    endforeach()
  endif()
  if(QV_SANITIZE STREQUAL "")
    file(GLOB benches CONFIGURE_DEPENDS ${C_DIR}/bench/*_bench.cpp)
    foreach(src IN LISTS benches)
      get_filename_component(name ${src} NAME_WE)
      qv_add_benchmark(NAME ${name} SOURCES ${src} LIBS ${C_LIBS} qv_test_support)
    endforeach()
  endif()
endfunction()
