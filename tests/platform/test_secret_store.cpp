/*
 * Checks that secrets survive in a private file, that a missing keychain gives way to that file,
 * and that the memory store forgets what is removed. The fallback test pairs a keychain that fails
 * each request with a FileSecretStore and watches both the emitted signal and the number of calls.
 * Store operations are coroutines, which runTask brings to their end before the next one starts.
 */
#include "fixtures/test_support.h"
#include "platform/file_secret_store.h"
#include "platform/memory_secret_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velstrom;

namespace {

// A keychain stand-in that has no backend, as on a desktop without a secret service.
class AbsentKeychain final : public SecretStore {
public:
    // Counts reads, writes and removals together, so one number shows whether the keychain was
    // asked again.
    int calls = 0;
    QCoro::Task<std::optional<QString>> read(QString) override
    {
        ++calls;
        Q_EMIT unavailable(QStringLiteral("no secret service"));
        co_return std::nullopt;
    }
    QCoro::Task<bool> write(QString, QString) override
    {
        ++calls;
        Q_EMIT unavailable(QStringLiteral("no secret service"));
        co_return false;
    }
    QCoro::Task<> remove(QString) override
    {
        ++calls;
        Q_EMIT unavailable(QStringLiteral("no secret service"));
        co_return;
    }
};

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileStoreIsPrivateAndDurable()
    {
        QTemporaryDir dir;
        // The folder "nested" does not exist yet, so the store has to create it.
        const QString path = dir.filePath(QStringLiteral("nested/secrets.json"));
        {
            // This store is destroyed before the file is opened again, so the token read later
            // must come from disk.
            FileSecretStore store(path);
            QVERIFY(testing::runTask(
                store.write(QStringLiteral("velstrom_agent_token"), QStringLiteral("tok-0123456789abcdef"))));
            QVERIFY(testing::runTask(store.write(QStringLiteral("other"), QStringLiteral("x"))));
            testing::runTask(store.remove(QStringLiteral("other")));
        }
        // Masking with these bits leaves what group and others may do, and that has to be nothing.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
        FileSecretStore reopened(path);
        QCOMPARE(testing::runTask(reopened.read(QStringLiteral("velstrom_agent_token"))),
            QStringLiteral("tok-0123456789abcdef"));
        QVERIFY(!testing::runTask(reopened.read(QStringLiteral("other"))));
    }

    void fallbackTakesOverOnceWithOneWarning()
    {
        QTemporaryDir dir;
        auto keychain = std::make_unique<AbsentKeychain>();
        // Taken before the move; the pointer stays valid because the store keeps the object alive.
        AbsentKeychain *keychainPtr = keychain.get();
        FallbackSecretStore store(
            std::move(keychain), std::make_unique<FileSecretStore>(dir.filePath(QStringLiteral("secrets.json"))));
        QSignalSpy taken(&store, &FallbackSecretStore::fallbackTaken);

        // The keychain refuses this first write, and the same call must still succeed through the
        // file. The three operations after it go straight to the file, so four operations cost one
        // keychain call.
        QVERIFY(testing::runTask(store.write(QStringLiteral("k"), QStringLiteral("v"))));
        QCOMPARE(testing::runTask(store.read(QStringLiteral("k"))), QStringLiteral("v"));
        testing::runTask(store.remove(QStringLiteral("k")));
        QVERIFY(!testing::runTask(store.read(QStringLiteral("k"))));

        QVERIFY(store.usingFallback());
        QCOMPARE(taken.size(), 1);
        QCOMPARE(keychainPtr->calls, 1); // the keychain is not asked again once known absent
    }

    void memoryStoreForgets()
    {
        MemorySecretStore store;
        QVERIFY(testing::runTask(store.write(QStringLiteral("a"), QStringLiteral("1"))));
        QCOMPARE(testing::runTask(store.read(QStringLiteral("a"))), QStringLiteral("1"));
        testing::runTask(store.remove(QStringLiteral("a")));
        QVERIFY(!store.contains(QStringLiteral("a")));
    }
};

QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secret_store.moc"
