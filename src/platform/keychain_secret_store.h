#pragma once

#include "platform/secret_store.h"

namespace velstrom {

// The desktop's keychain (Secret Service, KWallet, Windows Credential Manager)
// through QtKeychain.
class KeychainSecretStore final : public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

} // namespace velstrom
