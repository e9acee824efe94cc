#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QQmlEngine;
class QTranslator;

namespace velstrom {

// Hands the interface language to Qt itself, so its own texts (dialogs,
// text-editing menus, dates) follow, while the layout stays left-to-right
// in every language.
class ToolkitLanguage final : public QObject {
    Q_OBJECT
public:
    explicit ToolkitLanguage(QQmlEngine *engine, QObject *parent = nullptr);
    ~ToolkitLanguage() override;

    void apply(const QString &code);

private:
    QQmlEngine *m_engine;
    std::unique_ptr<QTranslator> m_translator;
};

} // namespace velstrom
