// Large draws split their rows into bands drawn by a few worker threads and
// the calling thread together. A band is a fixed range of rows whatever
// thread takes it, and every row of a draw depends only on its own position,
// so the pixels are the same however the bands fall.
#pragma once

namespace tesra::image {

// Draws rows [first, end) of a draw.
using RowWork = void (*)(void* context, int first, int end);

// Calls work over ranges that cover rows [0, rows) once each, spread over
// the workers (started on first use) and the caller; returns when all have
// run. With no workers, or when another call is under way (another thread's
// or one made from inside work), the caller draws them all itself.
void RunRowsInBands(int rows, RowWork work, void* context);

// Threads drawing bands, the caller included: 0 (the default) as many as
// the machine has processors, otherwise n (at most 16). Running workers
// are stopped; the next split starts the new number.
void SetRowBandThreads(int n);

// Ends and joins the workers (the engine's shut-down); a later split starts
// them again.
void StopRowBandWorkers();

}  // namespace tesra::image
