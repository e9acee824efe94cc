/*
 * Switches Qt's default locale and its own translation catalogue to a language code, then has the
 * QML engine refresh its translated texts.
 */
#include "ui/toolkit_language.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

namespace velstrom {

ToolkitLanguage::ToolkitLanguage(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

ToolkitLanguage::~ToolkitLanguage()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

void ToolkitLanguage::apply(const QString &code)
{
    // Set explicitly, so an Arabic translator cannot flip the layout to right-to-left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale(code));

    if (m_translator) {
        // The old catalogue goes first, so a language without one does not keep showing the
        // previous language.
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    if (code != u"en") {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLocale(code), QStringLiteral("qt"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            // Installing does not transfer ownership, so the translator is kept here; one that
            // failed to load is dropped, leaving Qt's built-in English.
            m_translator = std::move(translator);
        }
    }
    if (m_engine)
        m_engine->retranslate();
}

} // namespace velstrom
