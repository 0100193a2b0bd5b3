#pragma once

// Waiting for the late answers a test expects to change nothing. Every HTTP
// answer of the process comes in on one network thread and reaches the
// application thread through one queue, in the order it arrived.

namespace ovtest {

class TestHttpServer;

// Sends a request of its own to |server| through the network thread and
// waits until its answer has reached the application thread. An answer
// that had left |server| before the call (TestHttpServer::WaitForAnswersGone)
// was handed over before it, so a check after this sees what it did.
void WaitForNetworkTurn(const TestHttpServer& server);

}  // namespace ovtest
