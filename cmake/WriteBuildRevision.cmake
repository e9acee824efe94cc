# Writes OUTPUT only when the revision changed, so an unchanged tree rebuilds nothing.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE revision
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        set(revision "")
    endif()
endif()
string(TOLOWER "${revision}" revision)
string(LENGTH "${revision}" revision_length)
# CMake's regular expressions have no {n} repetition, hence the length check.
if(NOT revision MATCHES "^[0-9a-f]+$" OR NOT revision_length EQUAL 40)
    set(revision "0000000000000000000000000000000000000000")
endif()
set(content "#pragma once\n#define VELSTROM_SOURCE_REVISION \"${revision}\"\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${content}")
    file(WRITE ${OUTPUT} "${content}")
endif()
