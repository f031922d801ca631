// Precompiled for every headless library and its tests: the standard library
// and Qt Core/Gui, no widgets.
#pragma once
#ifdef __cplusplus
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <QtCore>
#include <QtGui>
#endif
