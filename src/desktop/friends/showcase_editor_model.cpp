/*
 * Keeps a working copy of a profile showcase for QML to edit, and turns user actions into changes
 * of that copy, PC imports, uploads and saves. Changes pass through setShowcase, which emits
 * showcaseChanged only for a real difference, so the edited and the public map refresh together.
 * The coroutines that touch members after a wait hold a QPointer and stop when the model is gone.
 * Loading belongs first, since it replaces the copy, and a successful image upload ends by saving
 * the whole copy.
 */
#include "desktop/friends/showcase_editor_model.h"

#include "account/onboarding_quests_service.h"
#include "agent/agent_api.h"
#include "agent/agent_endpoints.h"
#include "agent/pc_catalog_service.h"
#include "agent/pc_data_service.h"
#include "core/l10n/velstrom_strings.h"
#include "social/friend_entry.h"
#include "social/pc_specs_import.h"
#include "social/profile_image.h"
#include "social/profile_service.h"
#include "ui/velstrom_toast.h"

#include <QJsonDocument>
#include <QPointer>

#include <exception>

namespace velstrom {

namespace {

QString text(const QString &key)
{
    return VelstromStrings::current().tr(key);
}

// Returns a pointer into the caller's showcase, so it is valid only while that object lives; an
// unknown key gives null and the caller then changes nothing.
QString *textField(ProfileShowcase &showcase, const QString &key)
{
    if (key == QLatin1String("buildTitle"))
        return &showcase.buildTitle;
    if (key == QLatin1String("cpu"))
        return &showcase.cpu;
    if (key == QLatin1String("gpu"))
        return &showcase.gpu;
    if (key == QLatin1String("ram"))
        return &showcase.ram;
    if (key == QLatin1String("storage"))
        return &showcase.storage;
    if (key == QLatin1String("highestUptime"))
        return &showcase.highestUptime;
    return nullptr;
}

bool *switchField(ProfileShowcase &showcase, const QString &key)
{
    // Pairs each key with a pointer to member, which the loop below applies to the given showcase,
    // so another switch needs only another row.
    const QList<std::pair<QString, bool ProfileShowcase::*>> switches {
        {QStringLiteral("showSetup"), &ProfileShowcase::showSetup},
        {QStringLiteral("showGames"), &ProfileShowcase::showGames},
        {QStringLiteral("showCpu"), &ProfileShowcase::showCpu}, {QStringLiteral("showGpu"), &ProfileShowcase::showGpu},
        {QStringLiteral("showRam"), &ProfileShowcase::showRam},
        {QStringLiteral("showStorage"), &ProfileShowcase::showStorage},
        {QStringLiteral("showUptime"), &ProfileShowcase::showUptime}};
    for (const auto &[name, member] : switches) {
        if (name == key)
            return &(showcase.*member);
    }
    return nullptr;
}

} // namespace

ShowcaseEditorModel::ShowcaseEditorModel(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // An empty std::function throws when called, so uploadAndSave relies on a reader being set
    // here.
    if (!m_deps.readImage)
        m_deps.readImage = &ProfileImage::jpegFromFile;
}

QVariantMap ShowcaseEditorModel::showcaseMap() const
{
    return showcaseForView(m_showcase);
}

QVariantMap ShowcaseEditorModel::previewMap() const
{
    return showcaseForView(m_showcase.publicFacing());
}

void ShowcaseEditorModel::setShowcase(ProfileShowcase showcase)
{
    // Edits must be made on a copy and passed in: a value already written into m_showcase would
    // compare equal here and the signal would not be sent.
    if (showcase == m_showcase)
        return;
    m_showcase = std::move(showcase);
    Q_EMIT showcaseChanged();
}

void ShowcaseEditorModel::open()
{
    runDetached(load());
}

QCoro::Task<> ShowcaseEditorModel::load()
{
    QPointer<ShowcaseEditorModel> guard(this);
    ProfileShowcase loaded = co_await m_deps.profile->loadOwnShowcase();
    if (!guard)
        co_return;
    setShowcase(std::move(loaded));
    // Whitespace counts as empty. The import runs only when all three parts are blank, so a
    // showcase with just a CPU is left alone.
    if (m_showcase.cpu.trimmed().isEmpty() && m_showcase.gpu.trimmed().isEmpty() && m_showcase.ram.trimmed().isEmpty())
        co_await importFromPc(false, true);
}

QCoro::Task<> ShowcaseEditorModel::importFromPc(bool overwrite, bool silent)
{
    if (m_importing)
        co_return;
    QPointer<ShowcaseEditorModel> guard(this);
    setBusy(&m_importing, true);
    bool done = false;
    try {
        // Awaited before games() is read further down; a standard exception here also lands in the
        // catch below and counts as a failed import.
        if (m_deps.catalog)
            co_await m_deps.catalog->refresh(false, false);
        if (!guard)
            co_return;
        const HttpResponse answer = co_await m_deps.api->getFirst(AgentEndpoints::systemInfo, systemInfoTimeout);
        if (!guard)
            co_return;
        const QJsonDocument body = QJsonDocument::fromJson(answer.body);
        // Anything but a 200 answer holding a JSON object leaves done false and the copy
        // unchanged.
        if (answer.status == 200 && body.isObject()) {
            const QString uptime = m_deps.pcData
                ? m_deps.pcData->stats().value(QStringLiteral("uptime")).toVariant().toString()
                : QString();
            const PcSpecsImport specs
                = PcSpecsImport::read(body.object(), uptime, m_deps.catalog ? m_deps.catalog->games() : QJsonArray());
            setShowcase(specs.appliedTo(m_showcase, overwrite));
            done = true;
        }
    } catch (const std::exception &) {
        // The model may have been destroyed during the wait that threw, and the toast and flag
        // code below uses members.
        if (!guard)
            co_return;
    }
    if (!silent) {
        if (done)
            m_deps.toasts->success(text(QStringLiteral("profile_import_pc_done")));
        else
            m_deps.toasts->userError(text(QStringLiteral("profile_import_pc_failed")));
    }
    setBusy(&m_importing, false);
}

QCoro::Task<bool> ShowcaseEditorModel::save(bool quiet)
{
    QPointer<ShowcaseEditorModel> guard(this);
    setBusy(&m_saving, true);
    const ProfileResult result = co_await m_deps.profile->saveShowcase(m_showcase);
    if (!guard)
        co_return false;
    setBusy(&m_saving, false);
    if (!result.ok) {
        m_deps.toasts->userError(result.error.isEmpty() ? text(QStringLiteral("save_failed")) : result.error);
        co_return false;
    }
    // The quiet form skips the quest as well as the toast, so an image upload alone does not
    // complete editProfile.
    if (!quiet) {
        if (m_deps.quests)
            m_deps.quests->complete(OnboardingQuestId::editProfile);
        m_deps.toasts->success(text(QStringLiteral("profile_saved")));
    }
    co_return true;
}

QCoro::Task<> ShowcaseEditorModel::addSetupPhoto(QString path)
{
    if (m_showcase.setupPhotoUrls.size() >= ProfileShowcase::maxSetupPhotos) {
        m_deps.toasts->info(text(QStringLiteral("profile_setup_limit")));
        co_return;
    }
    co_await uploadAndSave(std::move(path), ProfileImage::setupWidth, QStringLiteral("setup"));
}

QCoro::Task<> ShowcaseEditorModel::changeBanner(QString path)
{
    co_await uploadAndSave(std::move(path), ProfileImage::bannerWidth, QStringLiteral("banner"));
}

QCoro::Task<> ShowcaseEditorModel::uploadAndSave(QString path, int maxWidth, QString kind)
{
    if (path.isEmpty() || m_uploading)
        co_return;
    // Read before the busy flag is set, so the early return for a file that is no image has no
    // flag to clear.
    const std::optional<QByteArray> jpeg = m_deps.readImage(path, maxWidth);
    if (!jpeg) {
        m_deps.toasts->userError(text(QStringLiteral("profile_not_an_image")));
        co_return;
    }
    QPointer<ShowcaseEditorModel> guard(this);
    setBusy(&m_uploading, true);
    const ProfileResult uploaded = co_await m_deps.profile->uploadShowcaseImage(*jpeg, kind);
    if (!guard)
        co_return;
    setBusy(&m_uploading, false);
    if (!uploaded.ok) {
        m_deps.toasts->userError(uploaded.error.isEmpty() ? text(QStringLiteral("upload_failed")) : uploaded.error);
        co_return;
    }
    // Copied after the upload, not before, so edits made during the wait are kept. The photo limit
    // is tested again because the list may have changed meanwhile.
    ProfileShowcase changed = m_showcase;
    if (kind == QLatin1String("banner"))
        changed.bannerUrl = uploaded.url;
    else if (changed.setupPhotoUrls.size() < ProfileShowcase::maxSetupPhotos)
        changed.setupPhotoUrls.append(uploaded.url);
    setShowcase(std::move(changed));
    // Writes the whole copy, including text and switch edits the user has not saved yet.
    co_await save(true);
}

void ShowcaseEditorModel::requestAddSetupPhoto(const QUrl &file)
{
    if (file.isLocalFile())
        runDetached(addSetupPhoto(file.toLocalFile()));
}

void ShowcaseEditorModel::requestChangeBanner(const QUrl &file)
{
    if (file.isLocalFile())
        runDetached(changeBanner(file.toLocalFile()));
}

void ShowcaseEditorModel::setText(const QString &key, const QString &value)
{
    ProfileShowcase changed = m_showcase;
    if (QString *field = textField(changed, key)) {
        *field = value;
        setShowcase(std::move(changed));
    }
}

void ShowcaseEditorModel::setShown(const QString &key, bool shown)
{
    ProfileShowcase changed = m_showcase;
    if (bool *field = switchField(changed, key)) {
        *field = shown;
        setShowcase(std::move(changed));
    }
}

bool ShowcaseEditorModel::addGame(const QString &name)
{
    const QString trimmed = name.trimmed();
    // The comparison is case-sensitive and uses the trimmed name: " Chess " is refused when
    // "Chess" is listed, while "chess" is added.
    if (trimmed.isEmpty() || m_showcase.games.contains(trimmed))
        return false;
    ProfileShowcase changed = m_showcase;
    changed.games.append(trimmed);
    setShowcase(std::move(changed));
    return true;
}

void ShowcaseEditorModel::removeGame(int index)
{
    if (index < 0 || index >= m_showcase.games.size())
        return;
    ProfileShowcase changed = m_showcase;
    changed.games.removeAt(index);
    setShowcase(std::move(changed));
}

void ShowcaseEditorModel::removeSetupPhoto(int index)
{
    if (index < 0 || index >= m_showcase.setupPhotoUrls.size())
        return;
    ProfileShowcase changed = m_showcase;
    changed.setupPhotoUrls.removeAt(index);
    setShowcase(std::move(changed));
}

void ShowcaseEditorModel::runDetached(QCoro::Task<> task)
{
    QCoro::connect(std::move(task), this, [] {});
}

// Takes the flag by address so the three busy states share one comparison and one signal.
void ShowcaseEditorModel::setBusy(bool *flag, bool value)
{
    if (*flag == value)
        return;
    *flag = value;
    Q_EMIT busyChanged();
}

} // namespace velstrom
