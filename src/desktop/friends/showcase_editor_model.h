#pragma once

#include "social/profile_showcase.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>

namespace velstrom {

class AgentApi;
class OnboardingQuestsService;
class PcCatalogService;
class PcDataService;
class ProfileService;
class VelstromToast;

// The showcase editor: its own copy of the showcase, written only on save,
// a banner change and an added setup photo; the specs and games can come
// from the PC agent.
class ShowcaseEditorModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile page")
    Q_PROPERTY(QVariantMap showcase READ showcaseMap NOTIFY showcaseChanged)
    // What others will see: the public form of the edited copy.
    Q_PROPERTY(QVariantMap preview READ previewMap NOTIFY showcaseChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY busyChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY busyChanged)
public:
    static constexpr std::chrono::milliseconds systemInfoTimeout {20000};

    struct Deps {
        ProfileService *profile = nullptr;
        AgentApi *api = nullptr;
        PcCatalogService *catalog = nullptr;
        PcDataService *pcData = nullptr;
        VelstromToast *toasts = nullptr;
        OnboardingQuestsService *quests = nullptr;
        // Reads a picked image scaled to a width; none for a file that is not one.
        std::function<std::optional<QByteArray>(const QString &path, int maxWidth)> readImage;
    };

    explicit ShowcaseEditorModel(Deps deps, QObject *parent = nullptr);

    const ProfileShowcase &edited() const { return m_showcase; }
    QVariantMap showcaseMap() const;
    QVariantMap previewMap() const;
    bool importing() const { return m_importing; }
    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }

    // Loads the own showcase; imports quietly when CPU, GPU and RAM are empty.
    QCoro::Task<> load();
    QCoro::Task<> importFromPc(bool overwrite, bool silent);
    // Saves the copy; `quiet` leaves out the success toast.
    QCoro::Task<bool> save(bool quiet = false);
    QCoro::Task<> addSetupPhoto(QString path);
    QCoro::Task<> changeBanner(QString path);

    Q_INVOKABLE void open();
    Q_INVOKABLE void requestImport() { runDetached(importFromPc(true, false)); }
    Q_INVOKABLE void requestSave()
    {
        runDetached(save().then([](bool) {}));
    }
    Q_INVOKABLE void requestAddSetupPhoto(const QUrl &file);
    Q_INVOKABLE void requestChangeBanner(const QUrl &file);
    // "buildTitle", "cpu", "gpu", "ram", "storage" or "highestUptime".
    Q_INVOKABLE void setText(const QString &key, const QString &value);
    // "showSetup", "showGames", "showCpu", ...
    Q_INVOKABLE void setShown(const QString &key, bool shown);
    // False when the trimmed name is empty or already there.
    Q_INVOKABLE bool addGame(const QString &name);
    Q_INVOKABLE void removeGame(int index);
    Q_INVOKABLE void removeSetupPhoto(int index);

    void setShowcase(ProfileShowcase showcase);

Q_SIGNALS:
    void showcaseChanged();
    void busyChanged();

private:
    QCoro::Task<> uploadAndSave(QString path, int maxWidth, QString kind);
    void runDetached(QCoro::Task<> task);
    void setBusy(bool *flag, bool value);

    Deps m_deps;
    ProfileShowcase m_showcase;
    bool m_importing = false;
    bool m_saving = false;
    bool m_uploading = false;
};

} // namespace velstrom
