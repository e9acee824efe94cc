#pragma once

#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace velstrom {

// The plausible span of one kind of figure a peer reports. Anything outside it
// (a broken sensor's 1e20, -1e20, "nan", "inf") is no reading at all.
struct ReadingRange {
    double min;
    double max;

    static constexpr ReadingRange percent() { return {0, 100}; }
    // No running PC part reaches 1000 °C; above that a sensor is broken.
    static constexpr ReadingRange celsius() { return {-273.15, 1000}; }
    // Up to an exabyte of storage.
    static constexpr ReadingRange gigabytes() { return {0, 1e9}; }
};

// A figure sent as a JSON number or as numeric text (" 48.2 "). Nothing when
// absent, not a number, not finite or outside `range`.
std::optional<double> readingOf(const QVariant &value, ReadingRange range);
std::optional<double> readingOf(const QJsonValue &value, ReadingRange range);

// `value` rounded half away from zero, when the whole number is exactly
// representable (below 2^53 in magnitude); nothing otherwise. Casting a larger
// double to an integer is undefined and shows as a wrapped number.
std::optional<qint64> wholeNumberOf(double value);

// A number as a peer's text field shows it: a whole number below 2^53 without
// fraction or exponent ("1797370450"), anything else as QString::number
// writes it ("12.5", "1e+20", "nan").
QString numberText(double value);

} // namespace velstrom
