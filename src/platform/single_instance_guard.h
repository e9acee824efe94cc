#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QUrl>

namespace velstrom {

// One process per user: the first launch listens on a per-user local socket,
// a later launch hands it a focus request and gives way.
class SingleInstanceGuard final : public QObject {
    Q_OBJECT
public:
    // `name` defaults to one derived from the user's account name.
    explicit SingleInstanceGuard(QString name = {}, QObject *parent = nullptr);
    ~SingleInstanceGuard() override;

    static QString defaultName();
    QString name() const { return m_name; }

    // True when this process is the running instance (it now listens); false
    // when another one answered and received the focus request, and with it
    // `question` when one is given (a question for the assistant) and `link`
    // when the launch came with an address (a transfer link).
    bool tryBecomePrimary(int connectTimeoutMs = 500, const QString &question = {}, const QUrl &link = {});

    // The longest question handed over; longer ones are cut.
    static constexpr qsizetype maxQuestionLength = 4000;
    // The longest address handed over; longer ones are not ours and are dropped.
    static constexpr qsizetype maxLinkLength = 2048;

Q_SIGNALS:
    // A second launch asked the running instance to come forward.
    void focusRequested();
    // A second launch handed over a question for the assistant.
    void questionReceived(const QString &question);
    // A second launch handed over the address it was started with.
    void linkReceived(const QUrl &link);

private:
    void onConnection();

    QString m_name;
    QLocalServer m_server;
};

} // namespace velstrom
