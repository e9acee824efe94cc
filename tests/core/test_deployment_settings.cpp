/*
 * Checks how deployment settings are read from INI text or from a file. Reading starts from the
 * compiled defaults and replaces the values the text names, so a short file is enough. Problems
 * come in two grades: an unknown key is collected as a warning on the returned settings, while a
 * malformed line or an unreadable file throws an error. The second argument of the text reader is
 * the file name to use in messages, which lets these tests work mostly without files on disk.
 */
#include "core/deployment_settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;

class TestDeploymentSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overridesDefaults()
    {
        // The sample mixes a comment line, a bare value, a quoted value and a key with nothing
        // after the equals sign. All four must be accepted without a warning.
        const auto settings = DeploymentSettings::fromText(QStringLiteral("; production\n"
                                                                          "[app]\n"
                                                                          "origin = https://app.example.com\n"
                                                                          "[relay]\n"
                                                                          "origin = \"https://relay.example.com\"\n"
                                                                          "[cloud]\n"
                                                                          "api_key = abc\n"
                                                                          "emulator_origin =\n"),
            QStringLiteral("prod.ini"));
        QCOMPARE(settings.appOrigin, QUrl(QStringLiteral("https://app.example.com")));
        // The quotes belong to the file syntax and must not end up in the address.
        QCOMPARE(settings.relayOrigin, QUrl(QStringLiteral("https://relay.example.com")));
        QCOMPARE(settings.cloud.apiKey, QStringLiteral("abc"));
        // An empty value is allowed for this key and leaves the address empty, while a word that
        // is no address is refused in malformedFilesNameFileAndProblem.
        QVERIFY(settings.cloud.emulatorOrigin.isEmpty());
        // Untouched values keep the compiled defaults.
        QCOMPARE(settings.localAgentBase, DeploymentSettings::compiledDefaults().localAgentBase);
        QVERIFY(settings.warnings.isEmpty());
    }

    void updateTrustIsADeploymentValue()
    {
        const auto settings
            = DeploymentSettings::fromText(QStringLiteral("[app]\n"
                                                          "update_publisher = CN=Velstrom, O=Velstrom Ltd\n"
                                                          "update_trust_anchors = /etc/velstrom/roots.pem\n"),
                QStringLiteral("prod.ini"));
        // The value contains equals signs and a comma itself, so a line may be split only at its
        // first "=" and the rest must be kept whole.
        QCOMPARE(settings.updatePublisher, QStringLiteral("CN=Velstrom, O=Velstrom Ltd"));
        QCOMPARE(settings.updateTrustAnchors, QStringLiteral("/etc/velstrom/roots.pem"));
        QVERIFY(settings.warnings.isEmpty());
    }

    void unknownKeysAreReported()
    {
        const auto settings = DeploymentSettings::fromText(
            QStringLiteral("[relay]\norgin = https://relay.example.com\n"), QStringLiteral("d.ini"));
        QCOMPARE(settings.warnings.size(), 1);
        QVERIFY(settings.warnings.first().contains(QStringLiteral("d.ini, line 2")));
        QVERIFY(settings.warnings.first().contains(QStringLiteral("relay/orgin")));
    }

    void malformedFilesNameFileAndProblem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no equals sign") << QStringLiteral("[app]\norigin https://x\n") << QStringLiteral("line 2");
        QTest::newRow("broken section") << QStringLiteral("[app\n") << QStringLiteral("line 1");
        QTest::newRow("not an address") << QStringLiteral("[app]\n\norigin = nope\n") << QStringLiteral("line 3");
        // A repeated key is an error, not a case of the last value winning. Only the wording is
        // checked here, not the line number.
        QTest::newRow("set twice") << QStringLiteral("[app]\norigin = https://a\norigin = https://b\n")
                                   << QStringLiteral("set twice");
    }

    void malformedFilesNameFileAndProblem()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        try {
            DeploymentSettings::fromText(text, QStringLiteral("broken.ini"));
            // Reached only if the call returns normally, which would mean the bad text was
            // accepted.
            QFAIL("a malformed file was accepted");
        } catch (const DeploymentSettingsError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("broken.ini")), qPrintable(error.message()));
            QVERIFY2(error.message().contains(problem), qPrintable(error.message()));
        }
    }

    void unreadableFileIsNamed()
    {
        QTemporaryDir dir;
        // The directory exists but the file is never created, so opening it is sure to fail. The
        // message must hold the full path, not just the file name.
        const QString missing = dir.filePath(QStringLiteral("missing.ini"));
        try {
            DeploymentSettings::fromFile(missing);
            QFAIL("a missing file was accepted");
        } catch (const DeploymentSettingsError &error) {
            QVERIFY(error.message().contains(missing));
        }
    }
};

QTEST_GUILESS_MAIN(TestDeploymentSettings)
#include "test_deployment_settings.moc"
