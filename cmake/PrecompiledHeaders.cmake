# One precompiled header of the Qt, QCoro and standard headers that most of
# our files include, built once and reused by every target that
# velstrom_apply_defaults() sets up. Parsing those headers was most of the
# time of a fresh build.
#
# GCC uses the header whenever the macros it depends on match, and
# -Winvalid-pch (with -Werror in the dev build) stops the build if a target
# could not. Clang (the sanitize build) takes it when the target defines at
# least the header's own macros, and stops with an error otherwise.
option(VELSTROM_PCH "Reuse one precompiled header of Qt and QCoro in every target (GCC and Clang)" ON)

set(VELSTROM_PCH_TARGET "")
set(VELSTROM_TEST_PCH_TARGET "")

# velstrom_add_pch_target(<name> MODULES <Qt modules> OPTIONS <options> HEADERS <headers>)
# A target that builds one precompiled header for others to reuse. It links
# only QtCore and QCoro: a Qt module macro (QT_NETWORK_LIB) that a user lacks
# makes the compiler refuse the header, so other modules' headers come by
# their include path alone.
function(velstrom_add_pch_target name)
    cmake_parse_arguments(ARG "" "" "MODULES;OPTIONS;HEADERS" ${ARGN})
    # Clang records its inputs' modification times in the header and refuses
    # it when one differs, as the generated cmake_pch.hxx does in every new
    # build tree: a header that ccache brings from another tree would fail.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        list(APPEND ARG_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
    endif()
    add_library(${name} STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/velstrom_pch.cpp)
    target_link_libraries(${name} PUBLIC Qt6::Core QCoro6::Core)
    foreach(module ${ARG_MODULES})
        target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_definitions(${name} PRIVATE ${VELSTROM_COMMON_DEFINITIONS})
    target_compile_options(${name} PRIVATE ${VELSTROM_WARNING_OPTIONS} ${ARG_OPTIONS})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

if(VELSTROM_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    set(velstrom_pch_headers
        <algorithm> <chrono> <functional> <memory> <optional> <utility>
        <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
        <QLoggingCategory> <QNetworkAccessManager> <QNetworkReply> <QObject> <QPointer> <QRegularExpression>
        <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
        <QCoroTask>)
    velstrom_add_pch_target(velstrom_pch MODULES Network HEADERS ${velstrom_pch_headers})
    set(VELSTROM_PCH_TARGET velstrom_pch)

    # A second header for everything built for the tests: the same, plus the
    # test library and the Qt Quick headers that most tests parse. Compiling
    # the tests was the largest part of a fresh build.
    #
    # Every test must be able to use it, so it leaves out what depends on a
    # test's own macros: <QTest> itself (qtest.h picks its GUI helpers by
    # QT_GUI_LIB and QT_WIDGETS_LIB) and qtestcase.h's QT_TESTCASE_BUILDDIR,
    # which Qt sets per test folder and the tests undefine (they find no
    # test data by path). Our own headers stay out too: a change to one would
    # rebuild every test.
    if(VELSTROM_BUILD_TESTS)
        velstrom_add_pch_target(velstrom_test_pch
            MODULES Network Gui Qml QmlModels Quick OpenGL Test
            OPTIONS ${VELSTROM_TEST_MACRO_OPTIONS}
            HEADERS ${velstrom_pch_headers}
                <QtTest/qtestcase.h> <QtTest/qtestdata.h> <QtTest/qbenchmark.h> <QtTest/qsignalspy.h>
                <QtCore/qcborvalue.h> <QtCore/qabstractitemmodel.h> <QtCore/quuid.h>
                <QCoreApplication> <QElapsedTimer> <QTemporaryDir> <QProcess> <QCryptographicHash>
                <QTcpServer> <QTcpSocket> <QNetworkProxy>
                <QGuiApplication> <QImage> <QWindow>
                <QQmlApplicationEngine> <QQmlComponent> <QQmlContext> <QQmlEngine> <QtQml/qqmlextensionplugin.h>
                <QQuickItem> <QQuickWindow>)
        set(VELSTROM_TEST_PCH_TARGET velstrom_test_pch)
    endif()
endif()
