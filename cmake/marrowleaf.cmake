# Helpers shared by every library: one library per folder, sources and tests found by pattern so
# that adding a file needs no edit here, one test program per test file.
#
# Each library's sources compile once, into an object library. Its objects make the static
# library that the programs (the window, mlf-dev, the benchmarks) link, and, when
# MLF_SHARED_TESTS is on, also a shared library that the test programs and fuzz targets link:
# the typesetting stack with the engine and its fonts is then linked once, not into every test.

# Source files compiled together as one translation unit (0 or 1: each file on its own). The
# headers and the inline code they bring are then compiled once per group, not once per file:
# most of a clean build's time. Files of one library share one namespace scope this way, so
# helper names inside a library stay unique.
set(MLF_UNITY_BATCH 0 CACHE STRING "Source files per unity translation unit (0: none)")

# mlf_unity_sources(OUT NAME file...): the files, grouped into generated translation units of
# MLF_UNITY_BATCH files each (in the order given). Each unit includes its files by their path
# from the current source folder, so that the generated text does not depend on where the clone
# is (compiler caches stay valid across clones); the caller gives its target
# `-iquote ${CMAKE_CURRENT_SOURCE_DIR}` (mlf_unity_target).
function(mlf_unity_sources out name)
  if(NOT MLF_UNITY_BATCH OR MLF_UNITY_BATCH LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(batch)
  set(index 0)
  set(count 0)
  set(files ${ARGN})
  list(LENGTH files total)
  set(seen 0)
  foreach(file ${files})
    file(RELATIVE_PATH rel "${CMAKE_CURRENT_SOURCE_DIR}" "${file}")
    string(APPEND batch "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL MLF_UNITY_BATCH OR seen EQUAL total)
      set(unit "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp")
      file(CONFIGURE OUTPUT "${unit}"
        CONTENT "// Generated: source files of ${name} compiled as one unit.\n${batch}" @ONLY)
      list(APPEND result "${unit}")
      set(batch)
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# mlf_unity_target(TARGET): lets the target's unity units find their files.
function(mlf_unity_target target)
  if(MLF_UNITY_BATCH GREATER 1)
    target_compile_options(${target} PRIVATE -iquote "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()

# mlf_shared_names(OUT target...): the shared counterparts of library targets (marrowleaf::NAME
# and the engine); other targets (system libraries) as they are.
function(mlf_shared_names out)
  set(result)
  foreach(dep ${ARGN})
    if(dep MATCHES "^marrowleaf::(.+)$")
      list(APPEND result mlf_${CMAKE_MATCH_1}_shared)
    elseif(dep MATCHES "^mlf_(.+)$" AND TARGET ${dep}_shared)
      list(APPEND result ${dep}_shared)
    elseif(dep STREQUAL "vellar_engine" AND TARGET vellar_engine_shared)
      list(APPEND result vellar_engine_shared)
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# mlf_test_link(OUT target...): what test programs and fuzz targets link in this build.
function(mlf_test_link out)
  if(MLF_SHARED_TESTS)
    mlf_shared_names(result ${ARGN})
  else()
    set(result ${ARGN})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# mlf_library(NAME [DEPS target...] [PRIVATE_DEPS target...] [TEST_DEPS target...]
#             [SOLO_TESTS stem...])
# Builds libs/NAME: public headers in include/, sources in src/ (recursively), namespaced target
# marrowleaf::NAME (static), mlf_NAME_shared for the tests, and one GoogleTest program per
# tests/*_test.cpp. Properties that concern compiling go on mlf_NAME_objects.
function(mlf_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;SOLO_TESTS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  set(include_dir "${CMAKE_CURRENT_SOURCE_DIR}/include")
  if(sources)
    mlf_unity_sources(units mlf_${name} ${sources})
    add_library(mlf_${name}_objects OBJECT ${units})
    mlf_unity_target(mlf_${name}_objects)
    target_include_directories(mlf_${name}_objects
      PUBLIC "${include_dir}"
      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(mlf_${name}_objects PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})

    add_library(mlf_${name} STATIC $<TARGET_OBJECTS:mlf_${name}_objects>)
    target_include_directories(mlf_${name} PUBLIC "${include_dir}")
    target_link_libraries(mlf_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(MLF_SHARED_TESTS)
      mlf_shared_names(shared_deps ${ARG_DEPS})
      mlf_shared_names(shared_private ${ARG_PRIVATE_DEPS})
      add_library(mlf_${name}_shared SHARED $<TARGET_OBJECTS:mlf_${name}_objects>)
      target_include_directories(mlf_${name}_shared PUBLIC "${include_dir}")
      target_link_libraries(mlf_${name}_shared PUBLIC ${shared_deps} PRIVATE ${shared_private})
    endif()
  else()
    add_library(mlf_${name} INTERFACE)
    target_include_directories(mlf_${name} INTERFACE "${include_dir}")
    target_link_libraries(mlf_${name} INTERFACE ${ARG_DEPS})
    if(MLF_SHARED_TESTS)
      mlf_shared_names(shared_deps ${ARG_DEPS})
      add_library(mlf_${name}_shared INTERFACE)
      target_include_directories(mlf_${name}_shared INTERFACE "${include_dir}")
      target_link_libraries(mlf_${name}_shared INTERFACE ${shared_deps})
    endif()
  endif()
  add_library(marrowleaf::${name} ALIAS mlf_${name})
  if(MLF_BUILD_TESTS)
    # Tests reach into src/ and so may use what the library uses privately.
    mlf_tests(${name} SOLO ${ARG_SOLO_TESTS} LINK marrowleaf::${name} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS})
  endif()
  if(MLF_FUZZ)
    mlf_fuzz_targets(${name} ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# mlf_test_code(TARGET): in the sanitizer build, the code of tests and fuzz harnesses compiles
# without optimisation (half the compile time of a test unit; the code under test keeps -O2).
function(mlf_test_code target)
  if(MLF_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# mlf_fuzz_targets(NAME deps...): one libFuzzer program fuzz_NAME_STEM per fuzz/STEM_fuzz.cpp,
# linked against the library and what it uses privately (the same objects the tests link;
# scripts/fuzz runs them).
function(mlf_fuzz_targets name)
  file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp")
  mlf_test_link(link marrowleaf::${name} ${ARGN})
  foreach(source ${targets})
    get_filename_component(stem "${source}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    add_executable(fuzz_${name}_${stem} "${source}")
    target_link_libraries(fuzz_${name}_${stem} PRIVATE ${link})
    target_include_directories(fuzz_${name}_${stem} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_options(fuzz_${name}_${stem} PRIVATE -fsanitize=fuzzer)
    mlf_test_code(fuzz_${name}_${stem})
    add_dependencies(mlf_fuzz_targets fuzz_${name}_${stem})
  endforeach()
endfunction()

# mlf_tests(PREFIX [SOLO stem...] LINK deps...): one test program PREFIX_tests of every
# tests/*_test.cpp in the current folder and its tests/support/*.cpp; CTest runs each case on
# its own, as PREFIX.SUITE.CASE. A SOLO test file (one that replaces what a whole program shares,
# such as the global allocator) gets a program of its own, PREFIX_STEM.
# Fixture files are found through the MLF_FIXTURES definition (the tests/fixtures folder).
function(mlf_tests prefix)
  cmake_parse_arguments(ARG "" "" "SOLO;LINK" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
  mlf_test_link(link ${ARG_LINK})
  set(shared)
  foreach(test ${tests})
    get_filename_component(stem "${test}" NAME_WE)
    if(stem IN_LIST ARG_SOLO)
      mlf_test_program(${prefix} ${prefix}_${stem} "${link}" ${helpers} ${test})
    else()
      list(APPEND shared "${test}")
    endif()
  endforeach()
  if(shared)
    mlf_test_program(${prefix} ${prefix}_tests "${link}" ${helpers} ${shared})
  endif()
endfunction()

# mlf_test_program(PREFIX TARGET LINK source...): one GoogleTest program and its cases in CTest.
function(mlf_test_program prefix target link)
  mlf_unity_sources(units ${target} ${ARGN})
  add_executable(${target} ${units})
  mlf_unity_target(${target})
  mlf_test_code(${target})
  target_link_libraries(${target} PRIVATE ${link} GTest::gtest GTest::gtest_main)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests"
    "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_compile_definitions(${target} PRIVATE
    MLF_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
    MLF_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${prefix}."
    PROPERTIES ENVIRONMENT "MLF_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
endfunction()

# mlf_embed(LIBRARY BASE FILE...): links files into the library as byte arrays (through the
# assembler's .incbin, fast for large fonts), so that built-in data ships inside the program.
# Declares, in namespace marrowleaf::embed, `<LIBRARY>_files` (path relative to BASE, data,
# size) and `<LIBRARY>_file_count`, LIBRARY written as a C identifier (mlf-dev: mlf_dev); include
# "base/embed.h" for the entry type. LIBRARY is a target of mlf_library (its objects get the
# files) or any other target.
function(mlf_embed target base)
  string(MAKE_C_IDENTIFIER "${target}" name)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embed_${name}")
  set(asm ".section .note.GNU-stack,\"\",@progbits\n.section .rodata\n")
  set(table "// Generated: table of embedded files.\n#include \"base/embed.h\"\n")
  set(entries "")
  set(count 0)
  foreach(file ${ARGN})
    get_filename_component(file "${file}" ABSOLUTE)
    file(RELATIVE_PATH rel "${base}" "${file}")
    set(sym "mlf_embed_${name}_${count}")
    string(APPEND asm ".global ${sym}\n.balign 16\n${sym}:\n.incbin \"${file}\"\n${sym}_end:\n.byte 0\n.global ${sym}_size\n.balign 8\n${sym}_size:\n.quad ${sym}_end - ${sym}\n")
    string(APPEND table "extern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned long long ${sym}_size;\n")
    string(APPEND entries "  {\"${rel}\", ${sym}, static_cast<std::size_t>(${sym}_size)},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    set(entries "  {\"\", nullptr, 0},\n")
  endif()
  string(APPEND table "namespace marrowleaf::embed {\nextern const EmbeddedFile ${name}_files[];\nextern const std::size_t ${name}_file_count;\nconst EmbeddedFile ${name}_files[] = {\n${entries}};\nconst std::size_t ${name}_file_count = ${count};\n}\n")
  file(GENERATE OUTPUT "${out_dir}/files.S" CONTENT "${asm}")
  file(GENERATE OUTPUT "${out_dir}/table.cpp" CONTENT "${table}")
  set_source_files_properties("${out_dir}/files.S" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${ARGN}")
  if(TARGET ${target}_objects)
    target_sources(${target}_objects PRIVATE "${out_dir}/files.S" "${out_dir}/table.cpp")
  else()
    target_sources(${target} PRIVATE "${out_dir}/files.S" "${out_dir}/table.cpp")
  endif()
endfunction()
