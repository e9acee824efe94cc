# One precompiled header of the Qt, QCoro and standard headers that most of
# our files include, built once and reused by every target that
# velstrom_apply_defaults() sets up. Parsing those headers was most of the
# time of a fresh build.
#
# GCC only: it uses the header whenever the macros it depends on match, and
# -Winvalid-pch (with -Werror in the dev build) stops the build if a target
# could not. Clang refuses a precompiled header whenever any command-line
# macro differs, and our targets' Qt module macros do.
option(VELSTROM_PCH "Reuse one precompiled header of Qt and QCoro in every target (GCC)" ON)

set(VELSTROM_PCH_TARGET "")
set(VELSTROM_TEST_PCH_TARGET "")
if(VELSTROM_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_library(velstrom_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/velstrom_pch.cpp)
    # Only what every target links: a Qt module macro (QT_NETWORK_LIB) that a
    # target lacks makes GCC refuse the header, so the network headers come by
    # their include path alone.
    target_link_libraries(velstrom_pch PUBLIC Qt6::Core QCoro6::Core)
    target_include_directories(velstrom_pch PRIVATE $<TARGET_PROPERTY:Qt6::Network,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(velstrom_pch PRIVATE ${VELSTROM_COMMON_DEFINITIONS})
    target_compile_options(velstrom_pch PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(VELSTROM_WARNINGS_AS_ERRORS)
        target_compile_options(velstrom_pch PRIVATE -Werror)
    endif()
    set(velstrom_pch_headers
        <algorithm> <chrono> <functional> <memory> <optional> <utility>
        <QByteArray> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
        <QLoggingCategory> <QNetworkAccessManager> <QNetworkReply> <QObject> <QPointer> <QRegularExpression>
        <QString> <QStringList> <QTimer> <QUrl> <QVariant> <QVariantMap>
        <QCoroTask>)
    target_precompile_headers(velstrom_pch PRIVATE ${velstrom_pch_headers})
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
        add_library(velstrom_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/velstrom_pch.cpp)
        target_link_libraries(velstrom_test_pch PUBLIC Qt6::Core QCoro6::Core)
        foreach(module Network Gui Qml QmlModels Quick OpenGL Test)
            target_include_directories(velstrom_test_pch PRIVATE
                $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
        target_compile_definitions(velstrom_test_pch PRIVATE ${VELSTROM_COMMON_DEFINITIONS})
        target_compile_options(velstrom_test_pch PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
            ${VELSTROM_TEST_MACRO_OPTIONS})
        if(VELSTROM_WARNINGS_AS_ERRORS)
            target_compile_options(velstrom_test_pch PRIVATE -Werror)
        endif()
        target_precompile_headers(velstrom_test_pch PRIVATE ${velstrom_pch_headers}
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
