#pragma once

// Single-threaded signals of zero to four arguments. An object that derives
// from has_slots connects its member functions to a signal; the connection is
// dropped when either the signal or the object goes away.
//
// Threading: a signal and everything connected to it belong to one thread:
// a receiver is connected, disconnected and destroyed on the signal's thread
// (a receiver's end touches the signals it is connected to, and theirs it).
// Emission calls the slots in connection order over a snapshot of the
// connections, so a slot may connect, disconnect or destroy receivers (itself
// included) while the signal is being emitted; a receiver disconnected during
// an emission is not called afterwards.
//
// Each side keeps the other's record of a connection, so dropping one costs
// the receiver's own few connections, never a walk over a signal's many.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lumetra {

class has_slots;

namespace signal_detail {

// What both ends know of one connection. |slot| is its place in the
// signal's list, kept current as the list is compacted.
struct ConnectionBase {
  has_slots* receiver = nullptr;
  size_t slot = 0;
  bool connected = true;
};

class SignalBase {
 public:
  // Called by a receiver that is going away, once for each of its
  // connections to this signal; the receiver has already forgotten it.
  virtual void SlotDestroyed(ConnectionBase* connection) = 0;

 protected:
  ~SignalBase() = default;
};

}  // namespace signal_detail

class has_slots {
 public:
  has_slots() = default;
  // A copy starts without connections: the signals know the original only.
  has_slots(const has_slots&) {}
  has_slots& operator=(const has_slots&) { return *this; }
  virtual ~has_slots() { disconnect_all(); }

  // True while |signal| exists and holds a connection to this receiver.
  bool is_connected_to(const signal_detail::SignalBase* signal) const {
    return std::any_of(senders_.begin(), senders_.end(),
                       [signal](const Sender& s) { return s.signal == signal; });
  }

  // Drops every connection of this receiver.
  void disconnect_all() {
    std::vector<Sender> senders;
    senders.swap(senders_);
    for (const Sender& s : senders)
      s.signal->SlotDestroyed(s.connection);
  }

 private:
  template <typename... Args>
  friend class basic_signal;

  // One entry per connection, in the order they were made.
  struct Sender {
    signal_detail::SignalBase* signal;
    signal_detail::ConnectionBase* connection;
  };

  void AddSender(signal_detail::SignalBase* signal, signal_detail::ConnectionBase* connection) {
    senders_.push_back({signal, connection});
  }
  // Forgets |connection|, which the signal is dropping.
  void RemoveSender(signal_detail::ConnectionBase* connection) {
    auto it = std::find_if(senders_.begin(), senders_.end(),
                           [connection](const Sender& s) { return s.connection == connection; });
    if (it != senders_.end())
      senders_.erase(it);
  }
  // Forgets this receiver's earliest connection to |signal| and returns it,
  // or null when it has none.
  signal_detail::ConnectionBase* TakeFirstConnection(const signal_detail::SignalBase* signal) {
    auto it = std::find_if(senders_.begin(), senders_.end(),
                           [signal](const Sender& s) { return s.signal == signal; });
    if (it == senders_.end())
      return nullptr;
    signal_detail::ConnectionBase* connection = it->connection;
    senders_.erase(it);
    return connection;
  }

  std::vector<Sender> senders_;
};

template <typename... Args>
class basic_signal : public signal_detail::SignalBase {
 public:
  basic_signal() = default;
  // A copied signal starts without connections.
  basic_signal(const basic_signal&) : basic_signal() {}
  basic_signal& operator=(const basic_signal&) = delete;
  virtual ~basic_signal() { disconnect_all(); }

  template <typename T, typename... MethodArgs>
  void connect(T* receiver, void (T::*method)(MethodArgs...)) {
    auto connection = std::make_shared<Connection>();
    connection->receiver = receiver;
    connection->slot = connections_.size();
    connection->call = [receiver, method](Args... args) { (receiver->*method)(args...); };
    connections_.push_back(connection);
    ++live_;
    static_cast<has_slots*>(receiver)->AddSender(this, connection.get());
  }

  // Drops the first connection of |receiver|; nothing when it has none.
  void disconnect(has_slots* receiver) {
    if (signal_detail::ConnectionBase* connection = receiver->TakeFirstConnection(this))
      Drop(connection);
  }

  void disconnect_all() {
    std::vector<std::shared_ptr<Connection>> connections;
    connections.swap(connections_);
    live_ = 0;
    for (const auto& c : connections) {
      if (!c)
        continue;
      c->connected = false;
      c->receiver->RemoveSender(c.get());
    }
  }

  bool empty() const { return live_ == 0; }
  size_t connection_count() const { return live_; }

  void emit(Args... args) {
    // The snapshot keeps the connection records alive even if this signal is
    // destroyed by a slot; nothing of |this| is touched after that point.
    std::vector<std::shared_ptr<Connection>> snapshot = connections_;
    for (const auto& c : snapshot) {
      if (c && c->connected)
        c->call(args...);
    }
  }
  void operator()(Args... args) { emit(args...); }

 private:
  struct Connection : signal_detail::ConnectionBase {
    std::function<void(Args...)> call;
  };

  void SlotDestroyed(signal_detail::ConnectionBase* connection) override { Drop(connection); }

  // Leaves a hole where |connection| was; the list is closed up once holes
  // outnumber connections, so dropping costs O(1) amortised and the order
  // of the rest never changes.
  void Drop(signal_detail::ConnectionBase* connection) {
    connection->connected = false;
    connections_[connection->slot].reset();
    --live_;
    if (connections_.size() - live_ > live_)
      Compact();
  }

  void Compact() {
    size_t next = 0;
    for (size_t i = 0; i < connections_.size(); ++i) {
      if (!connections_[i])
        continue;
      connections_[i]->slot = next;
      if (i != next)
        connections_[next] = std::move(connections_[i]);
      ++next;
    }
    connections_.resize(next);
  }

  // Connection order, with holes (null) where connections were dropped.
  std::vector<std::shared_ptr<Connection>> connections_;
  size_t live_ = 0;
};

using signal0 = basic_signal<>;
template <typename A1>
using signal1 = basic_signal<A1>;
template <typename A1, typename A2>
using signal2 = basic_signal<A1, A2>;
template <typename A1, typename A2, typename A3>
using signal3 = basic_signal<A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using signal4 = basic_signal<A1, A2, A3, A4>;

}  // namespace lumetra
