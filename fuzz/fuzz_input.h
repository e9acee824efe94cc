#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

// Shared by the fuzz targets. A target that reads several kinds of input takes
// the kind from the input's first line ("stats\n{...}"), so that seeds stay
// readable; a first line naming no kind picks one from its first byte, so
// the fuzzer reaches every kind from any input.
namespace velstrom::fuzz {

struct Input {
    int kind = 0;
    QByteArray payload;
};

inline Input split(const uint8_t *data, size_t size, std::initializer_list<const char *> kinds)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray head = newline < 0 ? bytes : bytes.left(newline);
    int index = 0;
    for (const char *kind : kinds) {
        if (head == kind)
            return {index, bytes.mid(newline + 1)};
        ++index;
    }
    const int fallback = bytes.isEmpty() ? 0 : int(uchar(bytes.at(0)) % kinds.size());
    return {fallback, newline < 0 ? QByteArray() : bytes.mid(newline + 1)};
}

inline QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

inline QJsonArray arrayOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).array();
}

// Reads every role of every row, as a view showing the model would.
inline void readAllRows(const QAbstractItemModel &model)
{
    const QList<int> roles = model.roleNames().keys();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        for (const int role : roles) {
            const QVariant value = model.data(index, role);
            asm volatile("" : : "r"(&value) : "memory");
        }
    }
}

// Images, fonts and the string tables need an application object; offscreen
// keeps the targets free of a display.
inline void startApplication(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    static QGuiApplication *app = new QGuiApplication(*argc, *argv);
    Q_UNUSED(app);
}

} // namespace velstrom::fuzz

// Forces a value to be computed, so the compiler keeps calls made only for
// what they do on the way.
template<typename T> inline void keep(const T &value)
{
    asm volatile("" : : "r"(&value) : "memory");
}
