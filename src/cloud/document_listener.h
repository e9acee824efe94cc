#pragma once

#include "cloud/document_snapshot.h"

#include <QList>
#include <QObject>

namespace velstrom {

// Watches one document or one query. The first snapshot arrives as every
// current document typed Added (possibly none), with `first` set; after that
// only real changes arrive, typed Added, Modified or Removed. Transports
// (polling today, a stream later) sit behind this interface.
class DocumentListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The documents of the latest snapshot, in query order; for a document
    // listener none (missing) or one.
    virtual QList<DocumentSnapshot> documents() const = 0;

Q_SIGNALS:
    void snapshot(const QList<velstrom::DocumentChange> &changes, bool first);
    // The listener stopped for good (refused by the rules, signed out, ...).
    void failed(const QString &code, const QString &message);
};

} // namespace velstrom
