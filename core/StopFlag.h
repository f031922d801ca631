#pragma once
// The one process-wide stop flag: progress and stop dialogs clear it when they
// open and set it from their stop buttons; long loops test it after each
// progress update. Interface thread only.
extern bool gStopCalculation;
