// Precompiled for the tests of window libraries: the window layer's set plus GoogleTest.
#pragma once
#include "pch_ui.h"
#ifdef __cplusplus
#include <gtest/gtest.h>
#endif
