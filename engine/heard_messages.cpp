/*
 * Joins the pieces of system-exclusive messages and hands whole messages from one thread to
 * another. Event sorts each arrival by its first byte: it is queued at once, gathered in Open, or
 * dropped. Take sleeps until the queue has something or its time is up. One lock guards all of
 * this state.
 */
#include "heard_messages.h"

#include "midi_bytes.h"

void HeardMessages::KeepLocked(Message message) {
  // The caller holds Lock. With CAPACITY messages waiting, the oldest makes room for the newest.
  if (Whole.size() == CAPACITY) {
    Whole.pop_front();
    ++Lost;
  }
  Whole.push_back(std::move(message));
}

void HeardMessages::Event(const unsigned char* bytes, std::size_t size) {
  if (size == 0) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(Lock);
    const unsigned char first = bytes[0];
    const bool ends = bytes[size - 1] == MIDI_SYSEX_END;
    // Tested first, so that Open stays untouched: F0 7E, then F8, then 06 F7 queues F8 and after
    // it F0 7E 06 F7.
    if (first >= MIDI_FIRST_REALTIME) {
      KeepLocked(Message(bytes, bytes + size));
    } else if (first == MIDI_SYSEX_START || (first < MIDI_FIRST_STATUS && Opened)) {
      if (first == MIDI_SYSEX_START) {
        Open.clear();
      }
      Open.insert(Open.end(), bytes, bytes + size);
      Opened = !ends;
      if (ends) {
        KeepLocked(std::move(Open));
        Open.clear();
      }
    } else {
      // Any other status ends an unfinished message, which is dropped: a
      // reader would take it for a whole one.
      Opened = false;
      Open.clear();
      if (first >= MIDI_FIRST_STATUS) {
        KeepLocked(Message(bytes, bytes + size));
      }
    }
  }
  Arrived.notify_all();
}

bool HeardMessages::Take(Message& message, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(Lock);
  // A message already waiting is taken even when the deadline has passed.
  if (!Arrived.wait_until(lock, deadline, [&] { return !Whole.empty(); })) {
    return false;
  }
  message = std::move(Whole.front());
  Whole.pop_front();
  return true;
}

void HeardMessages::Clear() {
  std::lock_guard<std::mutex> lock(Lock);
  Whole.clear();
  Open.clear();
  Opened = false;
  Lost = 0;
}

std::size_t HeardMessages::TakeLost() {
  std::lock_guard<std::mutex> lock(Lock);
  const std::size_t lost = Lost;
  Lost = 0;
  return lost;
}
