// Cloud documents as each model reads them. The input is a Firestore REST
// answer, so Firestore value decoding runs first, as in the document store.
#include "fuzz_input.h"

#include "account/devices/access_request_row.h"
#include "account/registered_device.h"
#include "assistant/orvo_chat_store.h"
#include "assistant/orvo_conversation.h"
#include "cloud/document_snapshot.h"
#include "cloud/firestore_value.h"
#include "core/clock.h"
#include "notebook/card_list_model.h"
#include "notebook/cross_notes_store.h"
#include "notebook/notebook_list_model.h"
#include "notebook/notebook_merge.h"
#include "notebook/notebook_models.h"
#include "notebook/notebook_search.h"
#include "social/friend_entry.h"
#include "social/profile_showcase.h"
#include "social/user_profile.h"
#include "transfer/file_notification_service.h"
#include "transfer/received_items.h"
#include "transfer/transfer_session_service.h"

using namespace velstrom;

namespace {

// Both ways a document gets in, alone and inside a query answer, pass this one root along with it.
const QString root = QStringLiteral("projects/velstrom-dev/databases/(default)/documents");
// Nothing in this target moves the clock on from its fixed start, so an input gives the readers
// the same "now" on each run and a crash can be replayed.
ManualClock clock(QDateTime::fromMSecsSinceEpoch(1760000000000LL, Qt::UTC));

// The notebook screen: decode, migrate, merge with a local copy, list, search.
void readNotebooks(const QJsonArray &remote)
{
    NotebookModels models(&clock);
    // The local side is fixed text put through the same decode and migrate steps as stored
    // notebooks. An input that reuses the ids n1 and c1 gives the merge two copies of one notebook
    // to settle.
    const QJsonArray local = models.migrateNotebooks(CrossNotesStore::decode(QStringLiteral(
        R"([{"id":"n1","title":"Ideas","updatedAt":5,"cards":[{"id":"c1","type":"text","content":"x"}]}])")));
    // The remote list goes into the merge unmigrated, so migration has to follow it. The local
    // notebook passes through migration twice this way, which must therefore accept its own
    // output.
    const QJsonArray merged = models.migrateNotebooks(NotebookMerge::merge(local, remote));
    NotebookListModel notebooks;
    QList<NotebookListModel::Row> notebookRows;
    // An element that is not an object turns into an empty one here and still gets a row, so the
    // row builders must cope with every field missing.
    for (const QJsonValue &value : merged) {
        const QJsonObject notebook = value.toObject();
        notebookRows.append(NotebookListModel::rowOf(notebook));
        QList<CardListModel::Row> cardRows;
        for (const QJsonValue &card : NotebookModels::cardsOf(notebook)) {
            cardRows.append(CardListModel::rowOf(card.toObject()));
            keep(NotebookSearch::cardMatches(card.toObject(), QStringLiteral("x")));
        }
        // Each notebook gets a card model of its own, read in full before the next one; the
        // notebook model is filled once, after the loop.
        CardListModel cards;
        cards.setRows(cardRows);
        fuzz::readAllRows(cards);
    }
    notebooks.setRows(notebookRows);
    fuzz::readAllRows(notebooks);
    NotebookSearch search;
    search.index(merged);
    keep(search.matchingNotebooks(QStringLiteral("id")));
}

void readDocument(const DocumentSnapshot &document)
{
    // Every reader below gets the same map, whatever kind of document it came from, so each also
    // meets missing fields and values of the wrong type.
    const QVariantMap &data = document.data;
    keep(RegisteredDevice::fromFirestore(document.id, data, clock.now()).name);
    keep(UserProfile::fromDocument(document.id, data).username);
    keep(ProfileShowcase::fromStored(data.value(QStringLiteral("showcase"))));
    keep(FriendEntry::fromFriendDocument(document.id, data).uid);
    keep(FriendFileNotification::fromDocument(document.id, data).id);
    // The flag is tried both ways, so one input runs both forms of the announcement.
    keep(FileNotificationService::announcement(data, true));
    keep(FileNotificationService::announcement(data, false));
    keep(TransferSessionService::refusal(document, QStringLiteral("u1"), clock.now()));
    keep(OrvoChatStore::readPayload(data).encode());
    readNotebooks(CrossNotesStore::mapsOf(data.value(QStringLiteral("notebooks"))));
}

// A runQuery answer: one document per element.
void readQuery(const QByteArray &body)
{
    for (const QJsonValue &element : fuzz::arrayOf(body)) {
        const QJsonObject document = element.toObject().value(QLatin1String("document")).toObject();
        // Firestore may send elements that carry only a read time; those have no document and are
        // skipped.
        if (!document.isEmpty())
            readDocument(DocumentSnapshot::fromDocument(document, root));
    }
}

// Callable functions' answers and what this device keeps of them.
void readFunctionAnswer(const QByteArray &body)
{
    const QJsonObject answer = fuzz::objectOf(body);
    // A missing or mistyped "result" becomes an empty map: the users loop then does nothing, but
    // the profile reader still runs, on an empty map.
    const QVariantMap result = answer.value(QLatin1String("result")).toObject().toVariantMap();
    for (const QVariant &element : result.value(QStringLiteral("users")).toList())
        keep(FriendEntry::fromSearchResult(element).uid);
    keep(PublicProfile::fromAnswer(result.value(QStringLiteral("profile")).toMap()));
    // The requests sit at the top level of the answer, not under "result", so one input can carry
    // both shapes.
    for (const QJsonValue &request : answer.value(QLatin1String("requests")).toArray())
        keep(AccessRequestRow::fromJson(request.toObject()));
    // The whole answer doubles as a cache entry and a chat snapshot, so seeds for these put their
    // fields at the top level.
    keep(FriendEntry::fromCache(answer).uid);
    keep(UserProfile::fromCache(answer).uid);
    keep(OrvoChatSnapshot::fromJson(answer, clock.now()).encode());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The order of the names gives the case numbers below. An input starting with "{" and naming
    // no kind has first byte 123, and 123 % 4 = 3 sends what follows its first line to the stored
    // notebooks.
    const fuzz::Input input = fuzz::split(data, size, {"document", "query", "function", "stored-notebooks"});
    switch (input.kind) {
    case 0:
        readDocument(DocumentSnapshot::fromDocument(fuzz::objectOf(input.payload), root));
        break;
    case 1:
        readQuery(input.payload);
        break;
    case 2:
        readFunctionAnswer(input.payload);
        break;
    default:
        readNotebooks(CrossNotesStore::decode(QString::fromUtf8(input.payload)));
        break;
    }
    return 0;
}
