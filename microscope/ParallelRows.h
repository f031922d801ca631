#pragma once
// Splits rows 0..rows-1 into blocks and runs them on the global thread pool,
// returning when all are done. For per-pixel maps whose rows are independent.
#include <functional>

// fn(begin, end) handles rows begin..end-1; it runs on pool threads, so it must
// not touch the event loop. Small jobs (fewer rows than minRowsPerBlock * 2) run
// on the calling thread.
void RunRowBlocks(int rows, const std::function<void(int begin, int end)>& fn, int minRowsPerBlock = 8);
