#pragma once

#include <QList>

namespace velstrom {

// Replaces a list model's rows so that delegates survive updates: when the
// ids and their order stay, only rows that differ are reported through
// `changed(row)`; otherwise `reset(apply)` wraps `apply()`, which stores the
// new rows, in the model's reset. Rows need `id` and operator==.
template<typename Row, typename Reset, typename Changed>
void replaceKeyedRows(QList<Row> &rows, QList<Row> next, Reset reset, Changed changed)
{
    bool sameIds = next.size() == rows.size();
    for (qsizetype i = 0; sameIds && i < next.size(); ++i)
        sameIds = next.at(i).id == rows.at(i).id;
    if (!sameIds) {
        reset([&] { rows = std::move(next); });
        return;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next.at(i) == rows.at(i))
            continue;
        rows[i] = next.at(i);
        changed(static_cast<int>(i));
    }
}

} // namespace velstrom
