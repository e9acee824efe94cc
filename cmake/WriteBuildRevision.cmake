# Writes OUTPUT only when the revision or branch changed, so an unchanged tree
# rebuilds nothing; the build time is the time that revision was first built.
set(revision "")
set(branch "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
        WORKING_DIRECTORY ${SOURCE_DIR}
        OUTPUT_VARIABLE branch
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE branch_result)
    if(NOT branch_result EQUAL 0 OR NOT branch MATCHES "^[A-Za-z0-9._/-]+$")
        set(branch "")
    endif()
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
set(content "#pragma once\n#define VELSTROM_SOURCE_REVISION \"${revision}\"\n#define VELSTROM_SOURCE_BRANCH \"${branch}\"\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
    string(REGEX REPLACE "#define VELSTROM_BUILD_TIME[^\n]*\n" "" previous "${previous}")
endif()
if(NOT "${previous}" STREQUAL "${content}")
    string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
    file(WRITE ${OUTPUT} "${content}#define VELSTROM_BUILD_TIME \"${built}\"\n")
endif()
