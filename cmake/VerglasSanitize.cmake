# AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on) for every
# target of the including directory and those below it: the project's
# VERGLAS_SANITIZE build, and the outside projects of the consumer tests
# built against it (CMAKE_PROJECT_<name>_INCLUDE), whose programs link
# instrumented libraries.
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
# Every sanitized executable carries its own default options and the
# suppressions for what the GL driver and the X libraries leak, so a test
# runs the same whether ctest, a script or a person starts it. Libraries do
# not: an installed one must not bring them to its users.
add_library(verglas_sanitizer_defaults OBJECT "${CMAKE_CURRENT_LIST_DIR}/SanitizerDefaults.cpp")
link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:verglas_sanitizer_defaults>")
