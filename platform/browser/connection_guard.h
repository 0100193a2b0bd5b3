#pragma once

// A check on every socket the HTTP clients open. Test programs switch it on
// so that nothing they run ever connects outside this machine, whatever a
// configuration, a redirect or a page asks for; a refused connection fails
// the transfer and is reported to the handler. Off in the product.

#include <string>

namespace ovp {

// Called on the transfer's thread with the address refused ("1.2.3.4:80").
using RefusedConnectionHandler = void (*)(const std::string& address);

// With a handler, connections to anything but a loopback address (or a
// local socket) are refused; null switches the check off. Gives the
// handler it replaces. Any thread.
RefusedConnectionHandler KeepConnectionsLocal(RefusedConnectionHandler handler);
bool ConnectionsKeptLocal();

// Puts the check on a libcurl easy handle (a CURL*). Every HTTP client of
// the system calls it on each handle it makes.
void GuardConnections(void* curl);

}  // namespace ovp
