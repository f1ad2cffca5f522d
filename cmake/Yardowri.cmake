# Shared helpers for the project's targets.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(yd_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 and 13 report overlapping copies inside libstdc++'s own string code once -O3
  # inlines it (GCC bug 105329), never in ours; the check stays on for other compilers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# yd_library(<name> DEPS <targets...>): one static library per source folder, built from
# every .cpp in the folder (not its subfolders). The repository root is the include root,
# so headers are named by folder: #include "framework/v_array.h".
function(yd_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  yd_warnings(${name})
endfunction()

# yd_add_gtest(<target> [TIMEOUT <seconds>]): the CTest entries of a GoogleTest program,
# run in the current binary folder with the headless backend. By default YD_TEST_SHARDS
# entries <target>_shard<i>, each running one slice of the program's tests in one process
# (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX); with YD_TEST_PER_CASE each test case its own
# entry and process. Every test runs either way.
function(yd_add_gtest target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(YD_TEST_PER_CASE)
    if(ARG_TIMEOUT)
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "YD_BACKEND=headless" TIMEOUT ${ARG_TIMEOUT})
    else()
      gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "YD_BACKEND=headless")
    endif()
    return()
  endif()
  math(EXPR last "${YD_TEST_SHARDS} - 1")
  foreach(i RANGE 0 ${last})
    add_test(NAME ${target}_shard${i} COMMAND ${target} --gtest_brief=1
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target}_shard${i} PROPERTIES
      ENVIRONMENT "YD_BACKEND=headless;GTEST_TOTAL_SHARDS=${YD_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
    if(ARG_TIMEOUT)
      set_tests_properties(${target}_shard${i} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
  endforeach()
endfunction()

# yd_test_folder(<name> DEPS <targets...> [OPTIMISED <files...>] [ALONE <files...>]): one
# GoogleTest program holding every .cpp of the current tests/ folder, with its CTest entries
# (yd_add_gtest).
# In a debug build the test files compile without optimisation, the sanitisers kept:
# optimising them took over half of the sanitised test build's CPU, while the tests spend
# their time in the program's code, which keeps the build type's flags and is tested as it
# is built. The OPTIMISED files keep the build type's flags too: their tests spend their
# time in loops of their own, which would cost more unoptimised than compiling them saves.
# With YD_TEST_BATCHES the files compile in batches of about YD_TEST_BATCH_SIZE (see
# cmake/yd_test_batch.cmake), which roughly halves their CPU: each file's share of the
# headers and of GoogleTest is parsed once a batch. The ALONE files compile on their own,
# each with its reason in the folder's CMakeLists.txt: a file whose code must be at file
# scope or in a program namespace (a definition of a function a program header declares, a
# PrintTo or operator<< for a program type, a specialisation of a program or std template)
# would put it in its batch namespace instead, where it no longer counts.
function(yd_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;OPTIMISED;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  yd_test_files_named(optimised "${name}" "to keep optimised" ${ARG_OPTIMISED})
  set(unoptimised ${sources})
  list(REMOVE_ITEM unoptimised ${optimised})
  set(optimised_all ${optimised})
  set(program_sources ${sources})
  if(YD_TEST_BATCHES)
    yd_test_files_named(alone "${name}" "to compile alone" ${ARG_ALONE})
    # Only test files join batches: a support file defines what its header declares, at
    # file scope.
    foreach(file ${sources})
      if(NOT file MATCHES "_test\\.cpp$")
        list(APPEND alone ${file})
      endif()
    endforeach()
    list(REMOVE_ITEM unoptimised ${alone})
    list(REMOVE_ITEM optimised ${alone})
    yd_test_batches(batches_unoptimised ${name}_batch ${unoptimised})
    yd_test_batches(batches_optimised ${name}_optimised_batch ${optimised})
    # In the folder's order, each batch at its first file's place, so that the tests
    # register in the same order as file by file.
    set(program_sources "")
    set(batches ${batches_unoptimised} ${batches_optimised})
    set(firsts ${batches_unoptimised_firsts} ${batches_optimised_firsts})
    foreach(file ${sources})
      list(FIND firsts ${file} at)
      if(file IN_LIST alone)
        list(APPEND program_sources ${file})
      elseif(at GREATER -1)
        list(GET batches ${at} batch)
        list(APPEND program_sources ${batch})
      endif()
    endforeach()
    # The files alone keep their own flags.
    foreach(file ${alone})
      if(NOT file IN_LIST optimised_all)
        list(APPEND batches_unoptimised ${file})
      endif()
    endforeach()
    set(unoptimised ${batches_unoptimised})
  endif()
  set_property(SOURCE ${unoptimised} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Debug>:-O0>)
  add_executable(${name} ${program_sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared test helpers are named from the repository root: "tests/allocation_probe.h".
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE YD_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  yd_warnings(${name})
  yd_add_gtest(${name})
endfunction()

# yd_test_files_named(<out_var> <program> <purpose> <files...>): the paths of files of the
# current folder named in yd_test_folder's arguments, each checked to exist.
function(yd_test_files_named out program purpose)
  set(paths "")
  foreach(file ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "yd_test_folder(${program}): no ${file} ${purpose}")
    endif()
    list(APPEND paths ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# yd_test_batches(<out_var> <prefix> <files...>): the batch files of yd_test_folder (and in
# <out_var>_firsts the first file of each), written
# at build time into the binary folder, each rewritten when one of its files changes (its
# includes may have). The files are split in order into batches of at most
# YD_TEST_BATCH_SIZE, evenly; a file added to the folder joins a batch at the next build
# (the folder's glob is CONFIGURE_DEPENDS).
function(yd_test_batches out prefix)
  set(files ${ARGN})
  list(LENGTH files count)
  set(batches "")
  set(firsts "")
  if(count EQUAL 0)
    set(${out} "" PARENT_SCOPE)
    set(${out}_firsts "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR batch_count "(${count} + ${YD_TEST_BATCH_SIZE} - 1) / ${YD_TEST_BATCH_SIZE}")
  math(EXPR last "${batch_count} - 1")
  set(start 0)
  foreach(b RANGE ${last})
    # Batch b holds files [count*b/batch_count, count*(b+1)/batch_count).
    math(EXPR end "${count} * (${b} + 1) / ${batch_count}")
    math(EXPR length "${end} - ${start}")
    list(SUBLIST files ${start} ${length} members)
    set(start ${end})
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${prefix}${b}.cpp)
    string(REPLACE ";" "|" member_arg "${members}")
    add_custom_command(OUTPUT ${batch}
      COMMAND ${CMAKE_COMMAND} -DOUT=${batch} -DFILES=${member_arg} -P ${PROJECT_SOURCE_DIR}/cmake/yd_test_batch.cmake
      DEPENDS ${members} ${PROJECT_SOURCE_DIR}/cmake/yd_test_batch.cmake
      COMMENT "Writing test batch ${prefix}${b}.cpp"
      VERBATIM)
    list(APPEND batches ${batch})
    list(GET members 0 first)
    list(APPEND firsts ${first})
  endforeach()
  # The files include their own folder's headers by relative names, which the batch,
  # in the binary folder, finds through the folder itself. GCC warns when a class has a
  # base or member from an anonymous namespace of an included file: here each test file's
  # anonymous namespace is its own, as when it compiles alone.
  set_source_files_properties(${batches} PROPERTIES INCLUDE_DIRECTORIES ${CMAKE_CURRENT_SOURCE_DIR})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${batches} APPEND PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  set(${out} ${batches} PARENT_SCOPE)
  set(${out}_firsts ${firsts} PARENT_SCOPE)
endfunction()

# yd_bench_folder(<name> DEPS <targets...>): one Google Benchmark program per bench/ folder.
function(yd_bench_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${PROJECT_SOURCE_DIR}/bench/program_heap.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} yd_framework benchmark::benchmark benchmark::benchmark_main)
  yd_warnings(${name})
endfunction()
