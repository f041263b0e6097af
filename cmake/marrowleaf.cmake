# Helpers shared by every library: one static library per folder, sources and tests found by
# pattern so that adding a file needs no edit here, one test program per test file.

# mlf_library(NAME [DEPS target...] [PRIVATE_DEPS target...])
# Builds libs/NAME: public headers in include/, sources in src/ (recursively), namespaced target
# marrowleaf::NAME, and one GoogleTest program per tests/*_test.cpp.
function(mlf_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(sources)
    add_library(mlf_${name} STATIC ${sources})
    target_include_directories(mlf_${name}
      PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(mlf_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(mlf_${name} INTERFACE)
    target_include_directories(mlf_${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(mlf_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(marrowleaf::${name} ALIAS mlf_${name})
  if(MLF_BUILD_TESTS)
    mlf_tests(${name} marrowleaf::${name} ${ARG_TEST_DEPS})
  endif()
  if(MLF_FUZZ)
    mlf_fuzz_targets(${name})
  endif()
endfunction()

# mlf_fuzz_targets(NAME): one libFuzzer program fuzz_NAME_STEM per fuzz/STEM_fuzz.cpp, linked
# against the library (built by scripts/fuzz with -DMLF_FUZZ=ON).
function(mlf_fuzz_targets name)
  file(GLOB targets CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzz.cpp")
  foreach(source ${targets})
    get_filename_component(stem "${source}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    add_executable(fuzz_${name}_${stem} "${source}")
    target_link_libraries(fuzz_${name}_${stem} PRIVATE marrowleaf::${name})
    target_include_directories(fuzz_${name}_${stem} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_options(fuzz_${name}_${stem} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()

# mlf_tests(PREFIX deps...): one test program per tests/*_test.cpp in the current folder.
# Fixture files are found through the MLF_FIXTURES definition (the tests/fixtures folder).
function(mlf_tests prefix)
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  file(GLOB helpers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp")
  foreach(test ${tests})
    get_filename_component(stem "${test}" NAME_WE)
    set(target ${prefix}_${stem})
    add_executable(${target} "${test}" ${helpers})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests"
      "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_compile_definitions(${target} PRIVATE
      MLF_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures"
      MLF_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${target}."
      PROPERTIES ENVIRONMENT "MLF_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  endforeach()
endfunction()

# mlf_embed(TARGET BASE FILE...): links files into the target as byte arrays (through the
# assembler's .incbin, fast for large fonts), so that built-in data ships inside the program.
# Declares, in namespace marrowleaf::embed, `<TARGET>_files` (path relative to BASE, data, size)
# and `<TARGET>_file_count`; include "base/embed.h" for the entry type.
function(mlf_embed target base)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embed_${target}")
  set(asm ".section .note.GNU-stack,\"\",@progbits\n.section .rodata\n")
  set(table "// Generated: table of embedded files.\n#include \"base/embed.h\"\n")
  set(entries "")
  set(count 0)
  foreach(file ${ARGN})
    get_filename_component(file "${file}" ABSOLUTE)
    file(RELATIVE_PATH rel "${base}" "${file}")
    set(sym "mlf_embed_${target}_${count}")
    string(APPEND asm ".global ${sym}\n.balign 16\n${sym}:\n.incbin \"${file}\"\n${sym}_end:\n.byte 0\n.global ${sym}_size\n.balign 8\n${sym}_size:\n.quad ${sym}_end - ${sym}\n")
    string(APPEND table "extern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned long long ${sym}_size;\n")
    string(APPEND entries "  {\"${rel}\", ${sym}, static_cast<std::size_t>(${sym}_size)},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    set(entries "  {\"\", nullptr, 0},\n")
  endif()
  string(APPEND table "namespace marrowleaf::embed {\nextern const EmbeddedFile ${target}_files[];\nextern const std::size_t ${target}_file_count;\nconst EmbeddedFile ${target}_files[] = {\n${entries}};\nconst std::size_t ${target}_file_count = ${count};\n}\n")
  file(GENERATE OUTPUT "${out_dir}/files.S" CONTENT "${asm}")
  file(GENERATE OUTPUT "${out_dir}/table.cpp" CONTENT "${table}")
  set_source_files_properties("${out_dir}/files.S" PROPERTIES LANGUAGE ASM OBJECT_DEPENDS "${ARGN}")
  target_sources(${target} PRIVATE "${out_dir}/files.S" "${out_dir}/table.cpp")
endfunction()
