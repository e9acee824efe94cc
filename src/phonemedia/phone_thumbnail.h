#pragma once

#include "phonemedia/phone_photos_model.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace velstrom {

// One picture of the photos panel, fetched from the agent into the disk
// cache and shown from there (decoded off the interface thread by an
// asynchronous Image). A gallery tile asks for its thumbnail and polls until
// the phone has uploaded it; the viewer does the same for the large one; a
// saved photo is fetched once.
class PhoneThumbnail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PhonePhotosModel *photos READ photos WRITE setPhotos NOTIFY photosChanged)
    Q_PROPERTY(QString photoId READ photoId WRITE setPhotoId NOTIFY photoIdChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool broken READ broken NOTIFY sourceChanged)
public:
    enum Kind { Gallery, Viewer, Saved };
    Q_ENUM(Kind)

    explicit PhoneThumbnail(QObject *parent = nullptr);

    PhonePhotosModel *photos() const { return m_photos; }
    void setPhotos(PhonePhotosModel *photos);
    QString photoId() const { return m_photoId; }
    void setPhotoId(const QString &id);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    QUrl source() const { return m_source; }
    bool broken() const { return m_broken; }
    bool polling() const { return m_poll.isActive(); }

    // Where this id's picture of this kind is cached.
    static QString cachePath(const QString &folder, const QString &id, Kind kind);
    // Keeps the `keep` most recently written pictures of the cache; returns
    // how many were removed. Safe to run off the interface thread.
    static int pruneCache(const QString &folder, int keep);

Q_SIGNALS:
    void photosChanged();
    void photoIdChanged();
    void kindChanged();
    void sourceChanged();

private:
    void restart();
    QCoro::Task<> load(bool silent);
    void show(const QString &path);

    QPointer<PhonePhotosModel> m_photos;
    QString m_photoId;
    Kind m_kind = Gallery;
    QUrl m_source;
    bool m_broken = false;
    bool m_inFlight = false;
    quint64 m_generation = 0; // a recycled delegate's old answers are dropped
    QTimer m_poll;
};

} // namespace velstrom
