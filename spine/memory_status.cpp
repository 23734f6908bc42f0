/*
 * Reports physical, page-file and virtual memory from a replaceable source, by default
 * /proc/meminfo and /proc/self/status parsed into a Snapshot. Refresh moves the current snapshot
 * to previous_ before loading a new one, so Change compares the last two refreshes. The
 * constructor refreshes once, so Change has something to compare only after a further Refresh.
 * FormatBytes turns byte counts into short localized texts such as "1.50 MB".
 */
#include "spine/memory_status.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>
#include <algorithm>
#include <cmath>

namespace {

// The size of a process's user address space: 47 bits on x86-64 with
// four-level page tables, 48 bits on 64-bit ARM, 4 GiB for 32-bit programs.
std::uint64_t addressSpaceSize() {
    if (QSysInfo::WordSize == 32)
        return std::uint64_t{1} << 32;
    if (QSysInfo::buildCpuArchitecture() == QLatin1String("arm64"))
        return std::uint64_t{1} << 48;
    return std::uint64_t{1} << 47;
}

// "Key:   123 kB" lines as a table of byte counts.
QHash<QString, std::uint64_t> kilobyteFields(const QString& text) {
    QHash<QString, std::uint64_t> fields;
    // Lines without a colon, an empty key, anything other than one number followed by "kB", or an
    // unreadable number are skipped. For example, "MemTotal:  16384 kB" becomes MemTotal =
    // 16777216.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QStringList parts = line.mid(colon + 1).simplified().split(QLatin1Char(' '));
        if (parts.size() != 2 || parts.at(1) != QLatin1String("kB"))
            continue;
        bool ok = false;
        const std::uint64_t kilobytes = parts.at(0).toULongLong(&ok);
        if (ok)
            fields.insert(line.left(colon).trimmed(), kilobytes * 1024);
    }
    return fields;
}

QString readProcFile(const char* path) {
    QFile file(QString::fromLatin1(path));
    // /proc files report a size of 0, so read them to the end.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll());
}

// The digits of n with the locale's group separator between thousands.
QString groupedDigits(std::uint64_t n) {
    const QString digits = QString::number(n);
    const QString separator = QLocale().groupSeparator();
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that begins a group of three counted from the right.
        // With a comma separator, 1234567 gives 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += separator;
        text += digits.at(i);
    }
    return text;
}

} // namespace

CMemoryStatus::CMemoryStatus(Source source)
    : source_(source ? std::move(source) : Source(systemMemory)) {
    Refresh();
}

std::optional<std::uint64_t> CMemoryStatus::Available(int eMemoryType) const {
    switch (eMemoryType) {
    case Physical:
        return current_.availPhys;
    case PageFile:
        return current_.availPageFile;
    case Virtual:
        return current_.availVirtual;
    default:
        // Any code other than the three memory types gives nullopt.
        return std::nullopt;
    }
}

std::optional<std::uint64_t> CMemoryStatus::Total(int eMemoryType) const {
    switch (eMemoryType) {
    case Physical:
        return current_.totalPhys;
    case PageFile:
        return current_.totalPageFile;
    case Virtual:
        return current_.totalVirtual;
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> CMemoryStatus::Change(int eMemoryType) const {
    std::uint64_t before = 0;
    switch (eMemoryType) {
    case Physical:
        before = previous_.availPhys;
        break;
    case PageFile:
        before = previous_.availPageFile;
        break;
    case Virtual:
        before = previous_.availVirtual;
        break;
    default:
        return std::nullopt;
    }
    if (before == 0) // no previous snapshot yet, or it failed
        return std::nullopt;
    // Positive when more memory is available now than at the previous refresh.
    return static_cast<std::int64_t>(*Available(eMemoryType)) - static_cast<std::int64_t>(before);
}

QString CMemoryStatus::FormatBytes(std::uint64_t vntBytes) const {
    const std::uint64_t n = vntBytes;
    // Below 1024 the exact count is shown, singular only for 1: "1 byte", "1,000 bytes".
    if (n < 1024)
        return groupedDigits(n) + (n == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    std::uint64_t divisor = 1024;
    QString suffix = QStringLiteral(" KB");
    // The largest unit whose size n reaches is chosen; anything from 1024 up to 1 MiB stays in KB.
    if (n >= (std::uint64_t{1} << 40)) {
        divisor = std::uint64_t{1} << 40;
        suffix = QStringLiteral(" TB");
    } else if (n >= (std::uint64_t{1} << 30)) {
        divisor = std::uint64_t{1} << 30;
        suffix = QStringLiteral(" GB");
    } else if (n >= (std::uint64_t{1} << 20)) {
        divisor = std::uint64_t{1} << 20;
        suffix = QStringLiteral(" MB");
    }

    // v = n / divisor rounded to four decimals, held exactly as v * 10^4.
    // Working in integers keeps the later roundings free of binary fractions
    // (a 10.05 must round to 10.1, not to 10.0). Ties go away from zero.
    const std::uint64_t whole = n / divisor;
    const std::uint64_t rest = n % divisor; // < 2^40, so rest * 20000 fits
    // Adding divisor before dividing by 2 * divisor rounds rest / divisor to four decimals, with
    // halves going up. For 1.5 MiB, whole is 1 and rest is 524288, giving v4 = 15000.
    const std::uint64_t v4 = whole * 10000 + (rest * 20000 + divisor) / (2 * divisor);

    const QString point = QLocale().decimalPoint();
    QString number;
    if (v4 >= 1000000) { // v >= 100: "0"
        // Rounded to whole units: v4 = 1234567 (123.4567) gives 123.
        number = QString::number((v4 + 5000) / 10000);
    } else if (v4 >= 100000) { // 10 <= v < 100: "0.0"
        // v4 = 100500 (10.05) gives 101 tenths, shown as 10.1.
        const std::uint64_t tenths = (v4 + 500) / 1000;
        number = QString::number(tenths / 10) + point + QString::number(tenths % 10);
    } else { // v < 10: "0.00", cut to four characters (9.999 gives 10.00, then 10.0)
        // v4 = 15000 gives 150 hundredths, shown as 1.50, which truncate leaves unchanged.
        const std::uint64_t hundredths = (v4 + 50) / 100;
        number = QString::number(hundredths / 100) + point +
                 QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
        number.truncate(4);
    }
    return number + suffix;
}

bool CMemoryStatus::Refresh() {
    // previous_ takes the old figures even when the new query fails. A failure leaves current_
    // reset to Snapshot{} rather than holding stale figures.
    previous_ = current_;
    current_ = Snapshot{};
    std::optional<Snapshot> figures;
    try {
        figures = source_();
    } catch (...) {
        // A source that fails outright counts as a failed query.
    }
    if (!figures)
        return false;
    current_ = *figures;
    return true;
}

std::optional<CMemoryStatus::Snapshot> CMemoryStatus::systemMemory() {
    return parse(readProcFile("/proc/meminfo"), readProcFile("/proc/self/status"));
}

std::optional<CMemoryStatus::Snapshot> CMemoryStatus::parse(const QString& meminfo,
                                                            const QString& selfStatus) {
    const QHash<QString, std::uint64_t> memory = kilobyteFields(meminfo);
    const QHash<QString, std::uint64_t> process = kilobyteFields(selfStatus);
    const auto total = memory.constFind(QStringLiteral("MemTotal"));
    const auto available = memory.constFind(QStringLiteral("MemAvailable"));
    const auto mapped = process.constFind(QStringLiteral("VmSize"));
    // All three fields are required, and MemTotal must be nonzero because memoryLoad divides by
    // it.
    if (total == memory.cend() || available == memory.cend() || mapped == process.cend() ||
        *total == 0)
        return std::nullopt;

    Snapshot s;
    s.totalPhys = *total;
    // Clamping available to the total keeps totalPhys - availPhys from wrapping around below.
    s.availPhys = std::min(*available, *total);
    // Swap adds to both page-file figures, and a missing swap line counts as 0 through value().
    s.totalPageFile = s.totalPhys + memory.value(QStringLiteral("SwapTotal"));
    s.availPageFile = s.availPhys + memory.value(QStringLiteral("SwapFree"));
    s.totalVirtual = addressSpaceSize();
    // Free virtual space is the address space minus the process's VmSize, floored at 0.
    s.availVirtual = *mapped < s.totalVirtual ? s.totalVirtual - *mapped : 0;
    // The share of physical memory in use, rounded to the nearest percent: 16 GiB total with 4 GiB
    // available gives 75.
    s.memoryLoad = static_cast<std::uint32_t>(std::lround(
        static_cast<double>(s.totalPhys - s.availPhys) * 100.0 / static_cast<double>(s.totalPhys)));
    return s;
}
