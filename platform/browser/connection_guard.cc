/*
 * Decides, for each socket libcurl is about to open, whether its address may be reached. One
 * process-wide handler is both the switch and the receiver of refusals. OpenSocket reads it at
 * connection time, so switching the check on also covers handles guarded earlier.
 */
#include "platform/browser/connection_guard.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>

namespace ovp {

namespace {

std::atomic<RefusedConnectionHandler> g_handler{nullptr};

// Fills |text| with the address for the report, except for a local socket.
bool IsLocalAddress(const curl_sockaddr& address, std::string& text) {
  char name[INET6_ADDRSTRLEN] = {};
  switch (address.family) {
    case AF_UNIX:
      return true;
    case AF_INET: {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&address.addr);
      inet_ntop(AF_INET, &in->sin_addr, name, sizeof name);
      text = std::string(name) + ":" + std::to_string(ntohs(in->sin_port));
      return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    case AF_INET6: {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, name, sizeof name);
      text = "[" + std::string(name) + "]:" + std::to_string(ntohs(in6->sin6_port));
      if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
        return true;
      return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    default:
      text = "address family " + std::to_string(address.family);
      return false;
  }
}

curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  // Read once, so the test and the call use the same handler even if another thread swaps it in
  // between.
  const RefusedConnectionHandler handler = g_handler.load();
  std::string text;
  if (handler && !IsLocalAddress(*address, text)) {
    std::fprintf(stderr, "connection to %s refused: only loopback is reachable here\n",
                 text.c_str());
    handler(text);
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

}  // namespace

RefusedConnectionHandler KeepConnectionsLocal(RefusedConnectionHandler handler) {
  return g_handler.exchange(handler);
}

bool ConnectionsKeptLocal() {
  return g_handler.load() != nullptr;
}

void GuardConnections(void* curl) {
  curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
}

}  // namespace ovp
