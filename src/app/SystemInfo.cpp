/*
 * Gathers the About window's system facts from uname, /proc/cpuinfo, /proc/meminfo and sysfs, and
 * turns them into display text. The parsers take text arguments, so they can be used apart from
 * the files they normally read. On x86 the processor speed is measured with the time-stamp
 * counter, under briefly raised thread priority. Elsewhere it falls back to the clock the kernel
 * reports. All reads are blocking file reads, and an unreadable file acts as empty text.
 */
#include "SystemInfo.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <chrono>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// Set only for x86 targets. It picks the counting measurement over the reported-clock fallback.
#define VILKORA_HAS_TIME_STAMP_COUNTER 1
#endif

namespace vilkora {

namespace {

// An unopenable file yields an empty string, so parsers see no lines and report their "missing"
// result.
QString ReadTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The value of "key : value" in the first block of a /proc/cpuinfo text; -1 when missing.
int CpuInfoNumber(const QString& cpuInfo, const QString& key) {
  for (const QString& line : cpuInfo.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) break;  // end of the first processor's block
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0 || line.left(colon).trimmed() != key) continue;
    bool ok = false;
    // Base 0 accepts both decimal and hex. "model : 158" gives 158, and "CPU variant : 0x1" gives
    // 1.
    const int value = line.mid(colon + 1).trimmed().toInt(&ok, 0);
    return ok ? value : -1;
  }
  return -1;
}

// Missing values (-1) count as 0. Model 158 with stepping 10 gives 158*256+10 = 40458.
int RevisionFrom(int high, int low) {
  return std::max(high, 0) * 256 + std::max(low, 0);
}

#ifdef VILKORA_HAS_TIME_STAMP_COUNTER
// Real-time priority for the measuring thread where the system permits it; the previous
// scheduling is restored when the object goes out of scope.
class TRaisedThreadPriority {
 public:
  // Only a successfully read old scheduling is restored later. The raise itself may be refused
  // without privilege; that result is ignored, and measuring then runs at normal priority.
  TRaisedThreadPriority() {
    FSaved = pthread_getschedparam(pthread_self(), &FPolicy, &FParam) == 0;
    if (!FSaved) return;
    sched_param raised{};
    raised.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised);
  }
  ~TRaisedThreadPriority() {
    if (FSaved) pthread_setschedparam(pthread_self(), FPolicy, &FParam);
  }
  TRaisedThreadPriority(const TRaisedThreadPriority&) = delete;
  TRaisedThreadPriority& operator=(const TRaisedThreadPriority&) = delete;

 private:
  bool FSaved = false;
  int FPolicy = SCHED_OTHER;
  sched_param FParam{};
};

#else
// The clock the kernel reports, for processors without a time-stamp counter.
double ReportedProcessorClock() {
  bool ok = false;
  // cpuinfo_max_freq is in kilohertz, so 3600000 becomes 3600 MHz.
  const double kilohertz =
      ReadTextFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
          .trimmed()
          .toDouble(&ok);
  if (ok && kilohertz > 0) return kilohertz / 1000.0;
  // Compiled once. MultilineOption lets ^ match at each line start, and the first match, the first
  // processor listed, is used.
  static const QRegularExpression cpuMhz(QStringLiteral(R"(^cpu MHz\s*:\s*([0-9.]+))"),
                                         QRegularExpression::MultilineOption);
  const auto match = cpuMhz.match(ReadTextFile(QStringLiteral("/proc/cpuinfo")));
  return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}
#endif

}  // namespace

TProcessorIdentity ProcessorIdentity(const QString& architecture, const QString& cpuInfo) {
  const int model = CpuInfoNumber(cpuInfo, QStringLiteral("model"));
  const int stepping = CpuInfoNumber(cpuInfo, QStringLiteral("stepping"));
  // "x86_64" and "i386" are the names QSysInfo uses for these architectures.
  if (architecture == QLatin1String("x86_64")) return {8664, RevisionFrom(model, stepping)};
  if (architecture == QLatin1String("i386")) {
    const int family = CpuInfoNumber(cpuInfo, QStringLiteral("cpu family"));
    // Family 5 and above, and a missing family (-1), all count as 586.
    const int type = family == 3 ? 386 : family == 4 ? 486 : 586;
    return {type, RevisionFrom(model, stepping)};
  }
  const int variant = CpuInfoNumber(cpuInfo, QStringLiteral("CPU variant"));
  const int revision = CpuInfoNumber(cpuInfo, QStringLiteral("CPU revision"));
  return {0, RevisionFrom(variant, revision)};
}

QString KernelVersionNumbers(const QString& release) {
  // Up to three dot-separated leading numbers. "6.1.0-18-amd64" gives 6, 1, 0, and "5.10" leaves
  // the third group empty.
  static const QRegularExpression leading(QStringLiteral(R"(^(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
  const auto match = leading.match(release);
  QStringList numbers;
  for (int i = 1; i <= 3; ++i) {
    const QString part = match.captured(i);
    // Empty groups become 0, and toLongLong drops leading zeros ("06" becomes 6). A release with
    // no leading digit gives "0.0.0".
    numbers << (part.isEmpty() ? QStringLiteral("0") : QString::number(part.toLongLong()));
  }
  return numbers.join(QLatin1Char('.'));
}

int TMemoryStatus::LoadPercent() const {
  // A zero total gives 0 rather than dividing by zero.
  if (TotalBytes == 0) return 0;
  // Clamping keeps used at 0 when available exceeds total. With 16 GiB total and 4 GiB available,
  // used is 12 GiB, giving 75.
  const uint64_t used = TotalBytes - std::min(AvailableBytes, TotalBytes);
  return static_cast<int>(
      std::lround(100.0 * static_cast<double>(used) / static_cast<double>(TotalBytes)));
}

std::optional<TMemoryStatus> ParseMemInfo(const QString& memInfo) {
  std::optional<uint64_t> total;
  std::optional<uint64_t> available;
  uint64_t freeKb = 0;
  uint64_t buffersKb = 0;
  uint64_t cachedKb = 0;
  for (const QString& line : memInfo.split(QLatin1Char('\n'))) {
    // simplified collapses the column spacing, so "MemTotal:   16318412 kB" splits into
    // "MemTotal:", "16318412" and "kB".
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    bool ok = false;
    const uint64_t kilobytes = parts[1].toULongLong(&ok);
    if (!ok) continue;
    if (parts[0] == QLatin1String("MemTotal:"))
      total = kilobytes;
    else if (parts[0] == QLatin1String("MemAvailable:"))
      available = kilobytes;
    else if (parts[0] == QLatin1String("MemFree:"))
      freeKb = kilobytes;
    else if (parts[0] == QLatin1String("Buffers:"))
      buffersKb = kilobytes;
    else if (parts[0] == QLatin1String("Cached:"))
      cachedKb = kilobytes;
  }
  // Without MemTotal no percentage can be formed, so the caller gets nothing.
  if (!total) return std::nullopt;
  // Kernels before 3.14 have no MemAvailable; free memory plus caches comes closest.
  const uint64_t availableKb = available.value_or(freeKb + buffersKb + cachedKb);
  // /proc/meminfo counts in kB, converted here to bytes.
  return TMemoryStatus{*total * 1024, availableKb * 1024};
}

QString OperatingSystemText() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return QStringLiteral("%1  (%2)")
      .arg(QString::fromLocal8Bit(names.sysname),
           KernelVersionNumbers(QString::fromLocal8Bit(names.release)));
}

QString ProcessorTypeText() {
  const TProcessorIdentity identity = ProcessorIdentity(
      QSysInfo::currentCpuArchitecture(), ReadTextFile(QStringLiteral("/proc/cpuinfo")));
  // For example, "8664  Rev. 40458".
  return QStringLiteral("%1  Rev. %2").arg(identity.Type).arg(identity.Revision);
}

QString PhysicalMemoryText(const TMemoryStatus& status, const QLocale& locale) {
  QLocale grouping(locale);
  // Group separators are switched on even if the caller's locale omits them.
  grouping.setNumberOptions(QLocale::DefaultNumberOptions);
  const uint64_t kilobytes = status.TotalBytes / 1024;
  // "#,###" shows no digit at all for zero.
  return (kilobytes == 0 ? QString() : grouping.toString(static_cast<qulonglong>(kilobytes))) +
         QStringLiteral(" KB");
}

QString MemoryLoadText(const TMemoryStatus& status) {
  return QStringLiteral("%1 %").arg(status.LoadPercent());
}

QString ProcessorSpeedText(double megahertz, const QLocale& locale) {
  QLocale plain(locale);
  // No grouping, two decimals, and the locale's decimal mark. 2400.5 shows as "2400.50 MHz" in the
  // C locale and "2400,50 MHz" with a decimal comma.
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(megahertz, 'f', 2) + QStringLiteral(" MHz");
}

std::optional<TMemoryStatus> ReadMemoryStatus() {
  return ParseMemInfo(ReadTextFile(QStringLiteral("/proc/meminfo")));
}

double MeasureProcessorSpeed() {
#ifdef VILKORA_HAS_TIME_STAMP_COUNTER
  using Clock = std::chrono::steady_clock;
  uint64_t counted = 0;
  Clock::duration elapsed{};
  {
    TRaisedThreadPriority raised;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The clock is read before the counter and after it at the end, so the wall time brackets the
    // counted span.
    const Clock::time_point startTime = Clock::now();
    const uint64_t start = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Unsigned subtraction keeps the difference correct even across a counter wraparound.
    counted = __rdtsc() - start;
    elapsed = Clock::now() - startTime;
  }
  // Divided by the time that really passed rather than the 500 ms asked for, and with the
  // full 64-bit difference, so oversleeping and clocks above 8.6 GHz do not distort it.
  const double microseconds = std::chrono::duration<double, std::micro>(elapsed).count();
  // Ticks per microsecond equal MHz. 1,800,000,000 ticks over 500,000 µs gives 3600.
  return microseconds > 0 ? static_cast<double>(counted) / microseconds : 0.0;
#else
  return ReportedProcessorClock();
#endif
}

}  // namespace vilkora
