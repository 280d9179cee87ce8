cmake_minimum_required(VERSION 3.25)
# cmake -DNM=<nm> -DLIBRARIES=<a|b|...> -P CheckExports.cmake
# Every dynamic symbol a shared verglas library defines must be a name of
# the public API: in the namespace verglas, outside its detail namespaces
# and anonymous namespaces. Anything else means a private declaration got
# default visibility (or the symbol list stopped applying).
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
set(bad)
foreach(library IN LISTS LIBRARIES)
    execute_process(COMMAND "${NM}" -D --defined-only --demangle "${library}"
        RESULT_VARIABLE status OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} ${library}: ${err}")
    endif()
    string(REPLACE "\n" ";" symbols "${symbols}")
    set(count 0)
    foreach(line IN LISTS symbols)
        if(line STREQUAL "")
            continue()
        endif()
        # "<address> <type> <name>"
        string(REGEX REPLACE "^[0-9a-f]* *[A-Za-z] " "" name "${line}")
        math(EXPR count "${count} + 1")
        string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for|VTT for|guard variable for) " "" bare "${name}")
        if(NOT bare MATCHES "^verglas::" OR bare MATCHES "^verglas::([A-Za-z0-9_]+::)*(detail|\\(anonymous namespace\\))::")
            list(APPEND bad "${library}: ${name}")
        endif()
    endforeach()
    if(count EQUAL 0)
        list(APPEND bad "${library} exports nothing")
    endif()
    message(STATUS "${library}: ${count} symbols")
endforeach()
if(bad)
    list(JOIN bad "\n  " bad)
    message(FATAL_ERROR "exported beyond the public API:\n  ${bad}")
endif()
