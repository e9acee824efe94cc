# Bakes the source revision into the build. Outside a git checkout the
# revision is forty zeros so the short commit stays well formed.
set(VELSTROM_REVISION_FILE ${CMAKE_BINARY_DIR}/generated/build_revision.h)
add_custom_target(velstrom_build_revision
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
        -DOUTPUT=${VELSTROM_REVISION_FILE}
        -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildRevision.cmake
    BYPRODUCTS ${VELSTROM_REVISION_FILE}
    COMMENT "Reading the source revision"
    VERBATIM)
