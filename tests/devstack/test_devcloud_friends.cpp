// The development cloud's friend functions and the rules around friend lists
// and the user-name index, over HTTP.
#include "devcloud_in_process.h"
#include "devcloud_test_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace velstrom;
using namespace velstrom::testing;

namespace {
const QString kPassword = QStringLiteral("secret-pass");

QJsonObject text(const QString &value)
{
    return {{QStringLiteral("stringValue"), value}};
}

QJsonObject flag(bool value)
{
    return {{QStringLiteral("booleanValue"), value}};
}

QJsonObject texts(const QStringList &values)
{
    QJsonArray list;
    for (const QString &value : values)
        list.append(text(value));
    return {{QStringLiteral("arrayValue"), QJsonObject {{QStringLiteral("values"), list}}}};
}
} // namespace

class TestDevCloudFriends : public QObject {
    Q_OBJECT

private:
    struct User {
        QString uid;
        QString idToken;
    };

    User makeUser(const QString &email, const QJsonObject &profileFields)
    {
        const HttpResponse created = m_api.postJson(
            QStringLiteral("/_dev/users"), {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword}});
        if (created.status != 200)
            qFatal("could not create %s: %s", qPrintable(email), created.body.constData());
        const QJsonObject signIn = DevCloudApi::json(m_api.auth(QStringLiteral("accounts:signInWithPassword"),
            {{QStringLiteral("email"), email}, {QStringLiteral("password"), kPassword},
                {QStringLiteral("returnSecureToken"), true}}));
        const User user {
            signIn.value(QStringLiteral("localId")).toString(), signIn.value(QStringLiteral("idToken")).toString()};
        QJsonObject fields = profileFields;
        fields.insert(QStringLiteral("email"), text(email));
        putDocument(QStringLiteral("users/") + user.uid, fields);
        return user;
    }

    void putDocument(const QString &path, const QJsonObject &fields)
    {
        const HttpResponse put = m_api.send("PUT", QStringLiteral("/_dev/documents/") + path,
            QJsonDocument(QJsonObject {{QStringLiteral("fields"), fields}}).toJson(QJsonDocument::Compact),
            {{"Content-Type", "application/json"}});
        QCOMPARE(put.status, 200);
    }

    QJsonObject adminFields(const QString &path)
    {
        const HttpResponse read = m_api.send("GET", QStringLiteral("/_dev/documents/") + path);
        return read.status == 200 ? DevCloudApi::json(read).value(QStringLiteral("fields")).toObject() : QJsonObject();
    }

    HttpResponse call(const QString &function, const QJsonObject &body, const User &caller)
    {
        return m_api.postJson(QStringLiteral("/api/") + function, body, caller.idToken);
    }

    QJsonArray search(const QString &query, const User &caller)
    {
        const HttpResponse answer = call(QStringLiteral("searchUsers"), {{QStringLiteral("query"), query}}, caller);
        if (answer.status != 200)
            qFatal("search failed: %s", answer.body.constData());
        return DevCloudApi::json(answer).value(QStringLiteral("users")).toArray();
    }

    QString relation(const User &owner, const User &other)
    {
        const QJsonObject fields = adminFields(QStringLiteral("users/%1/friends/%2").arg(owner.uid, other.uid));
        if (fields.isEmpty())
            return QStringLiteral("-");
        const QString status
            = fields.value(QStringLiteral("status")).toObject().value(QStringLiteral("stringValue")).toString();
        const bool incoming
            = fields.value(QStringLiteral("incoming")).toObject().value(QStringLiteral("booleanValue")).toBool();
        return incoming ? status + QStringLiteral(" in") : status;
    }

    QJsonObject commitOf(const QString &path, const QJsonObject &fields)
    {
        return {{QStringLiteral("writes"),
            QJsonArray {QJsonObject {{QStringLiteral("update"),
                QJsonObject {
                    {QStringLiteral("name"), DevCloudApi::documentName(path)}, {QStringLiteral("fields"), fields}}}}}}};
    }

    int commitStatus(const User &user, const QString &path, const QJsonObject &fields)
    {
        return m_api.firestore("POST", QStringLiteral(":commit"), user.idToken, commitOf(path, fields)).status;
    }

    int deleteStatus(const User &user, const QString &path)
    {
        return m_api
            .firestore("POST", QStringLiteral(":commit"), user.idToken,
                QJsonObject {{QStringLiteral("writes"),
                    QJsonArray {QJsonObject {{QStringLiteral("delete"), DevCloudApi::documentName(path)}}}}})
            .status;
    }

    InProcessDevCloud m_cloud;
    DevCloudApi m_api;
    User m_ann;
    User m_bob;
    User m_layla;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cloud.start());
        m_api.setOrigin(m_cloud.origin());
        const QJsonObject showcase {{QStringLiteral("mapValue"),
            QJsonObject {{QStringLiteral("fields"),
                QJsonObject {{QStringLiteral("buildTitle"), text(QStringLiteral("Night rig"))},
                    {QStringLiteral("games"), texts({QStringLiteral("Secret game")})},
                    {QStringLiteral("showGames"), flag(false)}, {QStringLiteral("cpu"), text(QStringLiteral("R7"))},
                    {QStringLiteral("gpu"), text(QStringLiteral("Hidden GPU"))},
                    {QStringLiteral("showGpu"), flag(false)},
                    {QStringLiteral("privateNote"), text(QStringLiteral("not for others"))}}}}}};
        m_ann = makeUser(QStringLiteral("ann@example.com"),
            {{QStringLiteral("displayName"), text(QStringLiteral("Ann Lee"))},
                {QStringLiteral("username"), text(QStringLiteral("ann_lee"))},
                {QStringLiteral("bio"), text(QStringLiteral("Plays at night"))},
                {QStringLiteral("showcase"), showcase}});
        m_bob = makeUser(QStringLiteral("bob@example.com"),
            {{QStringLiteral("displayName"), text(QStringLiteral("Bob"))},
                {QStringLiteral("username"), text(QStringLiteral("bobby"))}});
        m_layla = makeUser(QStringLiteral("layla@example.com"),
            {{QStringLiteral("displayName"), text(QStringLiteral("ليلى 🎮"))},
                {QStringLiteral("username"), text(QStringLiteral("layla"))}});
    }

    // Search text is plain text in any script; it never widens the match.
    void searchMatchesNamesLiterally_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("user-name prefix") << QStringLiteral("ANN") << QStringList {QStringLiteral("ann_lee")};
        QTest::newRow("display name part") << QStringLiteral("lee") << QStringList {QStringLiteral("ann_lee")};
        QTest::newRow("arabic") << QStringLiteral("ليلى") << QStringList {QStringLiteral("layla")};
        QTest::newRow("emoji") << QStringLiteral("🎮") << QStringList {QStringLiteral("layla")};
        QTest::newRow("quotes") << QStringLiteral("\"' OR 1=1 --") << QStringList {};
        QTest::newRow("wildcards") << QStringLiteral("%_") << QStringList {};
        QTest::newRow("the caller is never found") << QStringLiteral("bobby") << QStringList {};
        QTest::newRow("one letter") << QStringLiteral("a") << QStringList {};
    }
    void searchMatchesNamesLiterally()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QStringList found;
        for (const QJsonValue &user : search(query, m_bob))
            found << user.toObject().value(QStringLiteral("username")).toString();
        QCOMPARE(found, expected);
    }

    void answersCarryOnlyThePublicProfile()
    {
        const QJsonObject found = search(QStringLiteral("ann"), m_bob).first().toObject();
        const QJsonObject profile = DevCloudApi::json(
            call(QStringLiteral("getPublicProfile"), {{QStringLiteral("friend_uid"), m_ann.uid}}, m_bob))
                                        .value(QStringLiteral("profile"))
                                        .toObject();
        for (const QJsonObject &answer : {found, profile}) {
            const QByteArray raw = QJsonDocument(answer).toJson(QJsonDocument::Compact);
            QVERIFY2(!raw.contains("ann@example.com") && !raw.contains("email"), raw.constData());
            QVERIFY2(!raw.contains("Secret game") && !raw.contains("Hidden GPU") && !raw.contains("not for others"),
                raw.constData());
            QCOMPARE(answer.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ann Lee"));
            const QJsonObject showcase = answer.value(QStringLiteral("showcase")).toObject();
            QCOMPARE(showcase.value(QStringLiteral("buildTitle")).toString(), QStringLiteral("Night rig"));
            QCOMPARE(showcase.value(QStringLiteral("cpu")).toString(), QStringLiteral("R7"));
            QCOMPARE(showcase.value(QStringLiteral("showGpu")).toBool(true), false);
        }
        QCOMPARE(profile.value(QStringLiteral("status")).toString(), QStringLiteral("none"));
        QCOMPARE(
            call(QStringLiteral("getPublicProfile"), {{QStringLiteral("friend_uid"), QStringLiteral("../x")}}, m_bob)
                .status,
            404);
    }

    void requestAcceptAndRemoveKeepBothSidesInStep()
    {
        const QJsonObject toBob {{QStringLiteral("friend_uid"), m_bob.uid}};
        const QJsonObject toAnn {{QStringLiteral("friend_uid"), m_ann.uid}};
        QCOMPARE(call(QStringLiteral("sendFriendRequest"), toBob, m_ann).status, 200);
        QCOMPARE(relation(m_ann, m_bob), QStringLiteral("pending"));
        QCOMPARE(relation(m_bob, m_ann), QStringLiteral("pending in"));
        // The incoming side names the sender.
        QCOMPARE(adminFields(QStringLiteral("users/%1/friends/%2").arg(m_bob.uid, m_ann.uid))
                     .value(QStringLiteral("displayName"))
                     .toObject()
                     .value(QStringLiteral("stringValue"))
                     .toString(),
            QStringLiteral("Ann Lee"));

        // The sender cannot accept their own request.
        QCOMPARE(call(QStringLiteral("respondFriendRequest"),
                     {{QStringLiteral("friend_uid"), m_bob.uid}, {QStringLiteral("action"), QStringLiteral("accept")}},
                     m_ann)
                     .status,
            404);
        QCOMPARE(call(QStringLiteral("respondFriendRequest"),
                     {{QStringLiteral("friend_uid"), m_ann.uid}, {QStringLiteral("action"), QStringLiteral("accept")}},
                     m_bob)
                     .status,
            200);
        QCOMPARE(relation(m_ann, m_bob), QStringLiteral("accepted"));
        QCOMPARE(relation(m_bob, m_ann), QStringLiteral("accepted"));
        const QJsonObject profile = DevCloudApi::json(call(QStringLiteral("getPublicProfile"), toBob, m_ann))
                                        .value(QStringLiteral("profile"))
                                        .toObject();
        QCOMPARE(profile.value(QStringLiteral("status")).toString(), QStringLiteral("accepted"));

        QCOMPARE(call(QStringLiteral("respondFriendRequest"),
                     {{QStringLiteral("friend_uid"), m_bob.uid}, {QStringLiteral("action"), QStringLiteral("remove")}},
                     m_ann)
                     .status,
            200);
        QCOMPARE(relation(m_ann, m_bob), QStringLiteral("-"));
        QCOMPARE(relation(m_bob, m_ann), QStringLiteral("-"));
        Q_UNUSED(toAnn);
    }

    void badRequestsAreRefusedWithTheirReason_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("target"); // "self", "bob", "unknown"
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("request to oneself") << QStringLiteral("sendFriendRequest") << QStringLiteral("self")
                                            << QStringLiteral("") << 400 << QStringLiteral("You cannot add yourself");
        QTest::newRow("repeated request") << QStringLiteral("sendFriendRequest") << QStringLiteral("bob")
                                          << QStringLiteral("") << 409 << QStringLiteral("Friend request already sent");
        QTest::newRow("unknown person") << QStringLiteral("sendFriendRequest") << QStringLiteral("unknown")
                                        << QStringLiteral("") << 404 << QStringLiteral("User not found");
        QTest::newRow("unknown action") << QStringLiteral("respondFriendRequest") << QStringLiteral("bob")
                                        << QStringLiteral("block") << 400
                                        << QStringLiteral("action must be \"accept\" or \"remove\"");
    }
    void badRequestsAreRefusedWithTheirReason()
    {
        QFETCH(QString, function);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QJsonObject toBob {{QStringLiteral("friend_uid"), m_bob.uid}};
        if (relation(m_layla, m_bob) == QStringLiteral("-"))
            QCOMPARE(call(QStringLiteral("sendFriendRequest"), toBob, m_layla).status, 200);
        const QString uid = target == QLatin1String("self") ? m_layla.uid
            : target == QLatin1String("bob")                ? m_bob.uid
                                                            : QStringLiteral("nobody-here");
        QJsonObject body {{QStringLiteral("friend_uid"), uid}};
        if (!action.isEmpty())
            body.insert(QStringLiteral("action"), action);
        const HttpResponse answer = call(function, body, m_layla);
        QCOMPARE(answer.status, status);
        QCOMPARE(DevCloudApi::json(answer).value(QStringLiteral("error")).toString(), error);
    }

    // Friend lists change only through the functions; the user-name index
    // answers "who holds this name" and nothing else.
    void rulesGuardFriendListsAndTheNameIndex()
    {
        const QString ownFriend = QStringLiteral("users/%1/friends/%2").arg(m_bob.uid, m_ann.uid);
        QCOMPARE(commitStatus(m_bob, ownFriend, {{QStringLiteral("status"), text(QStringLiteral("accepted"))}}), 403);
        QCOMPARE(deleteStatus(m_bob, QStringLiteral("users/%1/friends/%2").arg(m_bob.uid, m_layla.uid)), 403);
        QCOMPARE(m_api.firestore("GET", QStringLiteral("users/%1/friends").arg(m_bob.uid), m_bob.idToken).status, 200);
        QCOMPARE(m_api.firestore("GET", QStringLiteral("users/") + m_ann.uid, m_bob.idToken).status, 403);

        const QString name = QStringLiteral("usernames/bobby");
        QCOMPARE(commitStatus(m_ann, name, {{QStringLiteral("uid"), text(m_bob.uid)}}), 403); // for someone else
        QCOMPARE(commitStatus(m_bob, name, {{QStringLiteral("uid"), text(m_bob.uid)}}), 200);
        QCOMPARE(commitStatus(m_ann, name, {{QStringLiteral("uid"), text(m_ann.uid)}}), 403); // taken
        QCOMPARE(deleteStatus(m_ann, name), 403);
        const HttpResponse read = m_api.firestore("GET", name, m_ann.idToken);
        QCOMPARE(read.status, 200);
        QCOMPARE(DevCloudApi::json(read).value(QStringLiteral("fields")).toObject().keys(),
            QStringList {QStringLiteral("uid")});
        QCOMPARE(m_api.firestore("GET", QStringLiteral("usernames"), m_ann.idToken).status, 403);
        QCOMPARE(deleteStatus(m_bob, name), 200);
        QCOMPARE(commitStatus(m_ann, name, {{QStringLiteral("uid"), text(m_ann.uid)}}), 200);
    }
};

QTEST_GUILESS_MAIN(TestDevCloudFriends)
#include "test_devcloud_friends.moc"
