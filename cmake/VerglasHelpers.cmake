include(GNUInstallDirs)

# Small helpers shared by every CMakeLists.txt of the project.

# Warnings for a target of ours; -Werror only when VERGLAS_WERROR is on.
function(verglas_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
        -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2)
    if(VERGLAS_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# verglas_add_library(<name> SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# Defines verglas_<name> with the alias verglas::<name> (the exported name is
# <name>). Public headers live under include/verglas/<name>/ and are written
# <verglas/<name>/Header.h>; a library's private headers sit beside its
# sources in src/<name>/ and are reachable from there only.
function(verglas_add_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    set(target verglas_${name})
    add_library(${target} ${L_SOURCES})
    target_include_directories(${target}
        PUBLIC
            "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
            "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
        PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${L_LIBS} PRIVATE ${L_PRIVATE_LIBS})
    target_compile_features(${target} PUBLIC cxx_std_17)
    # A shared build exports what the public headers declare (they open the
    # namespace under "#pragma GCC visibility push(default)"), nothing else.
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${name}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        POSITION_INDEPENDENT_CODE ON
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
    verglas_warnings(${target})
    add_library(verglas::${name} ALIAS ${target})
    set_property(GLOBAL APPEND PROPERTY VERGLAS_LIBRARIES ${target})
endfunction()

# verglas_add_test(<name> LABEL unit|gl|e2e SOURCES ... [LIBS ...] [ENVIRONMENT ...]
#                    [PREFIX <text>] [TIMEOUT <seconds>])
# One GoogleTest executable; every test case becomes a CTest test with the
# label, so `ctest -L gl` selects the tests that need the real driver.
# GL tests get the harness main (a real context, see tests/gl/GlHarness.h);
# the others get gtest_main. Fixture files are found through
# VERGLAS_TEST_DATA_DIR, never through the working directory; files a test
# writes go to a ScratchDir (tests/support/ScratchDir.h). PREFIX goes
# in front of every test name, for a program that runs the same test cases
# as another one under different conditions. TIMEOUT limits each test case,
# for programs where a fault would block rather than fail.
function(verglas_add_test name)
    cmake_parse_arguments(T "" "LABEL;PREFIX;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT T_LABEL)
        message(FATAL_ERROR "verglas_add_test(${name}): LABEL is required")
    endif()
    # Target names carry the project's prefix so that they cannot collide with
    # a parent project's; the program keeps the short name.
    set(target verglas_${name})
    add_executable(${target} ${T_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
    # Every test may write scratch files (tests/support/ScratchDir.h).
    target_link_libraries(${target} PRIVATE ${T_LIBS} verglas_test_files)
    if(T_LABEL STREQUAL "gl")
        target_link_libraries(${target} PRIVATE verglas_gl_harness)
    else()
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    endif()
    target_compile_definitions(${target} PRIVATE
        VERGLAS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    verglas_warnings(${target})
    set(props LABELS "${T_LABEL}")
    if(T_ENVIRONMENT)
        list(JOIN T_ENVIRONMENT "\\;" envs)
        list(APPEND props ENVIRONMENT "${envs}")
    endif()
    if(T_TIMEOUT)
        list(APPEND props TIMEOUT ${T_TIMEOUT})
    endif()
    set(prefix)
    if(T_PREFIX)
        set(prefix TEST_PREFIX "${T_PREFIX}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES ${prefix}
        PROPERTIES ${props})
endfunction()

# verglas_add_benchmark(<name> SOURCES ... [LIBS ...] [GL])
# A Google Benchmark program. The test suite runs each one once with the
# smallest time (label bench-smoke) so benchmarks keep building and running;
# the figures come from scripts/bench, never from a test.
function(verglas_add_benchmark name)
    cmake_parse_arguments(B "GL" "" "SOURCES;LIBS" ${ARGN})
    set(target verglas_${name})
    add_executable(${target} ${B_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
    target_link_libraries(${target} PRIVATE ${B_LIBS} benchmark::benchmark)
    verglas_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY VERGLAS_BENCHMARKS "$<TARGET_FILE:${target}>")
    if(VERGLAS_BUILD_TESTS)
        add_test(NAME ${name}.smoke COMMAND ${target} --benchmark_min_time=0.001)
        set(labels bench-smoke)
        if(B_GL)
            list(APPEND labels gl)
        endif()
        set_tests_properties(${name}.smoke PROPERTIES LABELS "${labels}")
    endif()
endfunction()

# verglas_add_fuzzer(<name> SOURCES ... [LIBS ...])
# The sources define LLVMFuzzerTestOneInput. With VERGLAS_FUZZ on (clang)
# the target is a libFuzzer program; otherwise it is linked with a small
# replay driver and the test suite runs it over the committed corpus in
# fuzz/corpus/<name> (label fuzz-replay), so every finding kept there stays
# a regression test.
function(verglas_add_fuzzer name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    set(target verglas_${name})
    add_executable(${target} ${F_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
    target_link_libraries(${target} PRIVATE ${F_LIBS})
    verglas_warnings(${target})
    set_property(GLOBAL APPEND PROPERTY VERGLAS_FUZZERS "$<TARGET_FILE:${target}>")
    if(VERGLAS_FUZZ)
        target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp")
        if(VERGLAS_BUILD_TESTS)
            add_test(NAME ${name}.replay
                COMMAND ${target} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${name}")
            set_tests_properties(${name}.replay PROPERTIES LABELS fuzz-replay)
        endif()
    endif()
endfunction()

# Writes the programs registered by verglas_add_benchmark and
# verglas_add_fuzzer, one path a line, to benchmarks.txt and fuzzers.txt in
# the build folder; scripts/bench and scripts/fuzz run what they list.
function(verglas_write_program_lists)
    foreach(kind BENCHMARKS FUZZERS)
        get_property(programs GLOBAL PROPERTY VERGLAS_${kind})
        string(TOLOWER "${kind}" file)
        list(JOIN programs "\n" content)
        file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/${file}.txt" CONTENT "${content}\n")
    endforeach()
endfunction()
