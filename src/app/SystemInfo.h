// The computer's information shown by the About window, read on Linux:
//   operating system  the kernel's name and the first three numbers of its release
//                     ("Linux  (6.1.0)", from uname)
//   processor type    the numbers a native program on Windows reads for this processor
//                     (see ProcessorIdentity below), from /proc/cpuinfo
//   processor speed   the time-stamp counter counted over half a second; where there is no
//                     counter, the clock the kernel reports (cpufreq, then /proc/cpuinfo)
//   memory            total and available physical memory from /proc/meminfo
// Everything but the speed measurement returns at once; the measurement blocks for about
// 510 ms and is meant for a worker thread.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace vilkora {

// Processor type and revision as Windows reports them for the processor:
//   x86-64        type 8664 (an x86-64 processor); revision = model * 256 + stepping
//   32-bit x86    type 386 or 486 for those families, else 586 (Pentium class);
//                 revision = model * 256 + stepping
//   other         type 0; revision = CPU variant * 256 + CPU revision where /proc/cpuinfo
//                 has them (ARM), else 0
struct TProcessorIdentity {
  int Type = 0;
  int Revision = 0;
};
TProcessorIdentity ProcessorIdentity(const QString& architecture, const QString& cpuInfo);

// "1.2.3" from a kernel release such as "6.1.0-18-amd64" or "5.10"; missing numbers are 0.
QString KernelVersionNumbers(const QString& release);

struct TMemoryStatus {
  uint64_t TotalBytes = 0;
  uint64_t AvailableBytes = 0;
  // The share of physical memory in use, rounded to a whole percent.
  int LoadPercent() const;
};
// From the text of /proc/meminfo; nothing when it lacks the total.
std::optional<TMemoryStatus> ParseMemInfo(const QString& memInfo);

// The five lines of the About window, formatted with locale where it has a say.
QString OperatingSystemText();
QString ProcessorTypeText();
QString PhysicalMemoryText(const TMemoryStatus& status, const QLocale& locale);  // "#,### KB"
QString MemoryLoadText(const TMemoryStatus& status);                             // "42 %"
QString ProcessorSpeedText(double megahertz, const QLocale& locale);             // "%f MHz"
std::optional<TMemoryStatus> ReadMemoryStatus();

// Measures the processor's clock in MHz: raises the calling thread to real-time priority where
// permitted, sleeps 10 ms, counts the time-stamp counter over 500 ms, restores the priority.
// Blocks the caller for about 510 ms.
double MeasureProcessorSpeed();

}  // namespace vilkora
