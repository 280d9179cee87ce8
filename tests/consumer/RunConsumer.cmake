cmake_minimum_required(VERSION 3.25)
# The steps of the consumer tests, run with cmake -P (see CMakeLists.txt).
# Lists are passed with "|" between their items.
#
#   -DMODE=install  -DBUILD_DIR=<build> -DPREFIX=<dir>
#       a fresh install of the build into PREFIX
#   -DMODE=project  -DSOURCE_DIR=<project> -DBINARY_DIR=<dir> -DARGS=<configure args>
#                   -DJOBS=<n> -DRUN=<program> [-DREFERENCE=<program>] [-DTOP_LEVEL_ONLY=<names>]
#       configures and builds the outside project from scratch, then runs
#       RUN in BINARY_DIR; with REFERENCE, RUN must print what REFERENCE
#       prints. With TOP_LEVEL_ONLY, the configure step may write only
#       those entries into BINARY_DIR itself.
#   -DMODE=checks   -DSOURCE_DIR=<project> -DBINARY_DIR=<dir> -DARGS=<configure args> -DJOBS=<n>
#       copies the project (tests/consumer/checks) into BINARY_DIR/src,
#       configures and builds it, and builds it again after each edit of its
#       shaders: a build with nothing changed checks nothing, an error in an
#       included file fails the build with the checker's message, and a
#       touched include reruns the check of the file that includes it only.
#       With -DPARENT_DIR=<project>, the copy is built as a subfolder of
#       that project (VERGLAS_CONSUMER_CHECKS_DIR), which is what is
#       configured; RUN and TOP_LEVEL_ONLY are then as in MODE project, RUN
#       checked after the first build.
#   -DMODE=pkgconfig -DPREFIX=<dir> -DLIBDIR=<dir> -DMODULE=<name> -DCOMPILE=<compiler and flags>
#                   -DSOURCE=<file> -DOUTPUT=<program> -DREFERENCE=<program>
#       compiles SOURCE with the flags pkg-config gives for MODULE (after
#       checking that every module of the package resolves), then as above.

function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
    endif()
    set(output "${out}" PARENT_SCOPE)
endfunction()

function(check_output program reference)
    run("${program}" "${program}")
    set(got "${output}")
    if(reference)
        run("${reference}" "${reference}")
        if(NOT got STREQUAL output)
            message(FATAL_ERROR "${program} printed\n${got}\nbut ${reference} printed\n${output}")
        endif()
    endif()
    message(STATUS "${program}:\n${got}")
endfunction()

# With TOP_LEVEL_ONLY: the configure step wrote nothing into the build
# folder itself but those entries.
function(top_level_only dir)
    if(DEFINED TOP_LEVEL_ONLY)
        string(REPLACE "|" ";" names "${TOP_LEVEL_ONLY}")
        file(GLOB entries RELATIVE "${dir}" "${dir}/*")
        foreach(entry IN LISTS entries)
            if(NOT entry IN_LIST names)
                message(FATAL_ERROR "configuring wrote ${dir}/${entry}")
            endif()
        endforeach()
    endif()
endfunction()

if(MODE STREQUAL "install")
    file(REMOVE_RECURSE "${PREFIX}")
    run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
elseif(MODE STREQUAL "project")
    string(REPLACE "|" ";" ARGS "${ARGS}")
    file(REMOVE_RECURSE "${BINARY_DIR}")
    run("configuring ${SOURCE_DIR}" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" ${ARGS})
    top_level_only("${BINARY_DIR}")
    run("building ${SOURCE_DIR}" "${CMAKE_COMMAND}" --build "${BINARY_DIR}" -j "${JOBS}")
    check_output("${BINARY_DIR}/${RUN}" "${REFERENCE}")
elseif(MODE STREQUAL "checks")
    string(REPLACE "|" ";" ARGS "${ARGS}")
    file(REMOVE_RECURSE "${BINARY_DIR}")
    file(COPY "${SOURCE_DIR}/" DESTINATION "${BINARY_DIR}/src")
    set(build "${BINARY_DIR}/build")
    set(include "${BINARY_DIR}/src/shaders/include/light.glsl")
    if(DEFINED PARENT_DIR)
        run("configuring ${PARENT_DIR}" "${CMAKE_COMMAND}" -S "${PARENT_DIR}" -B "${build}" ${ARGS}
            "-DVERGLAS_CONSUMER_CHECKS_DIR=${BINARY_DIR}/src")
    else()
        run("configuring ${SOURCE_DIR}" "${CMAKE_COMMAND}" -S "${BINARY_DIR}/src" -B "${build}" ${ARGS})
    endif()
    top_level_only("${build}")
    # One build: the status and what it printed.
    function(build_once)
        execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" -j "${JOBS}"
            RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(status "${status}" PARENT_SCOPE)
        set(printed "${out}${err}" PARENT_SCOPE)
    endfunction()
    # expect(<what failed> <condition>...)
    function(expect what)
        if(NOT (${ARGN}))
            message(FATAL_ERROR "${what}; the build printed:\n${printed}")
        endif()
    endfunction()
    # File times move in steps; an edit must land in a later one.
    function(edit path)
        execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
        file(WRITE "${path}" "${ARGN}")
    endfunction()

    build_once()
    expect("the first build failed" status EQUAL 0)
    string(FIND "${printed}" "Checking shader shaders/lit.glsl" at)
    expect("the first build checked no shader" NOT at EQUAL -1)
    if(DEFINED RUN)
        check_output("${build}/${RUN}" "${REFERENCE}")
    endif()

    build_once()
    string(FIND "${printed}" "Checking shader" at)
    expect("a build with nothing changed checked again" status EQUAL 0 AND at EQUAL -1)

    file(READ "${include}" good)
    string(REPLACE "normal.z" "normal.w" bad "${good}")
    edit("${include}" "${bad}")
    build_once()
    string(FIND "${printed}" "In file included from ${BINARY_DIR}/src/shaders/lit.glsl:7:" chain)
    string(FIND "${printed}" "light.glsl:4:" place)
    expect("an error in an included file did not fail the build with its message"
        NOT status EQUAL 0 AND NOT chain EQUAL -1 AND NOT place EQUAL -1)

    edit("${include}" "${good}")
    build_once()
    expect("the build after the fix failed" status EQUAL 0)

    # Touched, the same text: the file that includes it is checked again,
    # the other one is not.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
    file(TOUCH "${include}")
    build_once()
    string(FIND "${printed}" "Checking shader shaders/lit.glsl" lit)
    string(FIND "${printed}" "Checking shader shaders/tint.frag" tint)
    expect("a touched include did not rerun exactly the check that reads it"
        status EQUAL 0 AND NOT lit EQUAL -1 AND tint EQUAL -1)
    message(STATUS "the checks ran as the edits asked:\n${printed}")
elseif(MODE STREQUAL "pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "${PREFIX}/${LIBDIR}/pkgconfig")
    run("pkg-config of every module" pkg-config --print-errors --exists verglas)
    run("pkg-config ${MODULE}" pkg-config --cflags --libs ${MODULE})
    separate_arguments(flags UNIX_COMMAND "${output}")
    string(REPLACE "|" ";" COMPILE "${COMPILE}")
    run("compiling ${SOURCE}" ${COMPILE} "${SOURCE}" -o "${OUTPUT}" ${flags} "-Wl,-rpath,${PREFIX}/${LIBDIR}")
    check_output("${OUTPUT}" "${REFERENCE}")
else()
    message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
