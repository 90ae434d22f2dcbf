// The queue between the MIDI library's thread and the thru's sender thread.
#include "thru_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using Message = ThruSender::Message;
using namespace std::chrono_literals;

TEST(ThruSenderQueue, ForwardsInOrderAndStopWaitsForTheQueueToEmpty) {
  std::mutex lock;
  std::vector<Message> sent;
  ThruSender sender([&](const Message& m) {
    std::this_thread::sleep_for(1ms); // an output slower than the input
    std::lock_guard<std::mutex> guard(lock);
    sent.push_back(m);
  });
  sender.Push({0x90, 0x01, 0x40}); // not accepting yet: ignored
  sender.Accept();
  std::vector<Message> pushed;
  for (unsigned char i = 0; i < 50; ++i) {
    pushed.push_back({0x90, i, 0x40});
    sender.Push(pushed.back());
  }
  EXPECT_EQ(sender.Stop(5s), 0u);
  sender.Push({0x80, 0x01, 0x00}); // stopped: ignored
  std::this_thread::sleep_for(20ms);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(sent, pushed);
}

TEST(ThruSenderQueue, AStuckOutputLeavesTheRestUnsentAndStopStillReturns) {
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int> forwarded{0};
  ThruSender sender([&](const Message&) {
    entered = true;
    while (!release) {
      std::this_thread::sleep_for(1ms);
    }
    ++forwarded;
  });
  sender.Accept();
  for (int i = 0; i < 4; ++i) {
    sender.Push({0xF8});
  }
  while (!entered) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(sender.Stop(100ms), 3u); // returns although the output never moves
  release = true;
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(forwarded, 1);
}

} // namespace
