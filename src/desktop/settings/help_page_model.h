/*
 * Declares a QML singleton that exposes one fixed address and an action to open it.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

// The help page's one action: the product's website in the browser.
class HelpPageModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HelpPage)
    QML_SINGLETON
    Q_PROPERTY(QString website READ website CONSTANT)
public:
    HelpPageModel(QUrl website, std::function<bool(const QUrl &)> openUrl, QObject *parent = nullptr);

    // Ownership stays with the caller, who must keep the object alive while QML uses it.
    static void setInstance(HelpPageModel *instance);
    static HelpPageModel *create(QQmlEngine *, QJSEngine *);

    QString website() const { return m_website.toString(); }
    Q_INVOKABLE bool openWebsite();

private:
    QUrl m_website;
    // May be empty; openWebsite() then returns false.
    std::function<bool(const QUrl &)> m_openUrl;
};

} // namespace velstrom
