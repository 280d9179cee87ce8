# Small helpers shared by every CMakeLists.txt of the project.

# Warnings for a target of ours; -Werror only when FRAMEWORK_WERROR is on.
function(framework_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
        -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2)
    if(FRAMEWORK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# framework_add_library(<name> [STATIC|INTERFACE] SOURCES ... LIBS ... )
# Defines framework_<name> with the alias framework::<name>; includes are
# written from the repository root ("framework/math/Mat4.h").
function(framework_add_library name)
    cmake_parse_arguments(L "INTERFACE" "" "SOURCES;LIBS" ${ARGN})
    set(target framework_${name})
    if(L_INTERFACE)
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE ${L_LIBS})
    else()
        add_library(${target} STATIC ${L_SOURCES})
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} PUBLIC ${L_LIBS})
        framework_warnings(${target})
    endif()
    add_library(framework::${name} ALIAS ${target})
endfunction()

# framework_add_test(<name> LABEL unit|gl|e2e SOURCES ... [LIBS ...] [ENVIRONMENT ...]
#                    [PREFIX <text>])
# One GoogleTest executable; every test case becomes a CTest test with the
# label, so `ctest -L gl` selects the tests that need the real driver.
# GL tests get the harness main (a real context, see tests/gl/GlHarness.h);
# the others get gtest_main. Fixture files are found through
# FRAMEWORK_TEST_DATA_DIR, never through the working directory; files a test
# writes go to a ScratchDir (tests/support/ScratchDir.h). PREFIX goes
# in front of every test name, for a program that runs the same test cases
# as another one under different conditions.
function(framework_add_test name)
    cmake_parse_arguments(T "" "LABEL;PREFIX" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "framework_add_test(${name}): LABEL is required")
    endif()
    add_executable(${name} ${T_SOURCES})
    # Every test may write scratch files (tests/support/ScratchDir.h).
    target_link_libraries(${name} PRIVATE ${T_LIBS} framework_test_files)
    if(T_LABEL STREQUAL "gl")
        target_link_libraries(${name} PRIVATE framework_gl_harness)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        FRAMEWORK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    framework_warnings(${name})
    set(props LABELS "${T_LABEL}")
    if(T_ENVIRONMENT)
        list(JOIN T_ENVIRONMENT "\\;" envs)
        list(APPEND props ENVIRONMENT "${envs}")
    endif()
    set(prefix)
    if(T_PREFIX)
        set(prefix TEST_PREFIX "${T_PREFIX}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES ${prefix}
        PROPERTIES ${props})
endfunction()

# framework_add_benchmark(<name> SOURCES ... [LIBS ...] [GL])
# A Google Benchmark program. The test suite runs each one once with the
# smallest time (label bench-smoke) so benchmarks keep building and running;
# the figures come from scripts/bench, never from a test.
function(framework_add_benchmark name)
    cmake_parse_arguments(B "GL" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
    framework_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY FRAMEWORK_BENCHMARKS "$<TARGET_FILE:${name}>")
    if(FRAMEWORK_BUILD_TESTS)
        add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.001)
        set(labels bench-smoke)
        if(B_GL)
            list(APPEND labels gl)
        endif()
        set_tests_properties(${name}.smoke PROPERTIES LABELS "${labels}")
    endif()
endfunction()

# framework_add_fuzzer(<name> SOURCES ... [LIBS ...])
# The sources define LLVMFuzzerTestOneInput. With FRAMEWORK_FUZZ on (clang)
# the target is a libFuzzer program; otherwise it is linked with a small
# replay driver and the test suite runs it over the committed corpus in
# fuzz/corpus/<name> (label fuzz-replay), so every finding kept there stays
# a regression test.
function(framework_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    framework_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY FRAMEWORK_FUZZERS "$<TARGET_FILE:${name}>")
    if(FRAMEWORK_FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp")
        if(FRAMEWORK_BUILD_TESTS)
            add_test(NAME ${name}.replay
                COMMAND ${name} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
            set_tests_properties(${name}.replay PROPERTIES LABELS fuzz-replay)
        endif()
    endif()
endfunction()

# Writes the programs registered by framework_add_benchmark and
# framework_add_fuzzer, one path a line, to benchmarks.txt and fuzzers.txt in
# the build folder; scripts/bench and scripts/fuzz run what they list.
function(framework_write_program_lists)
    foreach(kind BENCHMARKS FUZZERS)
        get_property(programs GLOBAL PROPERTY FRAMEWORK_${kind})
        string(TOLOWER "${kind}" file)
        list(JOIN programs "\n" content)
        file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/${file}.txt" CONTENT "${content}\n")
    endforeach()
endfunction()
