/*
 * Carries a sample dump to or from the sampler in short steps, so that the caller keeps control
 * between them. Step deals with cancelling and errors and leaves the rest to the derived class's
 * Go, which works until its time is up or the dump is no longer RUNNING. Packet counts the packets
 * settled so far and drives the progress, the numbering and the end; Deadline limits how long
 * silence is borne. The sender waits for answers, or paces itself if its header gets none; the
 * receiver answers what it hears and writes the file once the last packet is in.
 */
#include "sample_transfer.h"

#include "midi_words.h"
#include "palomet.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t HEADER_BYTES = 21;
// Five bytes in front (F0 7E, channel, 02, number), 120 of data, the checksum and F7.
constexpr std::size_t PACKET_BYTES = 127;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

} // namespace

SampleTransfer::SampleTransfer(Palomet& engine, int number)
    : Engine(engine), Number(number), Channel(engine.DeviceID) {}

std::size_t SampleTransfer::BytesDone() const {
  // The header counts as done once the dump has begun, answered or not. After 2 packets: 21 + 2 *
  // 127 = 275.
  return Begun ? HEADER_BYTES + Packet * PACKET_BYTES : 0;
}

std::size_t SampleTransfer::BytesTotal() const {
  // A sample of 1000 words of 16 bits, at 3 bytes a word, fills 25 packets: 21 + 25 * 127 = 3196.
  return HEADER_BYTES + Packets * PACKET_BYTES;
}

std::chrono::seconds SampleTransfer::TimeLeft() const {
  // Without a finished packet there is no pace to go by and the division would be by zero; the
  // last test keeps the unsigned difference below from wrapping.
  if (!Begun || Packet == 0 || Packets <= Packet) {
    return std::chrono::seconds(0);
  }
  const auto spent = Clock::now() - Started;
  // Assumes the average pace so far: 20 of 60 packets in 10 seconds leave 10 * 40 / 20 = 20
  // seconds.
  return std::chrono::duration_cast<std::chrono::seconds>(spent * (Packets - Packet) / Packet);
}

std::string SampleTransfer::Text_Progress() const {
  const long left = static_cast<long>(TimeLeft().count());
  char time[32];
  std::snprintf(time, sizeof time, "%ld:%02ld left", left / 60, left % 60);
  return Text_Grouped(BytesDone()) + " of " + Text_Grouped(BytesTotal()) + " bytes" +
         (Packet > 0 && Packet < Packets ? ", " + std::string(time) : "");
}

// Ends the transfer without a word to the sampler, for when it has finished, cancelled by itself
// or never begun to send.
void SampleTransfer::End(State state, std::string text) {
  Current = state;
  Words = std::move(text);
}

void SampleTransfer::Abort(State state, std::string text) {
  // Recorded before the CANCEL goes out: if sending it throws, Step finds the end already decided
  // and keeps this state and text.
  End(state, std::move(text));
  TellCancel();
}

void SampleTransfer::TellCancel() {
  // A port that went cannot carry it; the error that said so is enough.
  if (Engine.OutputPortOpen) {
    Send(Bytes_SdsHandshake(Channel, SDS_CANCEL, static_cast<int>(Packet)));
  }
}

void SampleTransfer::Send(const MidiMessage& message) {
  Engine.SendMessage_Unpaused(message);
}

bool SampleTransfer::Next(MidiMessage& message, Clock::time_point deadline,
                          Clock::time_point until) {
  const auto now = Clock::now();
  // Whichever comes first ends the wait, so false does not tell which time ran out; callers
  // compare the clock with their deadline. If both are past, the engine is still asked once, with
  // a wait of 0.
  const auto end = std::min(deadline, until);
  const auto wait = end > now ? std::chrono::duration_cast<std::chrono::milliseconds>(end - now)
                              : std::chrono::milliseconds(0);
  return Engine.Receive_FromSampler(message, wait);
}

bool SampleTransfer::Step(std::chrono::milliseconds budget) {
  if (Current != RUNNING) {
    return false;
  }
  try {
    // Looked at only here, so a cancel takes effect at the start of the next step, not during a
    // wait.
    if (CancelAsked) {
      ByCancel = true;
      Abort(CANCELLED, "Cancelled after " + Text_Grouped(BytesDone()) + " of " +
                           Text_Grouped(BytesTotal()) + " bytes.");
      return false;
    }
    Go(Clock::now() + budget);
  } catch (...) {
    // The engine has reported what went wrong (also when it was the CANCEL
    // of an end already decided); the sampler must not be left in the
    // middle of a dump where it can still be told.
    ByError = true;
    if (Current == RUNNING) {
      Current = FAILED;
      Words.clear();
      try {
        TellCancel();
      } catch (...) {
        // Reported already, as the first error was.
      }
    }
    throw;
  }
  return Current == RUNNING;
}

// --- sending ---------------------------------------------------------------------

SampleSend::SampleSend(Palomet& engine, SampleData sample, int number)
    : SampleTransfer(engine, number), Sample(std::move(sample)) {
  Bytes = Encode_SdsWords(Sample.Frames, Sample.Bits);
  // Divides evenly, because the encoder pads to whole packets.
  Packets = Bytes.size() / SDS_PACKET_DATA;
  Header.Channel = Channel;
  Header.Sample = Number;
  Header.Bits = Sample.Bits;
  Header.PeriodNs = SdsPeriodNs(Sample.Rate);
  Header.Words = static_cast<uint32_t>(Sample.Frames.size());
  // Without a loop the header keeps its defaults: SDS_LOOP_OFF and both points 0.
  if (Sample.Loop) {
    Header.LoopStart = Sample.Loop->Start;
    Header.LoopEnd = Sample.Loop->End;
    Header.Loop = Sample.Loop->Type;
  }
}

void SampleSend::SendPacket() {
  // The open loop's pace counts from one packet's start to the next: the
  // wait for the cycle that takes a packet is part of the pause.
  const auto start = Clock::now();
  // Needs Packet below Packets. Packet itself runs on past 127; only the number on the wire starts
  // again.
  Send(Bytes_SdsPacket(Channel, static_cast<int>(Packet), &Bytes[Packet * SDS_PACKET_DATA]));
  // With the handshake Packet stays where it is until the ACK, so calling this again after a NAK
  // repeats the same data. In the open loop nobody confirms, and a packet sent is a packet done.
  if (Handshaking) {
    Waiting = true;
    Deadline = Clock::now() + std::chrono::milliseconds(SDS_ANSWER_WAIT_MS);
  } else {
    ++Packet;
    NextPacketAt = start + std::chrono::milliseconds(SDS_OPEN_LOOP_PAUSE_MS);
  }
}

bool SampleSend::Answered(const MidiMessage& message) {
  const Parsed<SdsHandshake> answer = Read_SdsHandshake(message);
  if (!answer.Value) {
    return false; // anything else the sampler sends meanwhile
  }
  if (!Handshaking && answer.Value->Kind != SDS_CANCEL) {
    return false; // the open loop keeps its own pace
  }
  const auto now = Clock::now();
  switch (answer.Value->Kind) {
  case SDS_ACK:
    // The header's ACK opens the packet stage without moving Packet; each later one settles a
    // packet.
    if (Stage == HEADER) {
      Stage = PACKETS;
    } else {
      ++Packet;
    }
    Waiting = false;
    Retries = 0;
    return true;
  case SDS_NAK:
    // Counts refusals since the last ACK. If SDS_RETRIES were 3, three refusals would each bring a
    // repeat and the fourth would abort.
    if (++Retries > SDS_RETRIES) {
      Abort(FAILED, "The sampler refused packet " + std::to_string(Packet + 1) + " of " +
                        std::to_string(Packets) + " " + std::to_string(SDS_RETRIES + 1) +
                        " times; the dump was cancelled.");
      return true;
    }
    if (Stage == HEADER) {
      Send(Bytes_SdsHeader(Header));
      Deadline = now + std::chrono::milliseconds(SDS_ANSWER_WAIT_MS);
    } else {
      SendPacket();
    }
    return true;
  case SDS_WAIT:
    // Waiting stays set and nothing is sent again: the sampler only gets longer to give its real
    // answer.
    Deadline = now + std::chrono::milliseconds(SDS_WAIT_LIMIT_MS);
    return true;
  case SDS_CANCEL:
    // End rather than Abort, since the sampler needs no CANCEL in reply to its own.
    End(CANCELLED, "The sampler cancelled the dump after " + Text_Grouped(BytesDone()) + " of " +
                       Text_Grouped(BytesTotal()) + " bytes.");
    return true;
  case SDS_EOF:
    return false;
  }
  return false;
}

void SampleSend::Go(Clock::time_point until) {
  while (Current == RUNNING) {
    const auto now = Clock::now();
    // Comes before the time check, so the first step sends the header even on a budget of zero.
    if (!Begun) {
      Begun = true;
      Started = now;
      Engine.Forget_FromSampler();
      Send(Bytes_SdsHeader(Header));
      Waiting = true;
      Deadline = now + std::chrono::milliseconds(SDS_ANSWER_WAIT_MS);
      continue;
    }
    // A sampler that answers at once would otherwise keep this loop running past the step's
    // budget.
    if (now >= until) {
      return;
    }
    MidiMessage message;
    if (Waiting) {
      if (Next(message, Deadline, until)) {
        Answered(message);
        continue;
      }
      if (Clock::now() < Deadline) {
        return; // this step's time is up
      }
      // Silence after the header turns the handshake off for the rest of the dump; silence after a
      // packet is a failure, because the sampler has answered before.
      if (Stage == HEADER) {
        Handshaking = false;
        Waiting = false;
        Stage = PACKETS;
        NextPacketAt = Clock::now();
        Words = "The sampler did not answer the dump header within " +
                std::to_string(SDS_ANSWER_WAIT_MS / 1000) +
                " seconds: sending without the handshake.";
        continue;
      }
      Abort(FAILED, "The sampler stopped answering after packet " + std::to_string(Packet) +
                        " of " + std::to_string(Packets) + "; the dump was cancelled.");
      return;
    }
    // Reached only with no answer outstanding, so under the handshake the last packet has been
    // acknowledged. A sample without words ends here straight after its header.
    if (Packet == Packets) {
      End(DONE, "Sample " + std::to_string(Number) + " sent: " + Text_Grouped(BytesTotal()) +
                    " bytes, " + (Handshaking ? "with" : "without") + " the handshake.");
      return;
    }
    if (!Handshaking) {
      // The open loop's pause; a CANCEL may come meanwhile.
      if (Next(message, NextPacketAt, until)) {
        Answered(message);
        continue;
      }
      if (Clock::now() < NextPacketAt) {
        return;
      }
    }
    SendPacket();
  }
}

// --- receiving -------------------------------------------------------------------

SampleReceive::SampleReceive(Palomet& engine, int number, std::string path)
    : SampleTransfer(engine, number), Path(std::move(path)) {}

void SampleReceive::Go(Clock::time_point until) {
  if (!Begun) {
    Begun = true;
    Started = Clock::now();
    Engine.Forget_FromSampler();
    Send(Bytes_SdsRequest(Channel, Number));
    Deadline = Clock::now() + std::chrono::milliseconds(SDS_ANSWER_WAIT_MS);
  }
  while (Current == RUNNING && Clock::now() < until) {
    MidiMessage message;
    // Heard moves Deadline only for messages that belong to the dump, so other traffic cannot keep
    // a stalled transfer alive.
    if (Next(message, Deadline, until)) {
      Heard(message);
      continue;
    }
    if (Clock::now() < Deadline) {
      return;
    }
    // Before a header there is no dump to cancel, so End will do; after one the sampler is told to
    // stop.
    if (!Headed) {
      End(FAILED, "No dump of sample " + std::to_string(Number) + " came within " +
                      std::to_string(SDS_ANSWER_WAIT_MS / 1000) +
                      " seconds. Check that the sampler has a sample of that number, and the "
                      "cable from its MIDI OUT (\"From sampler\").");
    } else {
      Abort(FAILED, "The dump stopped after packet " + std::to_string(Packet) + " of " +
                        std::to_string(Packets) + "; nothing was written.");
    }
  }
}

void SampleReceive::Heard(const MidiMessage& message) {
  const auto now = Clock::now();
  const auto answered = [&] { Deadline = now + std::chrono::milliseconds(SDS_ANSWER_WAIT_MS); };
  const Parsed<SdsHeader> header = Read_SdsHeader(message);
  if (!header.Other()) {
    if (!header.Value) {
      Abort(FAILED, header.Error + " came from the sampler; nothing was written.");
      return;
    }
    // The first header stands: a repeat is acknowledged but must not disturb the count or the
    // bytes collected.
    if (!Headed) {
      Headed = true;
      Header = *header.Value;
      Packets = SdsPacketCount(Header.Words, Header.Bits);
      Bytes.reserve(Packets * SDS_PACKET_DATA);
    }
    // Again for a header sent again: its answer was lost.
    Send(Bytes_SdsHandshake(Channel, SDS_ACK, 0));
    answered();
    // A sample without words sends no packets, so nothing later would end the transfer.
    if (Packets == 0) {
      Finish();
    }
    return;
  }
  const Parsed<SdsPacket> packet = Read_SdsPacket(message);
  // A packet that comes before the header is passed over, as the dump's size is not yet known.
  if (!packet.Other() && Headed) {
    // The wire number starts again after 127: with 130 packets in, the next one carries 2.
    const int expected = static_cast<int>(Packet % SDS_PACKET_NUMBERS);
    if (packet.Value && packet.Value->Number == expected) {
      Bytes.insert(Bytes.end(), packet.Value->Data.begin(), packet.Value->Data.end());
      ++Packet;
      Retries = 0;
      // Sent before Finish, so the sampler does not wait for its answer while the file is written.
      Send(Bytes_SdsHandshake(Channel, SDS_ACK, expected));
      answered();
      if (Packet == Packets) {
        Finish();
      }
      return;
    }
    if (packet.Value &&
        packet.Value->Number == (expected + SDS_PACKET_NUMBERS - 1) % SDS_PACKET_NUMBERS) {
      // The last one again: its ACK was lost.
      Send(Bytes_SdsHandshake(Channel, SDS_ACK, packet.Value->Number));
      answered();
      return;
    }
    // Damaged, or out of its place: asked for again.
    if (++Retries > SDS_RETRIES) {
      Abort(FAILED, "Packet " + std::to_string(Packet + 1) + " of " + std::to_string(Packets) +
                        " came damaged " + std::to_string(SDS_RETRIES + 1) +
                        " times; the dump was cancelled and nothing was written.");
      return;
    }
    // Names the packet wanted, not the one that came, whose number may itself be damaged.
    Send(Bytes_SdsHandshake(Channel, SDS_NAK, expected));
    answered();
    return;
  }
  const Parsed<SdsHandshake> handshake = Read_SdsHandshake(message);
  if (handshake.Value && handshake.Value->Kind == SDS_CANCEL) {
    End(CANCELLED, "The sampler cancelled the dump after packet " + std::to_string(Packet) +
                       " of " + std::to_string(Packets) + "; nothing was written.");
  } else if (handshake.Value && handshake.Value->Kind == SDS_WAIT) {
    Deadline = now + std::chrono::milliseconds(SDS_WAIT_LIMIT_MS);
  }
}

void SampleReceive::Finish() {
  Sample.Bits = Header.Bits;
  Sample.Rate = SdsRate(Header.PeriodNs);
  // The word count drops the padding of the last packet: 1001 words of 3 bytes come in 26 packets,
  // which have room for 1040.
  Sample.Frames = Decode_SdsWords(Bytes, Header.Bits, Header.Words);
  if (Header.Loop != SDS_LOOP_OFF) {
    // Taken over unchanged, as the header and SampleLoop both name the last word played.
    Sample.Loop = SampleLoop{Header.LoopStart, Header.LoopEnd, Header.Loop};
  }
  try {
    Write_SampleFile(Path, Sample);
  } catch (const SampleFileError& error) {
    // The sampler has had its last ACK by now, so a failed write is only reported here and no
    // CANCEL is sent.
    End(FAILED, error.what());
    return;
  }
  End(DONE, "Sample " + std::to_string(Number) +
                " received: " + Text_Grouped(Sample.Frames.size()) + " frames of " +
                std::to_string(Sample.Bits) + " bits at " + std::to_string(Sample.Rate) +
                " Hz, written to " + Quoted(Path) + ".");
}
