// Large draws split their rows into bands drawn by a few worker threads and
// the calling thread together. A band is a fixed range of rows whatever
// thread takes it, and every row of a draw depends only on its own position,
// so the pixels are the same however the bands fall.
//
// The workers are started with the engine and ended with it, never on the
// way through a draw, and nothing they run takes tracked memory or writes
// the log: what a run allocates and logs does not depend on which thread
// drew which band, or on when the threads came up.
#pragma once

namespace tesra::image {

// Draws rows [first, end) of a draw.
using RowWork = void (*)(void* context, int first, int end);

// Calls work over ranges that cover rows [0, rows) once each, spread over
// the workers and the caller; returns when all have run. With no workers
// (not started, or a forked child of the process that started them), or
// when another call is under way (another thread's or one made from inside
// work), the caller draws them all itself.
void RunRowsInBands(int rows, RowWork work, void* context);

// Starts the workers if they are not running: one fewer than the threads
// drawing bands (see SetRowBandThreads). Returns the number running.
int StartRowBandWorkers();

// Ends and joins the workers (the engine's shut-down). In a forked child
// the parent's workers are only forgotten.
void StopRowBandWorkers();

// Threads drawing bands, the caller included: 0 as many as the machine has
// processors, otherwise n (at most 16); 1, the caller alone, until set.
// Running workers are replaced by the new number at once.
void SetRowBandThreads(int n);

// How many workers are running in this process.
int RowBandWorkers();

}  // namespace tesra::image
