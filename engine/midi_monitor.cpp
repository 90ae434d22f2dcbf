/*
 * Keeps a bounded record of MIDI messages and engine reports until one thread collects it. The
 * Note overloads claim a ring slot through ClaimLocked and fill it; Take empties the ring and
 * turns the slots into events. A message lives wholly in its slot, while a report's text waits in
 * a queue that must stay in step with the ring.
 */
#include "midi_monitor.h"

#include <algorithm>
#include <cstring>

void MidiMonitor::Start() {
  std::lock_guard<std::mutex> lock(Lock);
  Head = Count = Dropped = 0;
  Texts.clear();
  On = true;
}

void MidiMonitor::Stop() {
  // What was kept stays in the ring, so Take can still fetch it.
  On = false;
}

// The caller must hold Lock, and keep it until the slot is filled.
MidiMonitor::Slot* MidiMonitor::ClaimLocked(std::chrono::steady_clock::time_point now,
                                            MonitorDirection direction) {
  // A full ring loses the new event and keeps the older ones.
  if (Count == CAPACITY) {
    ++Dropped;
    return nullptr;
  }
  // Wraps past the end: with Head 8190 and Count 5 the slot is 3.
  Slot& slot = Ring[(Head + Count) % CAPACITY];
  ++Count;
  slot.Time = now.time_since_epoch();
  slot.Direction = direction;
  slot.Size = 0;
  slot.Kept = 0;
  return &slot;
}

void MidiMonitor::Note(MonitorDirection direction, const std::vector<unsigned char>& message) {
  if (!Running()) {
    return;
  }
  Note(direction, message.data(), message.size(), message.size(), std::chrono::steady_clock::now());
}

void MidiMonitor::Note(MonitorDirection direction, const unsigned char* bytes, std::size_t kept,
                       std::size_t size, std::chrono::steady_clock::time_point time) {
  if (!Running()) {
    return;
  }
  std::lock_guard<std::mutex> lock(Lock);
  if (Slot* slot = ClaimLocked(time, direction)) {
    slot->Size = static_cast<uint32_t>(size);
    // Size keeps the true length while the copy is capped: a message of 300 bytes keeps 64.
    slot->Kept = static_cast<uint8_t>(std::min(kept, BYTES_KEPT));
    std::memcpy(slot->Bytes.data(), bytes, slot->Kept);
  }
}

void MidiMonitor::Lost(std::size_t count) {
  if (!Running()) {
    return;
  }
  std::lock_guard<std::mutex> lock(Lock);
  Dropped += count;
}

void MidiMonitor::Note(const EngineReport& report) {
  if (!Running()) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(Lock);
  // The text is queued only when a slot was claimed; a text without its slot would shift every
  // later report's text in Take.
  if (ClaimLocked(now, report.IsError() ? MONITOR_ERROR : MONITOR_WARNING)) {
    Texts.push_back(report.Text);
  }
}

std::size_t MidiMonitor::Take(std::vector<MonitorEvent>& events) {
  // Copied out under the lock, turned into events after it: the threads that
  // send never wait behind an allocation.
  std::vector<Slot>& slots = Taken;
  // Clearing leaves the reserved capacity, so the copying under the lock does not allocate.
  slots.clear();
  std::deque<std::string> texts;
  std::size_t dropped;
  {
    std::lock_guard<std::mutex> lock(Lock);
    for (; Count > 0; --Count, Head = (Head + 1) % CAPACITY) {
      slots.push_back(Ring[Head]);
    }
    texts.swap(Texts);
    dropped = Dropped;
    Dropped = 0;
  }
  for (const Slot& slot : slots) {
    MonitorEvent event;
    event.Time = std::chrono::steady_clock::time_point(slot.Time);
    event.Direction = slot.Direction;
    event.Size = slot.Size;
    event.Bytes.assign(slot.Bytes.begin(), slot.Bytes.begin() + slot.Kept);
    if (slot.Direction == MONITOR_ERROR || slot.Direction == MONITOR_WARNING) {
      // Texts were queued in slot order, so the front one belongs to this report.
      event.Text = std::move(texts.front());
      texts.pop_front();
    }
    events.push_back(std::move(event));
  }
  return dropped;
}
