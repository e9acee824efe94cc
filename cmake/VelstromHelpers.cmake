# Shared build rules: one static library per subsystem folder, one QtTest
# executable per test file.

set(VELSTROM_COMMON_DEFINITIONS
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_CAST_TO_ASCII
)

set(VELSTROM_WARNING_OPTIONS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VELSTROM_WARNINGS_AS_ERRORS)
    list(APPEND VELSTROM_WARNING_OPTIONS -Werror)
endif()

# Qt's test library sets these per test folder, for QFINDTESTDATA, which our
# tests don't use; undefined, every test can share one precompiled header.
set(VELSTROM_TEST_MACRO_OPTIONS -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

# velstrom_apply_defaults(<target> [TEST])
# Warnings, common macros and the shared precompiled header; TEST for
# whatever is built only for the tests (tests, fixtures, screenshot tools).
function(velstrom_apply_defaults target)
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    target_compile_definitions(${target} PRIVATE ${VELSTROM_COMMON_DEFINITIONS})
    target_compile_options(${target} PRIVATE ${VELSTROM_WARNING_OPTIONS})
    if(ARG_TEST)
        target_compile_options(${target} PRIVATE ${VELSTROM_TEST_MACRO_OPTIONS})
    endif()
    if(ARG_TEST AND VELSTROM_TEST_PCH_TARGET)
        target_precompile_headers(${target} REUSE_FROM ${VELSTROM_TEST_PCH_TARGET})
    elseif(VELSTROM_PCH_TARGET)
        target_precompile_headers(${target} REUSE_FROM ${VELSTROM_PCH_TARGET})
    endif()
endfunction()

# A test's or fuzz target's Q_OBJECT classes live in its .cpp (with the
# .moc included there), so the file AUTOMOC adds for headers is all but
# empty; loading the precompiled header for it would cost most of a second
# per target on a fresh build.
function(velstrom_skip_pch_for_moc_file target)
    if(VELSTROM_PCH_TARGET)
        set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()

# velstrom_add_library(<name> SOURCES ... DEPENDS ...)
# Creates the static library velstrom_<name>; headers are included as "<name>/file.h".
function(velstrom_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    set(target velstrom_${name})
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    velstrom_apply_defaults(${target})
endfunction()

# velstrom_add_test(<name> SOURCES ... DEPENDS ...)
# Each test runs offscreen with its own settings and data folders.
function(velstrom_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPENDS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test velstrom_test_fixtures ${ARG_DEPENDS})
    velstrom_apply_defaults(${name} TEST)
    velstrom_skip_pch_for_moc_file(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELSTROM_TEST=1;QT_LOGGING_RULES=velstrom.*.debug=false")
endfunction()

# velstrom_test_uses_devcloud(<test target>)
# Lets a test start velstrom-devcloud through tests/fixtures/dev_cloud_process.h.
function(velstrom_test_uses_devcloud target)
    if(NOT TARGET velstrom_devcloud_test_fixtures)
        message(FATAL_ERROR "${target} needs velstrom-devcloud: configure with VELSTROM_BUILD_DEVSTACK=ON")
    endif()
    target_link_libraries(${target} PRIVATE velstrom_devcloud_test_fixtures)
endfunction()

# velstrom_add_qml_library(<name> URI <uri> SOURCES ... QML_FILES ... DEPENDS ...)
# A subsystem library that carries its own QML module. Link velstrom_<name>plugin
# into the executable and import it with Q_IMPORT_QML_PLUGIN.
function(velstrom_add_qml_library name)
    cmake_parse_arguments(ARG "" "URI" "SOURCES;QML_FILES;RESOURCES;DEPENDS" ${ARGN})
    set(target velstrom_${name})
    string(REPLACE "." "/" uri_path ${ARG_URI})
    qt_add_library(${target} STATIC ${ARG_SOURCES})
    # Debug builds (dev, sanitize) leave the QML files to the engine, which
    # compiles each one as it first loads it: a C++ file per QML file to
    # compile was a tenth of a cold build. Optimized builds, which ship and
    # which the benchmarks measure, compile the QML ahead of time.
    set(cachegen_option "")
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        set(cachegen_option NO_CACHEGEN)
    endif()
    qt_add_qml_module(${target}
        URI ${ARG_URI}
        VERSION 1.0
        OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
        RESOURCE_PREFIX /qt/qml
        QML_FILES ${ARG_QML_FILES}
        RESOURCES ${ARG_RESOURCES}
        NO_PLUGIN_OPTIONAL
        ${cachegen_option}
    )
    # Qt's own targets for the module (the plugin, its initializer, the QML
    # cache loader) parse the same Qt headers: they share the precompiled one.
    if(VELSTROM_PCH_TARGET)
        foreach(helper ${target}plugin ${target}plugin_init ${target}_qmlcache)
            if(TARGET ${helper})
                target_compile_definitions(${helper} PRIVATE ${VELSTROM_COMMON_DEFINITIONS})
                target_precompile_headers(${helper} REUSE_FROM ${VELSTROM_PCH_TARGET})
            endif()
        endforeach()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC Qt6::Quick Qt6::QuickControls2 ${ARG_DEPENDS})
    velstrom_apply_defaults(${target})
endfunction()
