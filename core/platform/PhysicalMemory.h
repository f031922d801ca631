#pragma once
// Installed physical memory, read once from the operating system. Tests and
// memory-limit code can pin the answer with SetPhysicalMemoryOverride.
#include <cstdint>

// Bytes of installed memory; 4,000,000,000 when the system cannot tell.
std::uint64_t PhysicalMemoryBytes();

// A non-zero value replaces the system's answer; 0 removes the override.
void SetPhysicalMemoryOverride(std::uint64_t bytes);

constexpr std::uint64_t kFallbackPhysicalMemory = 4000000000ULL;
