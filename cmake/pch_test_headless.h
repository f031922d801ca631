// Precompiled for the tests of headless libraries: the headless set plus GoogleTest.
#pragma once
#include "pch_headless.h"
#ifdef __cplusplus
#include <gtest/gtest.h>
#endif
