#pragma once

// Host mappings the person gave on the browser's command line
// (--connect-to): every later request of the plug-in to one of those hosts
// and ports connects to the given address instead, as libcurl's connect-to
// does. The browser stand-in hands them over before it opens anything; the
// mapping changes where a request connects, never what it asks for or whom
// it trusts (TLS still checks the requested name).
//
// Threading: any thread; the settings table publishes the change.

extern "C" {
// |entries| (UTF-8) are "host:port:connect-host:connect-port" entries
// separated by blanks; they replace any given before. 0 when taken, 1 for a
// null argument.
__attribute__((visibility("default"))) int OrvellaSetConnectTo(const char* entries);
}
