#pragma once
// Cache files of parsed CIF files (filled in with the cache step).
#include <string>
#include <cstdint>

class CifDataBlock;
class CifFile;

class CifCache {
public:
    explicit CifCache(std::string folder) : fFolder(std::move(folder)) {}
    bool Enabled() const { return !fFolder.empty(); }
    bool Load(const char*, const CifDataBlock*, CifFile&) { return false; }
    bool Write(const char*, const CifDataBlock*, const CifFile&, std::uint32_t) { return false; }

private:
    std::string fFolder;
};
