# verglas_check_shaders(TARGET <target> FILES <file>...
#                       [INCLUDE_DIRS <dir>...] [DEFINES <NAME[=VALUE]>...]
#                       [OPTIONS <shadercheck option>...])
#
# Checks shader files on the real driver as part of building <target>: each
# file is one build step that runs verglas::shadercheck on it (a composite
# .glsl file, or a single stage by its extension), so an error - in the file
# or in anything it includes - fails the build with the checker's messages.
# A step reruns when its file or any file it included changes: the checker
# writes the include closure as a dependency file (--depfile), which Make and
# Ninja both read. Relative FILES and INCLUDE_DIRS are taken from the current
# source folder. OPTIONS go to the checker as they are (--werror, --stage
# NAME, ...).
#
# The checker is verglas::shadercheck whether verglas was found with
# find_package (the installed program) or added with add_subdirectory (built
# on demand, for the first check that needs it).
include_guard(GLOBAL)

# Paths in a custom command's dependency file are the command's own, the
# same under Ninja and Make (the function records this setting).
if(POLICY CMP0116)
    cmake_policy(SET CMP0116 NEW)
endif()

function(verglas_check_shaders)
    cmake_parse_arguments(C "" "TARGET" "FILES;INCLUDE_DIRS;DEFINES;OPTIONS" ${ARGN})
    if(NOT C_TARGET OR NOT TARGET ${C_TARGET})
        message(FATAL_ERROR "verglas_check_shaders: TARGET must name a target (got '${C_TARGET}')")
    endif()
    if(NOT C_FILES)
        message(FATAL_ERROR "verglas_check_shaders(TARGET ${C_TARGET}): no FILES")
    endif()
    if(NOT TARGET verglas::shadercheck)
        message(FATAL_ERROR "verglas_check_shaders: there is no verglas::shadercheck (verglas was built without "
                            "its tools, or without nlohmann-json)")
    endif()
    set(args)
    foreach(dir IN LISTS C_INCLUDE_DIRS)
        get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND args -I "${dir}")
    endforeach()
    foreach(define IN LISTS C_DEFINES)
        list(APPEND args -D "${define}")
    endforeach()
    list(APPEND args ${C_OPTIONS})

    set(stamps)
    foreach(file IN LISTS C_FILES)
        get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        file(RELATIVE_PATH name "${CMAKE_CURRENT_SOURCE_DIR}" "${path}")
        string(REPLACE "../" "__/" name "${name}")
        set(stamp "${CMAKE_CURRENT_BINARY_DIR}/verglas_check_shaders/${C_TARGET}/${name}.checked")
        get_filename_component(stamp_dir "${stamp}" DIRECTORY)
        # The stamp is the step's output, and the dependency file's target.
        add_custom_command(OUTPUT "${stamp}"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${stamp_dir}"
            COMMAND verglas::shadercheck ${args} --depfile "${stamp}.d" --depfile-target "${stamp}" -- "${path}"
            COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
            DEPENDS "${path}" verglas::shadercheck
            DEPFILE "${stamp}.d"
            COMMENT "Checking shader ${name}"
            VERBATIM)
        list(APPEND stamps "${stamp}")
    endforeach()
    set(check ${C_TARGET}_check_shaders)
    if(TARGET ${check})
        message(FATAL_ERROR "verglas_check_shaders: call it once per target (${C_TARGET}), with all its FILES")
    endif()
    add_custom_target(${check} DEPENDS ${stamps})
    add_dependencies(${C_TARGET} ${check})
endfunction()
