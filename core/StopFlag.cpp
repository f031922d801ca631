/*
 * Defines the shared stop flag, which starts out false.
 */
#include "core/StopFlag.h"

bool gStopCalculation = false;
