/*
 * Reads the load, memory, temperature, volumes and uptime of the Linux machine it runs on from
 * /proc, /sys and Qt, and shapes them into the JSON of the stats and system info answers. A value
 * that cannot be read becomes a zero, a "--" or a fallback, so the answer keeps its keys. The CPU
 * load is a difference between two readings, so the object carries the last sample, its age and
 * the last result from call to call. In steady mode the first stats answer is kept and repeated.
 */
#include "machine_figures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <cmath>

namespace velstrom::sim {

namespace {

// A file that is missing or may not be read gives an empty array. The callers rely on this: their
// parsing then finds no field and they fall back.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Rounds to one decimal: 41.67 becomes 416.7, then 417, then 41.7.
double round1(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// Zero stands for a line that was not found; stats() tests the total before dividing by it.
struct Memory {
    double totalKb = 0;
    double availableKb = 0;
};

Memory readMemory()
{
    Memory memory;
    for (const QByteArray &line : readFile(QStringLiteral("/proc/meminfo")).split('\n')) {
        // simplified() folds the padding, so "MemTotal:       16384000 kB" splits into the label,
        // 16384000 and the unit. Without it the second field would be empty.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields.at(0) == "MemTotal:")
            memory.totalKb = fields.at(1).toDouble();
        else if (fields.at(0) == "MemAvailable:")
            memory.availableKb = fields.at(1).toDouble();
    }
    return memory;
}

// The CPU package temperature when a sensor exposes one: a thermal zone of a
// CPU type, else a hwmon chip known to be the CPU's.
std::optional<double> cpuTemperature()
{
    const QDir thermal(QStringLiteral("/sys/class/thermal"));
    for (const QString &zone : thermal.entryList({QStringLiteral("thermal_zone*")}, QDir::Dirs | QDir::System)) {
        const QString type = QString::fromLatin1(readFile(thermal.filePath(zone + QStringLiteral("/type")))).trimmed();
        // "x86_pkg_temp" passes by its "pkg", in any case of letters, while "acpitz" must match in
        // full. Zones of other types are skipped so that their temperature is not shown as the
        // CPU's.
        if (!type.contains(QLatin1String("pkg"), Qt::CaseInsensitive)
            && !type.contains(QLatin1String("cpu"), Qt::CaseInsensitive) && type != QLatin1String("acpitz"))
            continue;
        bool ok = false;
        // The kernel gives thousandths of a degree, so 47000 becomes 47.0. A failed read, a zero
        // or a negative value moves on to the next zone rather than ending the search.
        const double milli = readFile(thermal.filePath(zone + QStringLiteral("/temp"))).trimmed().toDouble(&ok);
        if (ok && milli > 0)
            return milli / 1000.0;
    }
    const QDir hwmon(QStringLiteral("/sys/class/hwmon"));
    static const QSet<QString> cpuChips = {QStringLiteral("coretemp"), QStringLiteral("k10temp"),
        QStringLiteral("zenpower"), QStringLiteral("cpu_thermal")};
    for (const QString &chip : hwmon.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = QString::fromLatin1(readFile(hwmon.filePath(chip + QStringLiteral("/name")))).trimmed();
        // Unlike the zone types, chip names must match one of the set exactly. Only the chip's
        // first temperature input is read.
        if (!cpuChips.contains(name))
            continue;
        bool ok = false;
        const double milli = readFile(hwmon.filePath(chip + QStringLiteral("/temp1_input"))).trimmed().toDouble(&ok);
        if (ok && milli > 0)
            return milli / 1000.0;
    }
    return std::nullopt;
}

// Takes the first "model name" line, as the file repeats it for each logical CPU. Some
// architectures have no such line, and then the architecture's name is returned.
QString cpuModel()
{
    for (const QByteArray &line : readFile(QStringLiteral("/proc/cpuinfo")).split('\n')) {
        if (line.startsWith("model name")) {
            const qsizetype colon = line.indexOf(':');
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

// "2d 4h 12m" since boot, or "--" when the system does not say.
QString uptimeText()
{
    bool ok = false;
    // The file holds two numbers and the first is the time since boot. Its fraction is cut off, so
    // 187920.55 becomes 187920.
    const qint64 seconds
        = static_cast<qint64>(readFile(QStringLiteral("/proc/uptime")).split(' ').value(0).toDouble(&ok));
    if (!ok)
        return QStringLiteral("--");
    // For 187920 seconds this gives 2 days; the remaining 15120 seconds hold 4 full hours, and the
    // 720 seconds beyond the last full hour make 12 minutes.
    const qint64 days = seconds / 86400;
    const qint64 hours = seconds % 86400 / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    if (days > 0)
        return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
    // Below one day the day part is left out: 3900 seconds reads "1h 5m".
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

// The volumes as the showcase import reads them: a name and a size text.
QJsonArray namedDrives(const QJsonArray &drives)
{
    // Works on copies of the entries from drives() and keeps their other keys. "total" changes
    // from a number to a text such as "512.1 GB", which is why it is built from "total_gb".
    QJsonArray named;
    for (const QJsonValue &drive : drives) {
        QJsonObject entry = drive.toObject();
        entry.insert(QStringLiteral("name"), entry.value(QStringLiteral("drive")).toString());
        entry.insert(
            QStringLiteral("total"), QStringLiteral("%1 GB").arg(entry.value(QStringLiteral("total_gb")).toDouble()));
        named.append(entry);
    }
    return named;
}

} // namespace

// Takes a first sample at once, so that the first cpuLoad() has something to subtract from. The
// timer starts with it and measures the age of that sample.
MachineFigures::MachineFigures(bool steady)
    : m_lastSample(readCpu())
    , m_steady(steady)
{
    m_sinceSample.start();
}

// Sums the first line of /proc/stat, which covers all CPUs together; field 0 is its label. The
// counters run since boot, so one sample alone says nothing about the present load. An unreadable
// file leaves both sums at zero.
MachineFigures::CpuSample MachineFigures::readCpu()
{
    const QByteArray stat = readFile(QStringLiteral("/proc/stat"));
    const QList<QByteArray> fields = stat.left(stat.indexOf('\n')).simplified().split(' ');
    CpuSample sample;
    // cpu user nice system idle iowait irq softirq steal
    for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
        const quint64 value = fields.at(i).toULongLong();
        sample.total += value;
        // Fields 4 and 5 are idle and iowait, which count towards the total but not as work. The
        // loop stops at 8 because the guest times after it are already contained in user and nice.
        if (i != 4 && i != 5)
            sample.busy += value;
    }
    return sample;
}

// The share of busy time since the last sample: if the total grew by 200 ticks and the busy part
// by 50, the load is 25.0. Callers share the one sample, so a call soon after another gets the
// same figure.
double MachineFigures::cpuLoad()
{
    // Figures over less than a quarter second are noise; keep the last one.
    if (m_sinceSample.elapsed() < 250)
        return m_lastLoad;
    const CpuSample now = readCpu();
    const quint64 total = now.total - m_lastSample.total;
    // No ticks between the samples would mean a division by zero, so the previous load is kept.
    if (total > 0)
        m_lastLoad = round1(100.0 * double(now.busy - m_lastSample.busy) / double(total));
    m_lastSample = now;
    m_sinceSample.restart();
    return m_lastLoad;
}

QJsonArray MachineFigures::drives()
{
    static const QSet<QByteArray> skipped
        = {"tmpfs", "devtmpfs", "overlay", "squashfs", "proc", "sysfs", "cgroup2", "ramfs"};
    QJsonArray list;
    QSet<QByteArray> seenDevices;
    // Memory-backed and virtual file systems are left out, as are volumes without a size, which
    // also keeps the percentage from dividing by zero.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0
            || skipped.contains(volume.fileSystemType()))
            continue;
        // One device can be mounted at several places, for example through bind mounts. Only the
        // first mount is listed, so its space is not counted twice.
        if (seenDevices.contains(volume.device()))
            continue;
        seenDevices.insert(volume.device());
        // Decimal gigabytes, 1e9 bytes each, while the memory figures below use the binary unit.
        const double total = double(volume.bytesTotal()) / 1e9;
        const double used = double(volume.bytesTotal() - volume.bytesFree()) / 1e9;
        list.append(QJsonObject {
            {QStringLiteral("drive"), volume.rootPath()},
            {QStringLiteral("total"), round1(total)},
            {QStringLiteral("used"), round1(used)},
            // The names the desktop's storage card reads.
            {QStringLiteral("total_gb"), round1(total)},
            {QStringLiteral("used_gb"), round1(used)},
            {QStringLiteral("free"), round1(total - used)},
            {QStringLiteral("percent"), round1(total > 0 ? 100.0 * used / total : 0)},
        });
    }
    return list;
}

// In steady mode the first answer is returned unchanged from then on, uptime and load included,
// and no file is read again.
QJsonObject MachineFigures::stats()
{
    if (m_steady && !m_steadyStats.isEmpty())
        return m_steadyStats;
    const Memory memory = readMemory();
    // Based on the available memory, not the free one, so caches the kernel can give back do not
    // count as used.
    const double usedKb = memory.totalKb - memory.availableKb;
    QJsonObject stats {
        {QStringLiteral("online"), true},
        {QStringLiteral("cpu"), cpuLoad()},
        {QStringLiteral("ram"), round1(memory.totalKb > 0 ? 100.0 * usedKb / memory.totalKb : 0)},
        {QStringLiteral("ram_used"), round1(usedKb / 1048576.0)},
        {QStringLiteral("ram_total"), round1(memory.totalKb / 1048576.0)},
        // No GPU sensor is read here.
        {QStringLiteral("gpu_usage"), 0},
        {QStringLiteral("gpu_temp"), 0},
        {QStringLiteral("drives"), drives()},
        {QStringLiteral("uptime"), uptimeText()},
    };
    // Both keys are present either way; the flag tells a reader that a 0 means no sensor and not a
    // measured temperature.
    if (const std::optional<double> temp = cpuTemperature()) {
        stats.insert(QStringLiteral("cpu_temp"), round1(*temp));
        stats.insert(QStringLiteral("cpu_temp_reliable"), true);
    } else {
        stats.insert(QStringLiteral("cpu_temp"), 0);
        stats.insert(QStringLiteral("cpu_temp_reliable"), false);
    }
    if (m_steady)
        m_steadyStats = stats;
    return stats;
}

// Read anew on each call, also in steady mode. The memory appears twice: 16384000 kB is 15.625,
// given as 15.6 in "ram_total_gb" and as the text "16 GB" in "ram_total".
QJsonObject MachineFigures::systemInfo()
{
    const Memory memory = readMemory();
    return {
        {QStringLiteral("hostname"), QSysInfo::machineHostName()},
        {QStringLiteral("os"), QSysInfo::prettyProductName()},
        {QStringLiteral("cpu"), cpuModel()},
        {QStringLiteral("cores"), QThread::idealThreadCount()},
        {QStringLiteral("ram_total_gb"), round1(memory.totalKb / 1048576.0)},
        {QStringLiteral("gpu"), QString()},
        {QStringLiteral("drives"), namedDrives(drives())},
        // What the profile showcase imports; "--" where this machine does not
        // tell (no GPU or memory module is read here).
        {QStringLiteral("cpu_model"), cpuModel()},
        {QStringLiteral("gpu_model"), QStringLiteral("--")},
        {QStringLiteral("gpu_vram"), QStringLiteral("--")},
        {QStringLiteral("ram_total"), QStringLiteral("%1 GB").arg(std::round(memory.totalKb / 1048576.0))},
        {QStringLiteral("ram_type"), QStringLiteral("--")},
        {QStringLiteral("ram_speed"), QStringLiteral("--")},
    };
}

} // namespace velstrom::sim
