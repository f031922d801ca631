#pragma once
// Cache files of parsed CIF files, so that a dictionary is parsed once and then
// loaded. Safe form: the files live in a folder of the user's cache (never beside
// the CIF file), are named and keyed by the canonical path, size and modification
// time of the file and of its dictionary, start with a magic and version line,
// and are never trusted as found: every count and length is checked against the
// bytes left, a load fills scratch blocks that join the file object only when the
// whole cache file was read, and any mismatch is a miss (the file is parsed).
// A cache that cannot be written is no error.
#include <cstdint>
#include <string>

class CifDataBlock;
class CifFile;

class CifCache {
public:
    static constexpr const char* kMagic = "QUORELCIFCACHE 1";

    explicit CifCache(std::string folder) : fFolder(std::move(folder)) {}
    bool Enabled() const { return !fFolder.empty(); }

    // Appends the cached blocks of path (read against dictionary, or alone) to cif;
    // false, with cif unchanged, on any miss.
    bool Load(const char* path, const CifDataBlock* dictionary, CifFile& cif) const;
    // Writes blocks first.. of cif as the cache of path; false when it could not.
    bool Write(const char* path, const CifDataBlock* dictionary, const CifFile& cif, std::uint32_t first) const;

    // The key of a reading: file and dictionary, each by canonical path, size and
    // time; empty when the file cannot be identified.
    static std::string Key(const char* path, const CifDataBlock* dictionary);
    // Where the cache of a key lives.
    std::string PathFor(const std::string& key) const;

private:
    std::string fFolder;
};
