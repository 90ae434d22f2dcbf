/*
 * Helpers for the MIDI links: a wait that a flag can cut short, the list of messages that silences
 * all channels, and the wording of errors about busy output and lost messages.
 */
#include "midi_link.h"

#include "held_notes.h"
#include "palomet.h"

#include <algorithm>
#include <thread>

bool SleepUnlessInterrupted(std::chrono::milliseconds time, const std::atomic<bool>& interrupted) {
  // A signal handler may only set the flag, so it is looked at every few
  // milliseconds rather than waited on.
  constexpr auto slice = std::chrono::milliseconds(5);
  // The end is fixed once, so slices that oversleep do not add up.
  const auto end = std::chrono::steady_clock::now() + time;
  for (auto now = std::chrono::steady_clock::now(); now < end && !interrupted;
       now = std::chrono::steady_clock::now()) {
    // The last slice is cut to what remains: a wait of 12 ms sleeps about 5, 5 and 2.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, end - now));
  }
  // Read again here, so a flag set during the last slice, or before a wait of zero, still answers
  // false.
  return !interrupted;
}

EngineReport Report_OutputBusy() {
  return EngineReport::Error(
      "Error: the MIDI output was busy with the thru for a second; the message was not sent !!!");
}

std::string Text_ThruDropped(ThruDropKind kind, std::size_t count) {
  const std::string messages = "Error: " + std::to_string(count) + " MIDI thru messages ";
  switch (kind) {
  case THRU_DROPPED_OUTPUT_UNUSABLE:
    break;
  }
  return messages + "were dropped while the MIDI output port could not be used !!!";
}

std::vector<std::vector<unsigned char>> Messages_Panic() {
  std::vector<std::vector<unsigned char>> messages;
  for (unsigned char channel = 0; channel < MIDI_CHANNEL_COUNT; ++channel) {
    // The channel fills the low four bits, counted from 0: channel 9 gives 0xB9.
    const auto control = static_cast<unsigned char>(MIDI_CONTROL_CHANGE | channel);
    messages.push_back({control, MIDI_ALL_SOUND_OFF, 0});
    messages.push_back({control, MIDI_ALL_NOTES_OFF, 0});
  }
  return messages;
}

EngineReport Report_FromSamplerLost(std::size_t count) {
  return EngineReport::Error(
      "Error: " + std::to_string(count) + (count == 1 ? " message" : " messages") +
      " from the sampler came faster than Palomet could take them and were lost !!!");
}
