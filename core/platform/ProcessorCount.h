#pragma once
// How many threads the process's own work should run on: the processors of
// its CPU set (a job limited by taskset, a container or a cluster scheduler
// gets that many, not the machine's count), or QUOREL_THREADS when it holds
// a positive number. Every pool and parallel loop sizes itself from this.

// At least 1. Read once; later calls answer the same value.
int UsableThreadCount();

// The count from an affinity count and the environment's text (null: none
// set); answers affinity when the text is not a positive number.
int UsableThreadCountFrom(int affinityCount, const char* override);

// Sizes the toolkit's global thread pool, which its parallel maps run on, to
// UsableThreadCount(). Runs by itself when the application object is made.
void SizeGlobalThreadPool();
