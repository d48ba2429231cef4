#include "platform/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace lumisk::channel {
namespace {

using namespace std::chrono_literals;

TEST(UnboundedQueue, DeliversInOrderAndTellsEmptyFromDisconnected) {
  auto [tx, rx] = unbounded<int>();
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(tx.send(i).ok());
  {
    auto copy = tx;
    ASSERT_TRUE(copy.send(3).ok());
  }
  { auto gone = std::move(tx); }
  // Every sender is gone, but what was sent is still delivered first.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(rx.try_recv().value(), i);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(UnboundedQueue, StaysConnectedWhileAnyCopyOfTheSenderLives) {
  auto [tx, rx] = unbounded<int>();
  auto copy = tx;
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  Sender<int> assigned = copy;
  copy = assigned;  // self-consistent copy assignment keeps the count right
  { auto gone = std::move(copy); }
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  { auto gone = std::move(assigned); }
  EXPECT_EQ(rx.try_recv().error(), RecvError::Disconnected);
}

TEST(UnboundedQueue, SendAfterReceiverIsGoneGivesTheMessageBack) {
  auto [tx, rx] = unbounded<std::string>();
  { auto gone = std::move(rx); }
  auto sent = tx.send("hello");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().message, "hello");
  EXPECT_EQ(sent.error().reason, SendFailure::Disconnected);
}

TEST(CapacityOneQueue, SecondSendFailsAtOnceWhileFull) {
  auto [tx, rx] = capacity_one<int>();
  ASSERT_TRUE(tx.send(1).ok());
  auto start = std::chrono::steady_clock::now();
  auto full = tx.send(2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().reason, SendFailure::Full);
  EXPECT_EQ(full.error().message, 2);
  EXPECT_EQ(rx.try_recv().value(), 1);
  EXPECT_TRUE(tx.send(3).ok());
}

TEST(CapacityOneQueue, SendToDroppedReceiverFails) {
  auto [tx, rx] = capacity_one<int>();
  { auto gone = std::move(rx); }
  auto sent = tx.send(1);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().reason, SendFailure::Disconnected);
}

TEST(Queue, RecvForWaitsForAMessageOrTheLastSender) {
  auto [tx, rx] = unbounded<int>();
  std::thread sender([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    (void)tx.send(7);
  });
  EXPECT_EQ(rx.recv_for(5s).value(), 7);
  sender.join();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_for(5s).error(), RecvError::Disconnected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(Queue, ManySendersOnThreadsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kEach = 2000;
  auto [tx, rx] = unbounded<int>();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([copy = tx, t]() mutable {
      for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(copy.send(t * kEach + i).ok());
    });
  }
  { auto gone = std::move(tx); }
  std::vector<int> last(kThreads, -1);
  int received = 0;
  while (true) {
    auto r = rx.recv_for(5s);
    if (!r.ok()) {
      ASSERT_EQ(r.error(), RecvError::Disconnected);
      break;
    }
    int t = *r / kEach;
    EXPECT_GT(*r, last[t]);  // each sender's messages keep their order
    last[t] = *r;
    ++received;
  }
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(received, kThreads * kEach);
}

TEST(Queue, ReceiverDroppedWhileSendersRace) {
  auto [tx, rx] = unbounded<int>();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = tx, &failures]() mutable {
      for (int i = 0; i < 5000; ++i)
        if (!copy.send(i).ok()) failures.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(1ms);
  { auto gone = std::move(rx); }
  for (auto& th : threads)
    th.join();
  // Whatever the interleaving, every send after the drop failed cleanly.
  auto sent = tx.send(1);
  EXPECT_FALSE(sent.ok());
}

}  // namespace
}  // namespace lumisk::channel
