#pragma once
// The cores this benchmark may run on: the process's CPU set (taskset) or the
// thread override, as the engine's own pools see them.
#include "core/platform/ProcessorCount.h"

inline int BenchCores() { return UsableThreadCount(); }
