/*
 * Checks how a device document read from the cloud turns into a RegisteredDevice, and which
 * properties follow from it. The read checks go through fromFirestore, which fills missing fields,
 * accepts two spellings of some names and settles online from the stored flag, the stored time,
 * the kind of device and a moment passed in as the present. Other checks set the fields by hand to
 * look at the derived properties, or take the ready-made placeholders. Ages are counted from one
 * fixed instant, so the results do not depend on the real clock.
 */
#include "account/registered_device.h"

#include <QTest>

using namespace velstrom;

namespace {

// Handed to fromFirestore as the present. An age of exactly 90 seconds can therefore be tested
// without the time that passes during the run shifting it over the limit.
const QDateTime now = QDateTime::fromString(QStringLiteral("2024-05-01T12:00:00.000Z"), Qt::ISODateWithMs);

QDateTime secondsAgo(int seconds)
{
    return now.addSecs(-seconds);
}

RegisteredDevice withPlatform(const QString &platform, const QString &kind = QStringLiteral("desktop"),
    const QString &type = QStringLiteral("desktop"))
{
    RegisteredDevice device;
    device.platform = platform;
    device.kind = kind;
    device.type = type;
    return device;
}

} // namespace

class TestRegisteredDevice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The document id is "doc-1" throughout, so that value in the agentId column means the stored
    // fields gave no usable id and the document's own was taken.
    void readRules_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("agentId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("relayUrl");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("lastSeenAt");
        QTest::addColumn<QVariant>("pairedAt");

        // An invalid QVariant stands for a field that must be absent, which an empty string or a
        // default date could not express.
        const QVariant none;
        const QDateTime seen = secondsAgo(10);
        QTest::newRow("empty document") << QVariantMap {} << "doc-1"
                                        << "Device" << none << "desktop"
                                        << "desktop"
                                        << "desktop" << none << none;
        // Where both spellings are present the camel case one is taken: "a1" over "a2", and the
        // pairedAt time over the 2020 text. kind and type differ here and are both kept, so
        // neither overwrites the other.
        QTest::newRow("camel case wins") << QVariantMap {{QStringLiteral("agentId"), QStringLiteral("a1")},
            {QStringLiteral("agent_id"), QStringLiteral("a2")}, {QStringLiteral("name"), QStringLiteral("Pixel")},
            {QStringLiteral("relayUrl"), QStringLiteral("https://relay.example")},
            {QStringLiteral("platform"), QStringLiteral("android")}, {QStringLiteral("kind"), QStringLiteral("phone")},
            {QStringLiteral("type"), QStringLiteral("tablet")}, {QStringLiteral("lastSeenAt"), seen},
            {QStringLiteral("pairedAt"), seen}, {QStringLiteral("paired_at"), QStringLiteral("2020-01-01T00:00:00Z")}}
                                         << "a1"
                                         << "Pixel" << QVariant(QStringLiteral("https://relay.example")) << "android"
                                         << "phone"
                                         << "tablet" << QVariant(seen) << QVariant(seen);
        // With no kind stored, "phone" in type fills both. The next row goes the other way:
        // "tablet" in kind fills type, and an empty agentId counts as missing and gives way to the
        // document id.
        QTest::newRow("snake case and kind from type")
            << QVariantMap {{QStringLiteral("agent_id"), QStringLiteral("a2")},
                   {QStringLiteral("type"), QStringLiteral("phone")},
                   {QStringLiteral("paired_at"), QStringLiteral("2024-04-30T08:00:00Z")}}
            << "a2"
            << "Device" << none << "desktop"
            << "phone"
            << "phone" << none << QVariant(QDateTime(QDate(2024, 4, 30), QTime(8, 0), Qt::UTC));
        QTest::newRow("type from kind, empty stored id")
            << QVariantMap {{QStringLiteral("agentId"), QString()}, {QStringLiteral("kind"), QStringLiteral("tablet")},
                   {QStringLiteral("lastSeenAt"), QStringLiteral("2024-05-01T11:59:00.500Z")}}
            << "doc-1"
            << "Device" << none << "desktop"
            << "tablet"
            << "tablet" << QVariant(QDateTime(QDate(2024, 5, 1), QTime(11, 59, 0, 500), Qt::UTC)) << none;
        // Neither free text nor a plain number is taken as a time. Both fields end up absent, and
        // the rest of the document is still read with its defaults.
        QTest::newRow("unparseable times") << QVariantMap {{QStringLiteral("lastSeenAt"), QStringLiteral("yesterday")},
            {QStringLiteral("pairedAt"), 1714564800}}
                                           << "doc-1"
                                           << "Device" << none << "desktop"
                                           << "desktop"
                                           << "desktop" << none << none;
        QTest::newRow("null values read as absent") << QVariantMap {{QStringLiteral("name"), QVariant()},
            {QStringLiteral("platform"), QVariant()}, {QStringLiteral("relayUrl"), QVariant()}}
                                                    << "doc-1"
                                                    << "Device" << none << "desktop"
                                                    << "desktop"
                                                    << "desktop" << none << none;
    }

    void readRules()
    {
        QFETCH(QVariantMap, data);
        const RegisteredDevice device = RegisteredDevice::fromFirestore(QStringLiteral("doc-1"), data, now);
        QTEST(device.agentId, "agentId");
        QTEST(device.name, "name");
        QFETCH(QVariant, relayUrl);
        // The optional members are checked for presence before their value. A mismatch ends the
        // test at this point, so an empty optional is not dereferenced further down.
        QCOMPARE(device.relayUrl.has_value(), relayUrl.isValid());
        if (relayUrl.isValid())
            QCOMPARE(*device.relayUrl, relayUrl.toString());
        QTEST(device.platform, "platform");
        QTEST(device.kind, "kind");
        QTEST(device.type, "type");
        QFETCH(QVariant, lastSeenAt);
        QCOMPARE(device.lastSeenAt.has_value(), lastSeenAt.isValid());
        if (lastSeenAt.isValid())
            QCOMPARE(*device.lastSeenAt, lastSeenAt.toDateTime());
        QFETCH(QVariant, pairedAt);
        QCOMPARE(device.pairedAt.has_value(), pairedAt.isValid());
        if (pairedAt.isValid())
            QCOMPARE(*device.pairedAt, pairedAt.toDateTime());
    }

    // Online needs a time that is recent enough and no stored false. A phone has to be less than
    // 90 seconds old, and web and iPad are offline at 100 seconds as well. A desktop gets longer:
    // it is online at 170 seconds and offline at 181.
    void presence_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<bool>("online");

        // Sets one of platform or kind and leaves the other out, so the read rules supply
        // "desktop" for it. An invalid online leaves the field out altogether, which is a
        // different case from storing false.
        const auto row = [](const QString &field, const QString &value, const QVariant &seen, QVariant online = {}) {
            QVariantMap data {{field, value}, {QStringLiteral("lastSeenAt"), seen}};
            if (online.isValid())
                data.insert(QStringLiteral("online"), online);
            return data;
        };
        const QString platform = QStringLiteral("platform");
        const QString kind = QStringLiteral("kind");
        QTest::newRow("phone 100 s ago") << row(kind, QStringLiteral("phone"), secondsAgo(100), true) << false;
        QTest::newRow("phone 80 s ago") << row(kind, QStringLiteral("phone"), secondsAgo(80), true) << true;
        // The limit itself is already too old: 80 seconds is online, 90 is not. This row also has
        // no online field, so the age alone decides.
        QTest::newRow("phone at exactly 90 s") << row(kind, QStringLiteral("phone"), secondsAgo(90)) << false;
        QTest::newRow("web 100 s ago") << row(platform, QStringLiteral("web"), secondsAgo(100)) << false;
        QTest::newRow("ipad 100 s ago") << row(platform, QStringLiteral("ipad"), secondsAgo(100)) << false;
        QTest::newRow("desktop 100 s ago online")
            << row(platform, QStringLiteral("desktop"), secondsAgo(100), true) << true;
        QTest::newRow("desktop 170 s ago, no online field")
            << row(platform, QStringLiteral("windows"), secondsAgo(170)) << true;
        QTest::newRow("desktop 181 s ago") << row(platform, QStringLiteral("desktop"), secondsAgo(181), true) << false;
        QTest::newRow("desktop stored offline")
            << row(platform, QStringLiteral("desktop"), secondsAgo(5), false) << false;
        QTest::newRow("phone stored offline") << row(kind, QStringLiteral("phone"), secondsAgo(5), false) << false;
        // Only a real boolean false marks a device offline. QVariant converts the text "false" to
        // false, so a check by toBool alone would get this row wrong.
        QTest::newRow("text false is not offline")
            << row(platform, QStringLiteral("desktop"), secondsAgo(5), QStringLiteral("false")) << true;
        QTest::newRow("time as ISO text")
            << row(platform, QStringLiteral("desktop"), secondsAgo(30).toString(Qt::ISODateWithMs), true) << true;
        QTest::newRow("no time") << QVariantMap {{QStringLiteral("online"), true}} << false;
        // The platform is compared as stored, so "Android" with a capital does not get the short
        // limit and is still online at 100 seconds. derivedProperties_data has the matching case
        // for isMobile.
        QTest::newRow("Android upper case keeps the long window")
            << row(platform, QStringLiteral("Android"), secondsAgo(100)) << true;
    }

    void presence()
    {
        QFETCH(QVariantMap, data);
        QTEST(RegisteredDevice::fromFirestore(QStringLiteral("d"), data, now).online, "online");
    }

    // isMobile tests the platform text exactly as stored, while the Android, Apple and iPad
    // properties and the icon ignore case and surrounding blanks. The two can thus disagree for
    // the same device.
    void derivedProperties_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("isMobile");
        QTest::addColumn<bool>("isAndroid");
        QTest::addColumn<bool>("isApple");
        QTest::addColumn<bool>("isIpad");
        QTest::addColumn<QString>("icon");

        QTest::newRow("android") << "android"
                                 << "phone"
                                 << "phone" << true << true << false << false << "phone_android";
        QTest::newRow("iphone by platform ios") << "ios"
                                                << "phone"
                                                << "phone" << true << false << true << false << "phone_iphone";
        QTest::newRow("ipad") << "ipad"
                              << "tablet"
                              << "tablet" << true << false << true << true << "tablet_mac";
        // The platform "ios" covers phones and tablets, so "tablet" in either kind or type is
        // enough to make the device an iPad; this row and the next try one each.
        QTest::newRow("ios tablet kind") << "ios"
                                         << "tablet"
                                         << "phone" << true << false << true << true << "tablet_mac";
        QTest::newRow("ios tablet type") << "ios"
                                         << "phone"
                                         << "tablet" << true << false << true << true << "tablet_mac";
        // The blanks and capitals keep this from matching as mobile. Once trimmed and lowered it
        // is "ipados", so it is still Apple, an iPad, and gets the tablet icon.
        QTest::newRow("ipados trimmed, not mobile by exact test")
            << " iPadOS "
            << "desktop"
            << "desktop" << false << false << true << true << "tablet_mac";
        QTest::newRow("upper-case Android is not mobile")
            << "Android"
            << "desktop"
            << "desktop" << false << true << false << false << "phone_android";
        QTest::newRow("generic mobile") << "mobile"
                                        << "desktop"
                                        << "desktop" << true << false << false << false << "smartphone";
        QTest::newRow("phone kind on an unknown platform")
            << "symbian"
            << "phone"
            << "desktop" << true << false << false << false << "smartphone";
        // Web is not mobile and gets the desktop icon, although the presence rules already treat
        // it as offline at 100 seconds, when a desktop is still online.
        QTest::newRow("web is not mobile") << "web"
                                           << "desktop"
                                           << "desktop" << false << false << false << false << "desktop_windows";
        QTest::newRow("desktop") << "desktop"
                                 << "desktop"
                                 << "desktop" << false << false << false << false << "desktop_windows";
    }

    void derivedProperties()
    {
        QFETCH(QString, platform);
        QFETCH(QString, kind);
        QFETCH(QString, type);
        const RegisteredDevice device = withPlatform(platform, kind, type);
        QTEST(device.isMobile(), "isMobile");
        // The two are exact opposites, so whatever isMobile turns down counts as a desktop agent,
        // including "web" and " iPadOS ".
        QCOMPARE(device.isDesktopAgent(), !device.isMobile());
        QTEST(device.isAndroidMobile(), "isAndroid");
        QTEST(device.isAppleMobile(), "isApple");
        QTEST(device.isIpad(), "isIpad");
        QTEST(device.deviceIcon(), "icon");
        QCOMPARE(device.platformNorm(), platform.trimmed().toLower());
    }

    void osDisplayName_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("expected");
        QTest::newRow("android") << "android"
                                 << "Android";
        QTest::newRow("ios") << "ios"
                             << "iOS";
        QTest::newRow("iphone") << "IPhone"
                                << "iOS";
        QTest::newRow("ipad") << "ipad"
                              << "iPadOS";
        QTest::newRow("ipados") << "ipados"
                                << "iPadOS";
        QTest::newRow("web") << " web "
                             << "Web";
        QTest::newRow("desktop") << "desktop"
                                 << "Desktop";
        QTest::newRow("windows") << "Windows"
                                 << "Desktop";
        QTest::newRow("macos") << "macos"
                               << "Desktop";
        QTest::newRow("linux") << "linux"
                               << "Desktop";
        QTest::newRow("mobile") << "mobile"
                                << "Mobile";
        QTest::newRow("empty") << ""
                               << "Unknown";
        QTest::newRow("blank") << "   "
                               << "Unknown";
        // An unlisted name keeps its own capitals and has its first letter raised; building the
        // label from the lower-case form would give "Chromeos".
        QTest::newRow("other keeps its text") << "chromeOS"
                                              << "ChromeOS";
    }

    void osDisplayName()
    {
        QFETCH(QString, platform);
        QTEST(withPlatform(platform).osDisplayName(), "expected");
    }

    void placeholdersAndViewMap()
    {
        // This placeholder carries no relay address and is offline, whereas the paired one below
        // is offline too but takes the address it is given.
        const RegisteredDevice thisPc = RegisteredDevice::thisPcPlaceholder();
        QCOMPARE(thisPc.agentId, QStringLiteral("this_pc"));
        QCOMPARE(thisPc.name, QStringLiteral("This PC"));
        QVERIFY(thisPc.isDesktopAgent());
        QVERIFY(!thisPc.online);
        QVERIFY(!thisPc.relayUrl);

        const RegisteredDevice paired
            = RegisteredDevice::pairedPcPlaceholder(QStringLiteral("pc-9"), QStringLiteral("https://relay.example"));
        QCOMPARE(paired.name, QStringLiteral("Paired PC"));
        QCOMPARE(paired.relayUrl, std::optional<QString>(QStringLiteral("https://relay.example")));
        QCOMPARE(paired.kind, QStringLiteral("desktop"));
        QVERIFY(!paired.online);

        // An ios platform with kind tablet gives a mixed result below: isIpad is true and the icon
        // is tablet_mac, but osDisplayName goes by the platform and says "iOS". One second of age
        // keeps it online.
        const RegisteredDevice phone = RegisteredDevice::fromFirestore(QStringLiteral("p1"),
            {{QStringLiteral("platform"), QStringLiteral("ios")}, {QStringLiteral("kind"), QStringLiteral("tablet")},
                {QStringLiteral("name"), QStringLiteral("Tab")}, {QStringLiteral("lastSeenAt"), secondsAgo(1)}},
            now);
        const QVariantMap map = phone.toVariantMap();
        // The whole set of keys is compared, so adding or renaming a property in toVariantMap
        // means changing this list as well. Both lists are sorted before the comparison, since
        // QVariantMap does not keep the order written here.
        const QStringList expectedKeys {QStringLiteral("agentId"), QStringLiteral("name"), QStringLiteral("relayUrl"),
            QStringLiteral("platform"), QStringLiteral("kind"), QStringLiteral("type"), QStringLiteral("lastSeenAt"),
            QStringLiteral("pairedAt"), QStringLiteral("online"), QStringLiteral("isMobile"),
            QStringLiteral("isDesktopAgent"), QStringLiteral("platformNorm"), QStringLiteral("isAndroidMobile"),
            QStringLiteral("isAppleMobile"), QStringLiteral("isIpad"), QStringLiteral("deviceIcon"),
            QStringLiteral("osDisplayName")};
        QStringList keys = map.keys();
        QStringList sortedExpected = expectedKeys;
        keys.sort();
        sortedExpected.sort();
        QCOMPARE(keys, sortedExpected);
        QCOMPARE(map.value(QStringLiteral("agentId")).toString(), QStringLiteral("p1"));
        QCOMPARE(map.value(QStringLiteral("online")).toBool(), true);
        QCOMPARE(map.value(QStringLiteral("isIpad")).toBool(), true);
        QCOMPARE(map.value(QStringLiteral("deviceIcon")).toString(), QStringLiteral("tablet_mac"));
        QCOMPARE(map.value(QStringLiteral("osDisplayName")).toString(), QStringLiteral("iOS"));
        QCOMPARE(map.value(QStringLiteral("lastSeenAt")).toDateTime(), secondsAgo(1));
        // The key check above has shown that pairedAt and relayUrl are in the map. Here they must
        // hold null, so a reader finds the key even when there is no value.
        QVERIFY(map.value(QStringLiteral("pairedAt")).isNull());
        QVERIFY(map.value(QStringLiteral("relayUrl")).isNull());
    }
};

// No test here opens a window, so a QCoreApplication is enough. The .moc line after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRegisteredDevice)
#include "test_registered_device.moc"
