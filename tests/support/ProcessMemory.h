#pragma once
// This process's memory as the kernel reports it (/proc/self), for tests and benchmarks
// that bound it. 0 where the kernel has no such report.
#include <QtGlobal>

class ProcessMemory {
public:
    // Resident memory now (VmRSS), in bytes.
    static qint64 Resident();
    // The highest resident memory since the start or the last ResetPeak (VmHWM), in bytes.
    static qint64 Peak();
    // Starts the peak again from the present resident memory.
    static void ResetPeak();
};
