/*
 * Declares the QML singleton behind the feedback form: properties mirror the form and its
 * progress, and invokable methods act on it. The three form setters for text and the type setter
 * share formChanged(), while sending and sent have signals of their own. C++ code hands the
 * instance over with setInstance(), and the QML engine fetches it through create().
 */
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace velstrom {

class FeedbackService;
class VelstromLocale;
class VelstromToast;

// The beta feedback page: the form, its sending and the thank-you card, and
// the community link below it.
class FeedbackPageModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FeedbackPage)
    QML_SINGLETON
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY formChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY formChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY formChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)
    // [{value, emoji, icon, key}] in the form's order.
    Q_PROPERTY(QVariantList types READ types CONSTANT)
public:
    // The pointers are borrowed and must outlive the model's use of them. The service is required,
    // since sendNow() uses it unchecked; toasts, locale and both functions are tested first and
    // may be left empty.
    struct Deps {
        FeedbackService *service = nullptr;
        VelstromToast *toasts = nullptr;
        VelstromLocale *locale = nullptr;
        QString versionLabel;
        QUrl inviteLink;
        // The signed-in account's e-mail; empty when there is none.
        std::function<QString()> accountEmail;
        std::function<bool(const QUrl &)> openUrl;
    };

    explicit FeedbackPageModel(Deps deps, QObject *parent = nullptr);
    ~FeedbackPageModel() override;

    static void setInstance(FeedbackPageModel *instance);
    // Called by the QML engine, which does not become the owner of the result.
    static FeedbackPageModel *create(QQmlEngine *, QJSEngine *);

    QString type() const { return m_type; }
    void setType(const QString &type);
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString details() const { return m_details; }
    void setDetails(const QString &details);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    bool sending() const { return m_sending; }
    bool sent() const { return m_sent; }
    QString versionLabel() const { return m_deps.versionLabel; }
    QVariantList types() const;

    // The page is shown: an empty e-mail takes the account's.
    Q_INVOKABLE void open();
    Q_INVOKABLE void send();
    // The awaitable form of send(); it finishes after the result has been applied to the model.
    QCoro::Task<> sendNow();
    Q_INVOKABLE void sendAnother();
    Q_INVOKABLE void openCommunity();

Q_SIGNALS:
    void formChanged();
    void sendingChanged();
    void sentChanged();

private:
    Deps m_deps;
    // The type selected before the user picks one; setType() checks later choices against the
    // service's list.
    QString m_type = QStringLiteral("feature");
    QString m_title;
    QString m_details;
    QString m_email;
    // True from just before the submission until its result arrives.
    bool m_sending = false;
    bool m_sent = false;
};

} // namespace velstrom
