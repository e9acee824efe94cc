/*
 * Reads INI text line by line into a flat list of entries, each with its 1-based line number. The
 * current section carries over from a header to the keys below it, and a set of full keys catches
 * duplicates. The first bad line ends the parse. Entries read before it stay in the result, so
 * callers must check the error before using them.
 */
#include "core/ini_file.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace velstrom {

namespace {

// Strips one outer pair of quotes and leaves inner quotes and backslashes as written. A lone quote
// mark is too short to be a pair and stays.
QString unquote(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniParseResult parseIni(const QString &text)
{
    static const QRegularExpression sectionPattern(QStringLiteral("^\\[([A-Za-z0-9_.-]+)\\]$"));
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z0-9_.-]+$"));

    IniParseResult result;
    QString section;
    QSet<QString> seen;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const auto match = sectionPattern.match(line);
            if (!match.hasMatch()) {
                result.error = QStringLiteral("malformed section header \"%1\"").arg(line);
                result.errorLine = lineNumber;
                return result;
            }
            section = match.captured(1);
            continue;
        }
        // The first "=" splits the line, so "a = b=c" gives the value "b=c".
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? QString() : line.left(eq).trimmed();
        if (eq <= 0 || !keyPattern.match(name).hasMatch()) {
            result.error = QStringLiteral("expected \"key = value\", found \"%1\"").arg(line);
            result.errorLine = lineNumber;
            return result;
        }
        // Neither pattern admits "/", so the joined key splits back in just one way.
        const QString key = section.isEmpty() ? name : section + u'/' + name;
        if (seen.contains(key)) {
            result.error = QStringLiteral("\"%1\" is set twice").arg(key);
            result.errorLine = lineNumber;
            return result;
        }
        seen.insert(key);
        // Trimming comes before unquoting, so spaces inside the quotes survive.
        result.entries.append({key, unquote(line.mid(eq + 1).trimmed()), lineNumber});
    }
    return result;
}

} // namespace velstrom
