# The copy of a program's shader beside it follows its source on every build
# of the program: a deleted copy comes back, and a copy older than its source
# (the source was edited since) is replaced. Run as
#   cmake -DBUILD_DIR=<build folder> -DTARGET=<program's target> -DSOURCE=<shader>
#         -DCOPY=<copy> -P ShaderCopy.cmake

function(build_program)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "building ${TARGET} failed:\n${output}")
    endif()
endfunction()

function(expect_copy_of_source what)
    if(NOT EXISTS "${COPY}")
        message(FATAL_ERROR "${what}: ${COPY} is missing")
    endif()
    file(READ "${SOURCE}" expected HEX)
    file(READ "${COPY}" actual HEX)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${what}: ${COPY} is not a copy of ${SOURCE}")
    endif()
endfunction()

file(REMOVE "${COPY}")
build_program()
expect_copy_of_source("after the copy was deleted")

# What an edit of the source looks like to the build: a copy that differs
# and is older than its source. Make compares the files' times, so the copy is
# dated back; Ninja judges an output by the time it logged when it built it,
# so the source's time moves too (never its bytes).
file(WRITE "${COPY}" "an older shader\n")
execute_process(COMMAND touch -d "2000-01-01 00:00:00" "${COPY}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot date ${COPY} back")
endif()
file(TOUCH_NOCREATE "${SOURCE}")
build_program()
expect_copy_of_source("after the source changed")
