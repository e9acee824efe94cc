#pragma once

#include "phonemedia/phone_panel_model.h"
#include "phonemedia/phone_rows_model.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace velstrom {

// The photos panel: the phone's gallery page by page, thumbnails the phone
// uploads on request (each id asked for once), the viewer, and saving a
// photo to the PC; the saved tab lists the copies the agent keeps.
class PhonePhotosModel final : public PhonePanelModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the phone screen")
    Q_PROPERTY(PhoneRowsModel *gallery READ gallery CONSTANT)
    Q_PROPERTY(PhoneRowsModel *saved READ saved CONSTANT)
    Q_PROPERTY(int photoTab READ photoTab WRITE setPhotoTab NOTIFY stateChanged)
    Q_PROPERTY(int total READ total NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(QString savedFolder READ savedFolder NOTIFY stateChanged)
    Q_PROPERTY(QString catalogError READ catalogError NOTIFY stateChanged)
    Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY stateChanged)
    Q_PROPERTY(bool catalogRequesting READ catalogRequesting NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool savingPhoto READ savingPhoto NOTIFY stateChanged)
    Q_PROPERTY(bool showLoadMore READ showLoadMore NOTIFY stateChanged)
public:
    static constexpr int pageSize = 120;
    static constexpr int firstThumbnails = 24;
    static constexpr int gridEdge = 480;
    static constexpr int viewerEdge = 1200;

    explicit PhonePhotosModel(PhonePanelDeps deps, QObject *parent = nullptr);

    PhoneRowsModel *gallery() { return &m_gallery; }
    PhoneRowsModel *saved() { return &m_saved; }
    int photoTab() const { return m_photoTab; }
    void setPhotoTab(int tab);
    int total() const { return m_total; }
    QString countText() const;
    QString savedFolder() const { return m_savedFolder; }
    QString catalogError() const { return m_catalogError; }
    bool catalogLoading() const { return m_catalogLoading; }
    bool catalogRequesting() const { return m_catalogRequesting; }
    bool loadingMore() const { return m_loadingMore; }
    bool savingPhoto() const { return m_savingPhoto; }
    // While the phone reported no total, or more items exist than loaded.
    bool showLoadMore() const { return m_total <= 0 || m_total > m_items.size(); }
    const QList<QJsonObject> &items() const { return m_items; }
    const QSet<QString> &requestedThumbnails() const { return m_requested; }

    QCoro::Task<> refreshGallery();
    QCoro::Task<> loadCatalog(bool silent);
    QCoro::Task<> loadMore();
    QCoro::Task<> loadSaved();
    // Asks the phone for the thumbnails of these items that were not asked for yet.
    QCoro::Task<> requestThumbnails(QList<QJsonObject> items, int maxEdge);
    QCoro::Task<> openViewer(QJsonObject item);
    QCoro::Task<> savePhoto(QJsonObject item);

    Q_INVOKABLE void requestRefreshGallery() { detach(refreshGallery()); }
    Q_INVOKABLE void requestLoadMore() { detach(loadMore()); }
    Q_INVOKABLE void requestLoadSaved() { detach(loadSaved()); }
    // A grid tile was built: its thumbnail is wanted, and near the end the next page.
    Q_INVOKABLE void tileBuilt(int index);
    Q_INVOKABLE void needsThumbnail(const QString &id);
    Q_INVOKABLE void requestOpenViewer(int index);
    Q_INVOKABLE void requestSavePhoto(const QString &id);
    Q_INVOKABLE QVariantMap item(const QString &id) const;
    // How many gallery tiles have shown their picture (the tour waits for some).
    int thumbnailsShown() const { return m_thumbnailsShown; }
    void noteThumbnailShown() { ++m_thumbnailsShown; }
    // The catalog answer's "total", when it is a sane count; else 0.
    static int totalOf(const QJsonObject &catalog);
    void showForTour(QList<QJsonObject> items, int total, QList<QJsonObject> saved, QString folder);

Q_SIGNALS:
    void stateChanged();

private:
    std::optional<QJsonObject> itemById(const QString &id) const;
    void setItems(QList<QJsonObject> items, int total);
    void setSaved(QList<QJsonObject> saved, QString folder);

    PhoneRowsModel m_gallery;
    PhoneRowsModel m_saved;
    QList<QJsonObject> m_items;
    QList<QJsonObject> m_savedItems;
    QSet<QString> m_requested;
    QString m_savedFolder;
    QString m_catalogError;
    int m_total = 0;
    int m_thumbnailsShown = 0;
    int m_photoTab = 0;
    bool m_catalogLoading = false;
    bool m_catalogRequesting = false;
    bool m_loadingMore = false;
    bool m_savingPhoto = false;
};

} // namespace velstrom
