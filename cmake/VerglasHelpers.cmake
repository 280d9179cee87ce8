# Small helpers shared by every CMakeLists.txt of the project.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Where the CMake package goes: <libdir>/cmake/verglas.
set(VERGLAS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/verglas)

# Warnings for a target of ours; -Werror only when VERGLAS_WERROR is on.
function(verglas_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
        -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2)
    if(VERGLAS_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# verglas_add_library(<name> SOURCES ... [LIBS ...] [PRIVATE_LIBS ...]
#                     [PACKAGES <find_package arguments>...]
#                     [PKG_CONFIG_REQUIRES <pkg-config module>...]
#                     [PKG_CONFIG_PRIVATE <pkg-config module>...]
#                     [PKG_CONFIG_TARGETS <prefix>=<pkg-config module>...])
# Defines verglas_<name> with the alias verglas::<name> (the exported name is
# <name>). Public headers live under include/verglas/<name>/ and are written
# <verglas/<name>/Header.h>; a library's private headers sit beside its
# sources in src/<name>/ and are reachable from there only.
#
# PACKAGES names the packages the non-verglas targets of LIBS and
# PRIVATE_LIBS come from, one find_package argument string each ("OpenGL
# COMPONENTS OpenGL", "GLEW"). They are found here (so a build, and a parent
# project, looks only for what the libraries it builds use), and the
# installed package finds them again with find_dependency() when this
# library's component is requested. PKG_CONFIG_REQUIRES and
# PKG_CONFIG_PRIVATE are the same dependencies as pkg-config modules, for
# verglas-<name>.pc: those of LIBS (the public headers include theirs) and
# those of PRIVATE_LIBS. PKG_CONFIG_TARGETS are dependencies known to
# pkg-config only: each becomes the imported target PkgConfig::<prefix>
# (pkg_check_modules), here and, for a static library, in the installed
# package, and the module is a private pkg-config requirement.
#
# Every library is installed, with its headers, as the component <name> of
# the CMake package verglas (see verglas_install_package below).
#
# EXPLICIT marks a library that only a user who names it gets: it is not
# part of verglas::verglas, of verglas.pc, or of a find_package(verglas)
# without components (the testing helpers, whose GoogleTest a user of the
# framework need not have).
function(verglas_add_library name)
    cmake_parse_arguments(L "EXPLICIT" "" "SOURCES;LIBS;PRIVATE_LIBS;PACKAGES;PKG_CONFIG_REQUIRES;PKG_CONFIG_PRIVATE;PKG_CONFIG_TARGETS" ${ARGN})
    set(target verglas_${name})
    # Global, so that the tests and programs in other directories see the
    # same imported targets.
    set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
    foreach(package IN LISTS L_PACKAGES)
        separate_arguments(package_args UNIX_COMMAND "${package}")
        find_package(${package_args} REQUIRED)
    endforeach()
    foreach(module IN LISTS L_PKG_CONFIG_TARGETS)
        string(REPLACE "=" ";" module "${module}")
        list(GET module 0 prefix)
        list(GET module 1 module)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
        list(APPEND L_PKG_CONFIG_PRIVATE ${module})
    endforeach()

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
        SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
        # Installed side by side: a shared library finds the others it
        # needs in its own folder, wherever the tree was installed.
        INSTALL_RPATH "$ORIGIN")
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
        set(symbols "${PROJECT_SOURCE_DIR}/cmake/verglas.map")
        target_link_options(${target} PRIVATE "LINKER:--version-script=${symbols}")
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${symbols}")
    endif()
    verglas_warnings(${target})
    # Its sources are compiled as one unity source (the GL, standard and
    # library headers read once, their inline code generated once), which
    # the suite's three builds of the libraries (two of its own and the
    # add_subdirectory consumer's) feel most; so names at file scope must
    # differ between a library's sources. A parent project's
    # CMAKE_UNITY_BUILD, where it sets one, decides instead. The maths and
    # the sources library are compiled file by file: the maths' kernels are
    # tuned and timed per file, and the sources library's file-local types
    # sit in classes of its headers.
    if(name MATCHES "^(math|sources)$")
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
    elseif(DEFINED CMAKE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD "${CMAKE_UNITY_BUILD}")
    else()
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    add_library(verglas::${name} ALIAS ${target})

    # verglas::verglas links every library but the explicit ones.
    if(NOT TARGET verglas_verglas)
        add_library(verglas_verglas INTERFACE)
        set_target_properties(verglas_verglas PROPERTIES EXPORT_NAME verglas)
        add_library(verglas::verglas ALIAS verglas_verglas)
    endif()
    if(L_EXPLICIT)
        set_property(GLOBAL APPEND PROPERTY VERGLAS_EXPLICIT_LIBRARIES ${name})
    else()
        target_link_libraries(verglas_verglas INTERFACE verglas::${name})
    endif()

    # What the package needs to know: the other libraries this one links
    # (their components are loaded first), its packages, its pkg-config
    # requirements.
    set(requires ${L_PKG_CONFIG_REQUIRES})
    set(private_requires)
    if(BUILD_SHARED_LIBS)
        list(APPEND private_requires ${L_PKG_CONFIG_PRIVATE})
    else()
        list(APPEND requires ${L_PKG_CONFIG_PRIVATE})
    endif()
    set(system_libs)
    foreach(kind PUBLIC PRIVATE)
        set(libs ${L_LIBS})
        if(kind STREQUAL "PRIVATE")
            set(libs ${L_PRIVATE_LIBS})
        endif()
        foreach(lib IN LISTS libs)
            if(lib MATCHES "^verglas::(.+)$")
                set_property(GLOBAL APPEND PROPERTY VERGLAS_REQUIRES_${name} ${CMAKE_MATCH_1})
                if(kind STREQUAL "PUBLIC" OR NOT BUILD_SHARED_LIBS)
                    list(APPEND requires verglas-${CMAKE_MATCH_1})
                else()
                    list(APPEND private_requires verglas-${CMAKE_MATCH_1})
                endif()
            elseif(NOT lib MATCHES "::")
                list(APPEND system_libs -l${lib})
            endif()
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VERGLAS_LIBRARIES ${name})
    set_property(GLOBAL PROPERTY VERGLAS_PACKAGES_${name} "${L_PACKAGES}")
    # A shared library has its private dependencies linked in already.
    if(NOT BUILD_SHARED_LIBS)
        set_property(GLOBAL PROPERTY VERGLAS_PKG_CONFIG_TARGETS_${name} "${L_PKG_CONFIG_TARGETS}")
    endif()

    if(NOT VERGLAS_INSTALL)
        return()
    endif()
    install(TARGETS ${target} EXPORT verglas-${name}-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    # Everything under include/verglas/<name>/, its detail/ folder too: the
    # inline code of the public headers includes it.
    # A header of the folder that forwards to another library's (listed in
    # VERGLAS_FORWARDING_HEADERS as <folder>/<file>) is installed by that
    # library, so that this one installs nothing that needs what it does not.
    set(excluded)
    foreach(header IN LISTS VERGLAS_FORWARDING_HEADERS)
        if(header MATCHES "^${name}/(.+)$")
            list(APPEND excluded PATTERN "${CMAKE_MATCH_1}" EXCLUDE)
        endif()
    endforeach()
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/verglas/${name}"
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/verglas COMPONENT development
        FILES_MATCHING PATTERN "*.h" ${excluded})
    install(EXPORT verglas-${name}-targets NAMESPACE verglas::
        DESTINATION ${VERGLAS_INSTALL_CMAKEDIR} COMPONENT development)

    # The shared build needs only the public dependencies to compile and
    # link; a static archive needs all of them at link time.
    list(JOIN requires " " requires)
    list(JOIN private_requires " " private_requires)
    list(JOIN system_libs " " system_libs)
    set(pc_libs_private)
    if(BUILD_SHARED_LIBS)
        set(pc_libs_private "${system_libs}")
        set(system_libs)
    endif()
    verglas_write_pkg_config(verglas-${name} "verglas ${name} library"
        REQUIRES "${requires}"
        REQUIRES_PRIVATE "${private_requires}"
        LIBS "-L\${libdir} -l$<TARGET_LINKER_FILE_BASE_NAME:${target}> ${system_libs}"
        LIBS_PRIVATE "${pc_libs_private}")
endfunction()

# verglas_static_copy(<name> <target>)
# A static library built from the sources of verglas::<name>, with its
# include directories, compile options and links: for tests that reach the
# library's internals (hidden in a shared build) or build it under other
# flags (added by the caller).
function(verglas_static_copy name target)
    set(library verglas_${name})
    get_target_property(dir ${library} SOURCE_DIR)
    get_target_property(sources ${library} SOURCES)
    list(TRANSFORM sources PREPEND "${dir}/")
    add_library(${target} STATIC ${sources})
    foreach(property INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FEATURES
            LINK_LIBRARIES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_FEATURES
            INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${library} ${property})
        if(value)
            set_property(TARGET ${target} PROPERTY ${property} "${value}")
        endif()
    endforeach()
endfunction()

# verglas_install_program(<target>)
# Installs a command-line program of the project into bin/ and into the
# package (as the imported executable verglas::<its OUTPUT_NAME>). A shared
# build's program finds the libraries beside it in the installed tree.
function(verglas_install_program target)
    if(NOT VERGLAS_INSTALL)
        return()
    endif()
    file(RELATIVE_PATH bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
    get_target_property(program ${target} OUTPUT_NAME)
    if(program)
        set_target_properties(${target} PROPERTIES EXPORT_NAME ${program})
    endif()
    install(TARGETS ${target} EXPORT verglas-programs
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    set_property(GLOBAL PROPERTY VERGLAS_HAS_PROGRAMS ON)
endfunction()

# verglas_write_pkg_config(<module> <description> [REQUIRES <text>]
#                          [REQUIRES_PRIVATE <text>] [LIBS <text>] [LIBS_PRIVATE <text>])
# Writes <module>.pc and installs it into <libdir>/pkgconfig. The prefix is
# found from the file's own place (${pcfiledir}), so an installed tree may
# be moved, or installed with `cmake --install --prefix`.
function(verglas_write_pkg_config module description)
    cmake_parse_arguments(P "" "REQUIRES;REQUIRES_PRIVATE;LIBS;LIBS_PRIVATE" "" ${ARGN})
    set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
    file(RELATIVE_PATH pc_to_prefix "/${pc_dir}" "/")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    string(STRIP "${P_REQUIRES}" P_REQUIRES)
    set(content "prefix=\${pcfiledir}/${pc_to_prefix}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}

Name: ${module}
Description: ${description}
Version: ${PROJECT_VERSION}
Requires: ${P_REQUIRES}
Requires.private: ${P_REQUIRES_PRIVATE}
Cflags: -I\${includedir}
Libs: ${P_LIBS}
Libs.private: ${P_LIBS_PRIVATE}
")
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc" CONTENT "${content}")
    install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${module}.pc" DESTINATION ${pc_dir}
        COMPONENT development)
endfunction()

# verglas_add_program(<name> SOURCES ... [LIBS ...])
# A program of the project's own: the target verglas_<name> (the prefix keeps
# it from colliding with a parent project's targets) builds the program
# <name>, linked privately with LIBS, with the project's warnings.
function(verglas_add_program name)
    cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
    set(target verglas_${name})
    add_executable(${target} ${P_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name})
    target_link_libraries(${target} PRIVATE ${P_LIBS})
    verglas_warnings(${target})
endfunction()

# verglas_copy_beside(<target> <file>)
# Keeps a copy of <file> (a data file the program reads, such as its shader)
# in the folder the program <target> is built into, so the build folder is a
# place to run it from. The copy is a build output of its own with <file> as
# its dependency: every build that follows an edit of <file>, or a deleted
# copy, copies it again, whether or not the program is relinked.
function(verglas_copy_beside target file)
    get_filename_component(file "${file}" ABSOLUTE)
    get_filename_component(name "${file}" NAME)
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(NOT dir)
        set(dir "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    add_custom_command(OUTPUT "${dir}/${name}"
        COMMAND ${CMAKE_COMMAND} -E copy "${file}" "${dir}/${name}"
        DEPENDS "${file}"
        COMMENT "Copying ${name} beside ${target}")
    target_sources(${target} PRIVATE "${dir}/${name}")
endfunction()

# The compile options of every test program (and of the precompiled header
# they share, which must be built as they are). A test program is compiled
# far more often than it runs: -O1 with line tables only (still enough for
# sanitizer reports and stack traces) halves the suite's build. The
# libraries under test keep the build type's flags.
function(verglas_test_compile_options target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1 -g1>)
endfunction()

# verglas_add_test_pch()
# verglas_test_pch: GoogleTest's header and the standard headers most tests
# include, precompiled once with the test programs' flags, for every
# verglas_add_test program defined after it to reuse: reading them took a
# second or two of every test file. Needs GTest::gtest.
function(verglas_add_test_pch)
    file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp"
        CONTENT "// The precompiled header's own translation unit.\n")
    add_library(verglas_test_pch OBJECT "${CMAKE_CURRENT_BINARY_DIR}/test_pch.cpp")
    target_link_libraries(verglas_test_pch PRIVATE GTest::gtest)
    target_compile_features(verglas_test_pch PRIVATE cxx_std_17)
    verglas_test_compile_options(verglas_test_pch)
    verglas_warnings(verglas_test_pch)
    target_precompile_headers(verglas_test_pch PRIVATE
        <gtest/gtest.h>
        <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
        <fstream> <functional> <limits> <map> <memory> <optional> <sstream> <string> <utility>
        <vector>)
endfunction()

# verglas_add_test(<name> LABEL unit|gl|e2e SOURCES ... [LIBS ...] [ENVIRONMENT ...]
#                    [PREFIX <text>] [TIMEOUT <seconds>] [SHARED_PCH OFF])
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
    cmake_parse_arguments(T "" "LABEL;PREFIX;TIMEOUT;SHARED_PCH" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
    if(NOT DEFINED T_SHARED_PCH)
        set(T_SHARED_PCH ON)
    endif()
    if(NOT T_LABEL)
        message(FATAL_ERROR "verglas_add_test(${name}): LABEL is required")
    endif()
    set(target verglas_${name})
    # Every test may write scratch files (tests/support/ScratchDir.h).
    verglas_add_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} verglas_test_files)
    if(T_LABEL STREQUAL "gl")
        target_link_libraries(${target} PRIVATE verglas_gl_harness)
    else()
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main)
    endif()
    target_compile_definitions(${target} PRIVATE
        VERGLAS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
    verglas_test_compile_options(${target})
    # Several sources of one program are compiled as one (they share the
    # GoogleTest code that each would generate again), so names at file
    # scope must differ between a program's sources (CMAKE_UNITY_BUILD,
    # where it is set, decides instead); the precompiled
    # GoogleTest header of verglas_test_pch, where the build has one, saves
    # reading it in every file. SHARED_PCH OFF: the program is compiled for
    # another instruction set than the header was (a library's -m flags).
    set(cpp_sources ${T_SOURCES})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH cpp_sources cpp_count)
    if(cpp_count GREATER 1 AND NOT DEFINED CMAKE_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
    if(TARGET verglas_test_pch AND T_SHARED_PCH)
        target_precompile_headers(${target} REUSE_FROM verglas_test_pch)
    endif()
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
# the figures come from scripts/bench, never from a test. The smoke run has
# VERGLAS_BENCH_SMOKE=1 in its environment (benchsupport::smokeRun), for a
# benchmark whose own sizes or fixed times would make the pass long.
function(verglas_add_benchmark name)
    cmake_parse_arguments(B "GL" "" "SOURCES;LIBS" ${ARGN})
    set(target verglas_${name})
    verglas_add_program(${name} SOURCES ${B_SOURCES} LIBS ${B_LIBS} benchmark::benchmark)
    set_property(GLOBAL APPEND PROPERTY VERGLAS_BENCHMARKS "$<TARGET_FILE:${target}>")
    if(VERGLAS_BUILD_TESTS)
        add_test(NAME ${name}.smoke COMMAND ${target} --benchmark_min_time=0.001)
        set(labels bench-smoke)
        if(B_GL)
            list(APPEND labels gl)
        endif()
        set_tests_properties(${name}.smoke PROPERTIES LABELS "${labels}" ENVIRONMENT VERGLAS_BENCH_SMOKE=1)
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
    verglas_add_program(${name} SOURCES ${F_SOURCES} LIBS ${F_LIBS})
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

# Appends <name> to the list variable <out>, after every library it links
# (depth first), so that the list ends up in dependency order.
function(verglas_dependency_order name out)
    set(_verglas_sorted ${${out}})
    if(NOT name IN_LIST _verglas_sorted)
        get_property(requires GLOBAL PROPERTY VERGLAS_REQUIRES_${name})
        foreach(dep IN LISTS requires)
            verglas_dependency_order(${dep} _verglas_sorted)
        endforeach()
        list(APPEND _verglas_sorted ${name})
    endif()
    set(${out} ${_verglas_sorted} PARENT_SCOPE)
endfunction()

# Writes and installs the CMake package verglas (verglasConfig.cmake, its
# version file, the table of components) and verglas.pc, which requires
# every library's module. Called once, after every library is defined.
function(verglas_install_package)
    if(NOT VERGLAS_INSTALL)
        return()
    endif()
    get_property(libraries GLOBAL PROPERTY VERGLAS_LIBRARIES)
    set(order)
    foreach(name IN LISTS libraries)
        verglas_dependency_order(${name} order)
    endforeach()

    # One line per component, in dependency order: the components it needs
    # and the find_dependency() arguments of its packages.
    list(JOIN order " " components)
    get_property(explicit GLOBAL PROPERTY VERGLAS_EXPLICIT_LIBRARIES)
    list(JOIN explicit " " explicit_components)
    set(table "set(_verglas_components ${components})\nset(_verglas_explicit ${explicit_components})\n")
    foreach(name IN LISTS order)
        get_property(requires GLOBAL PROPERTY VERGLAS_REQUIRES_${name})
        get_property(packages GLOBAL PROPERTY VERGLAS_PACKAGES_${name})
        list(REMOVE_DUPLICATES requires)
        list(JOIN requires " " requires)
        set(quoted)
        foreach(package IN LISTS packages)
            string(APPEND quoted " \"${package}\"")
        endforeach()
        string(APPEND table "set(_verglas_requires_${name} ${requires})\n")
        string(APPEND table "set(_verglas_packages_${name}${quoted})\n")
        get_property(modules GLOBAL PROPERTY VERGLAS_PKG_CONFIG_TARGETS_${name})
        if(modules)
            string(APPEND table "set(_verglas_pkg_config_${name} ${modules})\n")
        endif()
    endforeach()
    set(VERGLAS_COMPONENT_TABLE "${table}")
    get_property(has_programs GLOBAL PROPERTY VERGLAS_HAS_PROGRAMS)

    set(dir "${PROJECT_BINARY_DIR}/package")
    configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/verglasConfig.cmake.in"
        "${dir}/verglasConfig.cmake" INSTALL_DESTINATION ${VERGLAS_INSTALL_CMAKEDIR})
    # 0.x: a minor release may change the API (and the shared libraries'
    # SONAME carries major.minor), so only patch releases of the same minor
    # version count as compatible.
    write_basic_package_version_file("${dir}/verglasConfigVersion.cmake"
        COMPATIBILITY SameMinorVersion)
    install(FILES "${dir}/verglasConfig.cmake" "${dir}/verglasConfigVersion.cmake"
        "${PROJECT_SOURCE_DIR}/cmake/VerglasCheckShaders.cmake"
        DESTINATION ${VERGLAS_INSTALL_CMAKEDIR} COMPONENT development)
    install(TARGETS verglas_verglas EXPORT verglas-targets)
    install(EXPORT verglas-targets NAMESPACE verglas:: DESTINATION ${VERGLAS_INSTALL_CMAKEDIR}
        COMPONENT development)
    if(has_programs)
        install(EXPORT verglas-programs NAMESPACE verglas:: DESTINATION ${VERGLAS_INSTALL_CMAKEDIR}
            COMPONENT runtime)
    endif()

    set(implicit ${order})
    if(explicit)
        list(REMOVE_ITEM implicit ${explicit})
    endif()
    list(TRANSFORM implicit PREPEND "verglas-" OUTPUT_VARIABLE modules)
    list(JOIN modules " " modules)
    verglas_write_pkg_config(verglas "${PROJECT_DESCRIPTION}" REQUIRES "${modules}")
endfunction()
