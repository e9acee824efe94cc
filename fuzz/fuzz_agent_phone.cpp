// The PC agent's answers about the main phone and the PC's own lists, as the
// phone screen, automations, clipboard, transfers and pairing read them.
#include "fuzz_input.h"

#include "account/desktop_pairing_service.h"
#include "core/clock.h"
#include "desktop/automations/automations_page_model.h"
#include "desktop/automations/macro_catalog.h"
#include "desktop/automations/macro_step_list_model.h"
#include "desktop/automations/macro_steps.h"
#include "desktop/settings/clipboard_page_model.h"
#include "phonelink/phone_link_rules.h"
#include "phonemedia/phone_calls_model.h"
#include "phonemedia/phone_photos_model.h"
#include "phonemedia/phone_record.h"
#include "phonemedia/phone_sms_model.h"
#include "transfer/desktop_agent_service.h"

using namespace velstrom;

namespace {

// Shared by the helpers and the phone models. Nothing here moves it, so relative times come out
// the same on each replay of an input.
ManualClock clock(QDateTime::fromMSecsSinceEpoch(1760000000000LL, Qt::UTC));

// Sets the clock and leaves the other dependencies at their defaults. The models get a pointer to
// the global clock, which outlives them because they are local to a reader.
PhonePanelDeps panelDeps()
{
    PhonePanelDeps deps;
    deps.clock = &clock;
    return deps;
}

// What the notifications panel and the chats panel make of the history.
void readNotifications(const QByteArray &body)
{
    // A missing or wrongly typed "entries" gives an empty array, so both loops below simply do
    // nothing.
    const QJsonValue list = fuzz::objectOf(body).value(QLatin1String("entries"));
    QList<QJsonObject> chats;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject entry = value.toObject();
        keep(PhoneLinkRules::notificationApp(entry));
        // The raw JSON value is passed on, so the helper itself has to cope with a timestamp of
        // any type.
        keep(PhoneLinkRules::relativeTimeOf(entry.value(QLatin1String("ts")), clock.nowMs()));
        keep(PhoneLinkRules::textOf(entry.value(QLatin1String("title"))));
        keep(PhoneLinkRules::textOf(entry.value(QLatin1String("body"))));
        if (PhoneLinkRules::isChat(entry))
            chats.append(entry);
    }
    // The chips come from the chats just collected, and each chip is tried against each chat:
    // three chips and five chats make fifteen filter checks. A chat that passes two chips has its
    // card built twice.
    for (const ChatFilterChip &chip : PhoneLinkRules::visibleChips(chats)) {
        for (const QJsonObject &chat : std::as_const(chats)) {
            if (PhoneLinkRules::passesFilter(chip.value, chat))
                keep(PhoneLinkRules::chatCard(chat).headline);
        }
    }
}

// The body becomes records, the records become threads, and the model then gets the flat messages
// again and groups them under its own rules.
void readSms(const QByteArray &body)
{
    const QList<QJsonObject> messages = PhoneRecord::recordsIn(body, QStringLiteral("messages"));
    const QList<QJsonObject> threads = PhoneSmsModel::threadsOf(messages);
    // Stays unset when there are no threads. Otherwise the first thread's address is used, so the
    // model has a conversation to open that really occurs in the messages.
    std::optional<QString> open;
    if (!threads.isEmpty())
        open = PhoneRecord::text(threads.first(), QStringLiteral("address"));
    PhoneSmsModel model(panelDeps());
    model.showForTour(messages, open);
    // The row models are found as QObject descendants, at any depth, so a list added to the panel
    // later is read too, provided it is parented to the model.
    for (QAbstractItemModel *rows : model.findChildren<QAbstractItemModel *>())
        fuzz::readAllRows(*rows);
}

void readCalls(const QByteArray &body)
{
    const QList<QJsonObject> calls = PhoneRecord::recordsIn(body, QStringLiteral("calls"));
    // Labels are taken from the raw records as well, independent of what the model makes of them.
    for (const QJsonObject &call : calls)
        keep(PhoneCallsModel::typeLabel(call));
    PhoneCallsModel model(panelDeps());
    model.showForTour(calls);
    for (QAbstractItemModel *rows : model.findChildren<QAbstractItemModel *>())
        fuzz::readAllRows(*rows);
}

// The gallery's catalog and the saved photos share a shape.
void readPhotos(const QByteArray &body)
{
    const QJsonObject answer = fuzz::objectOf(body);
    const QList<QJsonObject> items = PhoneRecord::recordsOf(answer.value(QStringLiteral("items")));
    PhonePhotosModel model(panelDeps());
    // The same items serve as the gallery page and as the saved photos, so one body fills both
    // lists. The total is read from the answer, so it need not agree with the number of items.
    model.showForTour(
        items, PhonePhotosModel::totalOf(answer), items, PhoneRecord::text(answer, QStringLiteral("folder")));
    for (QAbstractItemModel *rows : model.findChildren<QAbstractItemModel *>())
        fuzz::readAllRows(*rows);
}

void readMacros(const QByteArray &body)
{
    const QJsonValue list = fuzz::objectOf(body).value(QLatin1String("macros"));
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject macro = value.toObject();
        // Name, description and summary are read before the steps are converted, so they see the
        // macro as it was sent, even if "actions" is not an array.
        keep(AutomationsPageModel::displayName(macro));
        keep(MacroSteps::textOf(macro.value(QLatin1String("description"))));
        keep(MacroSteps::summary(macro.value(QLatin1String("actions"))));
        const QList<QJsonObject> steps = MacroSteps::editableSteps(macro.value(QLatin1String("actions")));
        // The steps have passed editableSteps() by now, so these two helpers get the same form
        // that the editor is given.
        for (const QJsonObject &step : steps) {
            keep(MacroSteps::waitChoiceIndex(step));
            keep(MacroStepListModel::paramKind(step));
        }
        // A new editor for each macro, so no rows or state carry over from the one before.
        MacroStepListModel editor;
        editor.setSteps(steps);
        fuzz::readAllRows(editor);
    }
}

// The step editor's drop-downs, from "/apps" and "/games".
void readMacroCatalog(const QByteArray &body)
{
    // The body is parsed once as apps and once as games, although a real answer would be only one
    // of them.
    const QList<MacroApp> apps = MacroCatalog::apps(body);
    const QList<MacroGame> games = MacroCatalog::games(body);
    // A fixed current choice, which the parsed apps may or may not contain.
    keep(MacroCatalog::appChoices(apps, QStringLiteral("Discord")));
    keep(MacroCatalog::gameValues(games));
    keep(MacroCatalog::gameLabels(games));
    // Looks up a fixed id, so lists without that game, empty ones included, are covered as well.
    keep(MacroCatalog::gameIndex(games, QStringLiteral("620")));
}

// The parsing in entriesOf() is the main work here; of each entry only the file name is read.
void readTransferHistory(const QByteArray &body)
{
    for (const TransferHistoryEntry &entry : DesktopAgentService::entriesOf(body))
        keep(entry.filename);
}

} // namespace

// Runs once per process, ahead of the first input; the item models and their QObject children are
// created only after it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The order here fixes the case numbers: "macros" is the fifth name, so it is case 4. A new
    // name needs a case at the same position.
    const fuzz::Input input = fuzz::split(data, size,
        {"notifications", "sms", "calls", "photos", "macros", "macro-catalog", "clipboard", "transfer-history",
            "pairing-code"});
    switch (input.kind) {
    case 0:
        readNotifications(input.payload);
        break;
    case 1:
        readSms(input.payload);
        break;
    case 2:
        readCalls(input.payload);
        break;
    case 3:
        readPhotos(input.payload);
        break;
    case 4:
        readMacros(input.payload);
        break;
    case 5:
        readMacroCatalog(input.payload);
        break;
    case 6:
        // The clipboard page takes the bytes unparsed, so broken JSON reaches its own parser.
        keep(ClipboardPageModel::contentOf(input.payload));
        break;
    case 7:
        readTransferHistory(input.payload);
        break;
    default:
        // Reached by "pairing-code", index 8. Its body is turned into an object first, since
        // fromJson() takes an object and not bytes.
        keep(DesktopPairingCode::fromJson(fuzz::objectOf(input.payload)));
        break;
    }
    return 0;
}
