#pragma once

#include "platform/secret_store.h"

#include <QJsonObject>

namespace velstrom {

// Secrets in a JSON file that only the user may read or write (mode 0600),
// replaced atomically on every change.
class FileSecretStore final : public SecretStore {
    Q_OBJECT
public:
    explicit FileSecretStore(QString filePath, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QString filePath() const { return m_filePath; }

private:
    QJsonObject load() const;
    bool save(const QJsonObject &values) const;

    QString m_filePath;
};

} // namespace velstrom
