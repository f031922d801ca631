// Precompiled for every window and dialog library: the headless set plus Qt Widgets.
#pragma once
#include "pch_headless.h"
#ifdef __cplusplus
#include <QtWidgets>
#endif
