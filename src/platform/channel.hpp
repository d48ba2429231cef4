// Message queues between threads: an unbounded queue and a queue of capacity 1.
//
// Each queue has a sending end and a receiving end. Sending ends can be copied
// (every check thread gets its own); the receiving end only moves. Dropping an
// end is destroying it. A send fails once the receiving end is gone and hands
// the message back; on the capacity-1 queue a send never waits and fails at
// once when the queue is full. A non-blocking receive tells a message, an empty
// queue and a queue without sender apart: it reports Disconnected only once
// every sending end is gone and nothing is left.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/result.hpp"

namespace lumisk::channel {

enum class RecvError { Empty, Disconnected };
enum class SendFailure { Full, Disconnected };

template <class T>
struct SendError {
  T message;
  SendFailure reason;
};

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_queue(std::size_t capacity);

namespace detail {
template <class T>
struct Shared {
  explicit Shared(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> messages;
  std::size_t capacity;  // 0: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : shared_(other.shared_) { add_sender(); }
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      release();
      shared_ = other.shared_;
      add_sender();
    }
    return *this;
  }
  Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Never waits. Gives the message back when the receiving end is gone or a
  // bounded queue is full.
  Result<void, SendError<T>> send(T message) {
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return err(SendError<T>{std::move(message), SendFailure::Disconnected});
      if (shared_->capacity != 0 && shared_->messages.size() >= shared_->capacity)
        return err(SendError<T>{std::move(message), SendFailure::Full});
      shared_->messages.push_back(std::move(message));
    }
    shared_->ready.notify_one();
    return {};
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_queue(std::size_t);
  explicit Sender(std::shared_ptr<detail::Shared<T>> s) : shared_(std::move(s)) {}

  void add_sender() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    ++shared_->senders;
  }
  void release() {
    if (!shared_) return;
    {
      std::lock_guard lock(shared_->mutex);
      --shared_->senders;
    }
    shared_->ready.notify_all();
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
class Receiver {
 public:
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept : shared_(std::move(other.shared_)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Never waits.
  Result<T, RecvError> try_recv() {
    std::lock_guard lock(shared_->mutex);
    return take_locked();
  }

  // Waits at most `timeout` for a message; for tests and tools, never on the
  // interface thread.
  template <class Rep, class Period>
  Result<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_for(lock, timeout,
                            [&] { return !shared_->messages.empty() || shared_->senders == 0; });
    return take_locked();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_queue(std::size_t);
  explicit Receiver(std::shared_ptr<detail::Shared<T>> s) : shared_(std::move(s)) {}

  Result<T, RecvError> take_locked() {
    if (!shared_->messages.empty()) {
      T message = std::move(shared_->messages.front());
      shared_->messages.pop_front();
      return message;
    }
    return err(shared_->senders == 0 ? RecvError::Disconnected : RecvError::Empty);
  }
  void release() {
    if (!shared_) return;
    std::deque<T> unread;  // destroyed after the lock is released
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      unread.swap(shared_->messages);  // nobody can take them any more
    }
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_queue(std::size_t capacity) {
  auto shared = std::make_shared<detail::Shared<T>>(capacity);
  return {Sender<T>(shared), Receiver<T>(shared)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  return make_queue<T>(0);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> capacity_one() {
  return make_queue<T>(1);
}

}  // namespace lumisk::channel
