/*
 * Assembles a fixed set of notebooks in the stored JSON form, with times counted back from the
 * moment passed in. card() lays down the shared fields, textCard() and checklist() add what sets
 * each type apart, and notebook() wraps a list of them. Records use literal ids and palette
 * indexes instead of drawing either from a NotebookModels instance, so the same moment gives the
 * same data.
 */
#include "notebook/notebook_samples.h"

#include "notebook/notebook_models.h"
#include "notebook/notebook_time.h"

#include <QJsonObject>

namespace velstrom {

namespace {

QJsonObject card(const QString &id, int order, const QDateTime &modified, int color)
{
    const QString time = NotebookTime::format(modified);
    // The color argument is an index into the eight-entry palette, 0 to 7; at() throws beyond it.
    // What gets stored is the colour value, not the index.
    return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("order"), order},
        {QStringLiteral("color"), NotebookModels::cardPalette.at(static_cast<size_t>(color))},
        {QStringLiteral("favorite"), false}, {QStringLiteral("created"), time}, {QStringLiteral("modified"), time}};
}

QJsonObject textCard(
    const QString &id, int order, const QDateTime &modified, int color, const QString &title, const QString &content)
{
    QJsonObject note = card(id, order, modified, color);
    note.insert(QStringLiteral("type"), QStringLiteral("text"));
    note.insert(QStringLiteral("title"), title);
    note.insert(QStringLiteral("content"), content);
    // An empty array is also what migration leaves on a text card, so these records already have
    // the migrated shape here.
    note.insert(QStringLiteral("items"), QJsonArray());
    return note;
}

QJsonObject checklist(const QString &id, int order, const QDateTime &modified, int color, const QString &title,
    const QList<std::pair<QString, bool>> &items)
{
    QJsonObject list = card(id, order, modified, color);
    list.insert(QStringLiteral("type"), QStringLiteral("checklist"));
    list.insert(QStringLiteral("title"), title);
    // A checklist's words live in its items, so content stays empty, as in a card made by
    // newCard().
    list.insert(QStringLiteral("content"), QString());
    QJsonArray entries;
    // Raised before use, so numbering starts at 1: the second item of "trip-pack" gets the id
    // "trip-pack-2".
    int n = 0;
    for (const auto &[text, done] : items)
        entries.append(QJsonObject {{QStringLiteral("id"), id + QStringLiteral("-%1").arg(++n)},
            {QStringLiteral("text"), text}, {QStringLiteral("done"), done}});
    list.insert(QStringLiteral("items"), entries);
    return list;
}

QJsonObject notebook(const QString &id, const QString &title, int cover, const QDateTime &now, const QJsonArray &notes)
{
    return QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("title"), title},
        {QStringLiteral("coverColor"), NotebookModels::coverPalette.at(static_cast<size_t>(cover))},
        {QStringLiteral("modified"), NotebookTime::format(now)}, {QStringLiteral("notes"), notes}};
}

} // namespace

QJsonArray NotebookSamples::notebooks(const QDateTime &now)
{
    // Offsets below count from this point: a card at hour minus 7200 seconds was modified three
    // hours before now.
    const QDateTime hour = now.addSecs(-3600);
    // Built ahead of the list because card() stores favorite as false, and the flag has to be
    // overwritten afterwards. Order 6 is the highest in its notebook, so cardsOf() puts it first
    // although it is listed last.
    QJsonObject favourite = textCard(QStringLiteral("trip-plan"), 6, now, 0, QStringLiteral("Lisbon, day by day"),
        QStringLiteral("Fri: land 10:40, tram 28 up to Graça, dinner in Alfama.\n"
                       "Sat: Belém in the morning, LX Factory after lunch.\n"
                       "Sun: train to Sintra, back for the sunset at Miradouro de Santa Luzia."));
    favourite.insert(QStringLiteral("favorite"), true);
    // Cards are listed by rising order; cardsOf() turns them round, so the trip gives orders 6, 5,
    // 4, 3, 1. The set covers cases a page has to draw: a checklist with no title, ticked and open
    // items, right-to-left Arabic text, and a notebook with no cards.
    return QJsonArray {
        notebook(QStringLiteral("trip"), QStringLiteral("Trip to Lisbon"), 4, now,
            {
                textCard(QStringLiteral("trip-hotel"), 1, hour.addSecs(-7200), 4, QStringLiteral("Hotel"),
                    QStringLiteral("Casa do Largo, Rua das Flores 12. Check-in from 15:00, code at the door.")),
                checklist(QStringLiteral("trip-pack"), 3, hour, 6, QStringLiteral("Packing"),
                    {{QStringLiteral("Passport"), true}, {QStringLiteral("Charger and adapter"), true},
                        {QStringLiteral("Walking shoes"), false}, {QStringLiteral("Sunscreen"), false},
                        {QStringLiteral("Camera"), false}}),
                textCard(QStringLiteral("trip-food"), 4, hour.addSecs(-600), 1, QStringLiteral("Places to eat"),
                    QStringLiteral("Time Out Market, Taberna da Rua das Flores, pastéis at Manteigaria.")),
                checklist(QStringLiteral("trip-book"), 5, hour.addSecs(-300), 2, QString(),
                    {{QStringLiteral("Book the Sintra train"), false}, {QStringLiteral("Museum tickets"), true}}),
                favourite,
            }),
        notebook(QStringLiteral("groceries"), QStringLiteral("Groceries"), 1, hour,
            {checklist(QStringLiteral("gro-week"), 1, hour, 5, QStringLiteral("This week"),
                {{QStringLiteral("Oat milk"), true}, {QStringLiteral("Tomatoes"), false},
                    {QStringLiteral("Coffee beans"), false}})}),
        notebook(QStringLiteral("work"), QStringLiteral("Work"), 0, hour,
            {textCard(QStringLiteral("work-1"), 1, hour, 3, QStringLiteral("Quarterly review"),
                 QStringLiteral("Numbers by Thursday; ask Sam for the churn chart.")),
                checklist(QStringLiteral("work-2"), 2, hour, 0, QStringLiteral("Launch"),
                    {{QStringLiteral("Release notes"), true}, {QStringLiteral("Store screenshots"), false}})}),
        notebook(QStringLiteral("reading"), QStringLiteral("قائمة القراءة"), 3, hour,
            {textCard(QStringLiteral("read-1"), 1, hour, 7, QStringLiteral("ملاحظات"),
                QStringLiteral("موسم الهجرة إلى الشمال — الفصل الثالث"))}),
        notebook(QStringLiteral("ideas"), QStringLiteral("Ideas"), 5, hour, {}),
    };
}

} // namespace velstrom
