/*
 * Checks how the interface language is chosen, switched and remembered. Each locale object gets a
 * preference store and a function that returns the system language, so the settings of the machine
 * running the tests play no part. Loading takes the stored choice if it is supported, then the
 * system language, then English; switching tells listeners first and stores the choice afterwards.
 * The active language can also be read through static calls on the strings class, so it is shared
 * by the whole process, and the tests that read it set it themselves beforehand.
 */
#include "core/l10n/velstrom_language_option.h"
#include "core/l10n/velstrom_locale.h"
#include "core/preferences.h"
#include "fixtures/test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace velstrom;

class TestVelstromLocale : public QObject {
    Q_OBJECT

    static std::unique_ptr<Preferences> freshPreferences()
    {
        return std::make_unique<Preferences>(testing::temporaryPreferencesPath());
    }

private Q_SLOTS:
    void load_data()
    {
        QTest::addColumn<QString>("stored"); // empty: nothing stored
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");

        // The rows run through the order of choice: stored language, then system language, then
        // English. Only the language part of a system name counts, so "ar_SA" and "ar" both give
        // "ar".
        QTest::newRow("stored arabic wins over system") << "ar"
                                                        << "en_US"
                                                        << "ar";
        QTest::newRow("stored english wins over arabic system") << "en"
                                                                << "ar_SA"
                                                                << "en";
        QTest::newRow("no choice, arabic system") << ""
                                                  << "ar_SA"
                                                  << "ar";
        QTest::newRow("no choice, bare arabic system") << ""
                                                       << "ar"
                                                       << "ar";
        QTest::newRow("no choice, french system") << ""
                                                  << "fr_FR"
                                                  << "en";
        // An unsupported stored code is passed over as if nothing were stored. The system language
        // still gets its turn, so the result is "ar" and not the final fallback "en".
        QTest::newRow("unsupported stored falls to system") << "de"
                                                            << "ar_EG"
                                                            << "ar";
        QTest::newRow("unsupported stored and system") << "de"
                                                       << "fr_FR"
                                                       << "en";
        QTest::newRow("empty system language") << ""
                                               << ""
                                               << "en";
    }

    void load()
    {
        QFETCH(QString, stored);
        QFETCH(QString, system);
        QFETCH(QString, expected);
        // The locale receives a plain pointer to the store, so the store is declared first and
        // thereby destroyed last.
        auto prefs = freshPreferences();
        if (!stored.isEmpty())
            prefs->setString(VelstromLocale::preferenceKey, stored);
        VelstromLocale locale(prefs.get(), [system] { return system; });
        // Until load() is called the language is English, whatever is stored or reported by the
        // system.
        QCOMPARE(locale.locale(), QStringLiteral("en"));
        locale.load();
        QCOMPARE(locale.locale(), expected);
        QCOMPARE(locale.strings().languageCode(), expected);
        // The static view must follow the object, since code without access to the locale reads
        // its texts there.
        QCOMPARE(VelstromStrings::currentLanguage(), expected);
        // Loading never writes the choice.
        QCOMPARE(prefs->string(VelstromLocale::preferenceKey).value_or(QString()), stored);
    }

    void setLanguageSwitchesThenStores_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("arabic") << "ar"
                                << "ar";
        QTest::newRow("unsupported means english") << "fr"
                                                   << "en";
        QTest::newRow("empty means english") << ""
                                             << "en";
    }

    void setLanguageSwitchesThenStores()
    {
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        auto prefs = freshPreferences();
        // An Arabic system language puts load() at "ar", so the first row asks for the language
        // already in use while the other two cause a real switch.
        VelstromLocale locale(prefs.get(), [] { return QStringLiteral("ar"); });
        locale.load(); // arabic from the system
        QString seenInSignal;
        std::optional<QString> storedWhenSignalled;
        // The handler runs inside setLanguage(), so reading the store here captures what it held
        // at the moment of the signal.
        connect(&locale, &VelstromLocale::localeChanged, this, [&](const QString &code) {
            seenInSignal = code;
            storedWhenSignalled = prefs->string(VelstromLocale::preferenceKey);
        });
        locale.setLanguage(requested);
        QCOMPARE(locale.locale(), expected);
        // The supported code is what gets stored, not the request: "fr" is kept as "en". The
        // "arabic" row shows that a choice is stored even when the language does not change.
        QCOMPARE(prefs->string(VelstromLocale::preferenceKey), std::optional<QString>(expected));
        // Asking for the current language sends no signal, so the "arabic" row has nothing to
        // compare here.
        if (expected != QStringLiteral("ar")) {
            // Listeners redraw before the preference is written.
            QCOMPARE(seenInSignal, expected);
            QCOMPARE(storedWhenSignalled, std::nullopt);
        }
    }

    void stringsFollowTheLanguage()
    {
        auto prefs = freshPreferences();
        // There is no load() here: the locale starts in English, and setLanguage() works without
        // it.
        VelstromLocale locale(prefs.get(), [] { return QString(); });
        QSignalSpy spy(&locale, &VelstromLocale::localeChanged);
        locale.setLanguage(QStringLiteral("ar"));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(locale.strings().tr(QStringLiteral("restart_agent")), QStringLiteral("إعادة تشغيل الوكيل"));
        // The object and the static accessor must give the same text after each switch.
        QCOMPARE(VelstromStrings::current().tr(QStringLiteral("restart_agent")), QStringLiteral("إعادة تشغيل الوكيل"));
        locale.setLanguage(QStringLiteral("ar"));
        QCOMPARE(spy.size(), 1); // no change, no redraw
        locale.setLanguage(QStringLiteral("en"));
        QCOMPARE(spy.size(), 2);
        QCOMPARE(VelstromStrings::current().tr(QStringLiteral("restart_agent")), QStringLiteral("Restart agent"));
    }

    void storedChoiceSurvivesARestart()
    {
        const QString path = testing::temporaryPreferencesPath();
        {
            // The inner block ends the first store's life before the same path is opened again, so
            // the second one has to read what was saved.
            Preferences prefs(path);
            VelstromLocale(&prefs, [] { return QStringLiteral("en_GB"); }).setLanguage(QStringLiteral("ar"));
            prefs.sync();
        }
        Preferences prefs(path);
        // The system language is English in both halves, so "ar" can come only from the store.
        VelstromLocale locale(&prefs, [] { return QStringLiteral("en_GB"); });
        locale.load();
        QCOMPARE(locale.locale(), QStringLiteral("ar"));
    }

    void languageOptions()
    {
        const auto &options = VelstromLanguageOption::all();
        // Positions are part of the check: English comes first and Arabic second.
        QCOMPARE(options.size(), 2);
        QCOMPARE(options[0].code, QStringLiteral("en"));
        QCOMPARE(options[1].code, QStringLiteral("ar"));
        QCOMPARE(options[1].nativeName, QStringLiteral("العربية"));
        // A flag is a pair of regional indicator characters: S and A here, G and B for English
        // below.
        QCOMPARE(options[1].flag, QStringLiteral("\U0001F1F8\U0001F1E6"));
        QCOMPARE(options[0].flag, QStringLiteral("\U0001F1EC\U0001F1E7"));
        QStringList codes;
        for (const auto &option : options)
            codes << option.code;
        // Compares order as well as content, so a language added to only one of the two lists
        // fails here.
        QCOMPARE(codes, VelstromLocale::supportedLanguages());
    }
};

QTEST_GUILESS_MAIN(TestVelstromLocale)
#include "test_velstrom_locale.moc"
