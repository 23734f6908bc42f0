#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

enum MemoryType : int { Physical = 0, PageFile = 1, Virtual = 2 };

// A snapshot of the machine's memory figures, taken when the object is made.
class CMemoryStatus {
public:
    struct Snapshot {
        std::uint32_t memoryLoad = 0; // percent of physical memory in use
        std::uint64_t totalPhys = 0;
        std::uint64_t availPhys = 0;
        std::uint64_t totalPageFile = 0; // physical memory plus swap
        std::uint64_t availPageFile = 0;
        std::uint64_t totalVirtual = 0; // the process's address space
        std::uint64_t availVirtual = 0;
    };
    // Reads the figures; nullopt when they cannot be read.
    using Source = std::function<std::optional<Snapshot>()>;

    // The default source reads /proc/meminfo and /proc/self/status.
    explicit CMemoryStatus(Source source = {});

    std::optional<std::uint64_t> Available(int eMemoryType) const;
    // Available bytes now minus those of the previous snapshot; nothing before
    // the second Refresh or for an unknown kind.
    std::optional<std::int64_t> Change(int eMemoryType) const;
    std::uint32_t Load() const { return current_.memoryLoad; }
    std::optional<std::uint64_t> Total(int eMemoryType) const;

    // "0 bytes", "1 byte", "1,023 bytes", "1.50 KB", "118 MB", "8.00 GB".
    QString FormatBytes(std::uint64_t vntBytes) const;

    // Takes a new snapshot; false (and all figures 0) when the query failed.
    bool Refresh();

    // The system's figures, as the default source reads them.
    static std::optional<Snapshot> systemMemory();
    // Parses /proc/meminfo text and the VmSize of /proc/self/status text.
    static std::optional<Snapshot> parse(const QString& meminfo, const QString& selfStatus);

private:
    Source source_;
    Snapshot current_;
    Snapshot previous_;
};
