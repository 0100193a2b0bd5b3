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

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace lumetra {

class has_slots;

namespace signal_detail {

class SignalBase {
 public:
  // Called by a receiver that is going away.
  virtual void SlotDestroyed(has_slots* receiver) = 0;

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
    return std::find(senders_.begin(), senders_.end(), signal) != senders_.end();
  }

  // Drops every connection of this receiver.
  void disconnect_all() {
    std::vector<signal_detail::SignalBase*> senders;
    senders.swap(senders_);
    for (signal_detail::SignalBase* sender : senders)
      sender->SlotDestroyed(this);
  }

 private:
  template <typename... Args>
  friend class basic_signal;

  void AddSender(signal_detail::SignalBase* sender) { senders_.push_back(sender); }
  void RemoveSender(signal_detail::SignalBase* sender) {
    auto it = std::find(senders_.begin(), senders_.end(), sender);
    if (it != senders_.end())
      senders_.erase(it);
  }

  // One entry per connection, so a receiver connected twice is told twice.
  std::vector<signal_detail::SignalBase*> senders_;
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
    connection->call = [receiver, method](Args... args) { (receiver->*method)(args...); };
    connections_.push_back(connection);
    static_cast<has_slots*>(receiver)->AddSender(this);
  }

  // Drops the first connection of |receiver|; nothing when it has none.
  void disconnect(has_slots* receiver) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [receiver](const auto& c) { return c->receiver == receiver; });
    if (it == connections_.end())
      return;
    (*it)->connected = false;
    connections_.erase(it);
    receiver->RemoveSender(this);
  }

  void disconnect_all() {
    std::vector<std::shared_ptr<Connection>> connections;
    connections.swap(connections_);
    for (const auto& c : connections) {
      c->connected = false;
      c->receiver->RemoveSender(this);
    }
  }

  bool empty() const { return connections_.empty(); }
  size_t connection_count() const { return connections_.size(); }

  void emit(Args... args) {
    // The snapshot keeps the connection records alive even if this signal is
    // destroyed by a slot; nothing of |this| is touched after that point.
    std::vector<std::shared_ptr<Connection>> snapshot = connections_;
    for (const auto& c : snapshot) {
      if (c->connected)
        c->call(args...);
    }
  }
  void operator()(Args... args) { emit(args...); }

 private:
  struct Connection {
    has_slots* receiver = nullptr;
    std::function<void(Args...)> call;
    bool connected = true;
  };

  void SlotDestroyed(has_slots* receiver) override {
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->receiver == receiver) {
        (*it)->connected = false;
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::vector<std::shared_ptr<Connection>> connections_;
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
