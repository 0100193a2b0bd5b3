#pragma once

// Running queues until nothing is left, without sleeping.

namespace lumetra {
class ThreadQueue;
class WorkerPool;
}  // namespace lumetra

namespace ovtest {

// Dispatches every message that is ready for the calling thread now (sent,
// posted, paint and due timers; a worker queue of this thread included)
// until none is left, or |limit| were dispatched. Returns how many ran. A
// pending quit is left in place.
int RunUntilIdle(int limit = 100000);

// Returns once every task posted to |queue| before the call has run, and for
// the application queue also every task those posted, until it is empty, and
// every message its thread had queued.
// The caller's own messages are served meanwhile. |queue| must be run by
// another thread.
void FlushQueue(lumetra::ThreadQueue* queue);

// Returns once every task posted to the one-thread |pool| before the call
// has run.
void FlushPool(lumetra::WorkerPool* pool);

}  // namespace ovtest
