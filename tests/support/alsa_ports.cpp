/*
 * Lists the ALSA sequencer's connectable ports, counts their subscribers, and gives the tests one
 * client that receives and one that sends. The queries share a single handle opened at first use,
 * while each capture and source opens its own. Incoming events pass from a reader thread, which
 * joins or decodes them into bytes, to the callback; outgoing bytes become events for whoever
 * subscribes. Without a sequencer the queries come back empty or 0 and the clients do nothing.
 */
#include "alsa_ports.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace palomet_test::alsa {
namespace {

// Opened by the first call and kept for the rest of the process. A failed open is kept too: later
// calls get the same null and do not try again.
snd_seq_t* Sequencer() {
  static snd_seq_t* sequencer = [] {
    snd_seq_t* opened = nullptr;
    if (snd_seq_open(&opened, "default", SND_SEQ_OPEN_DUPLEX, 0) == 0) {
      snd_seq_set_client_name(opened, "palomet-test-query");
    }
    return opened;
  }();
  return sequencer;
}

// Calls `each` with every port's name and address.
void ForEachPort(const std::function<void(const std::string&, const snd_seq_addr_t&)>& each) {
  snd_seq_t* sequencer = Sequencer();
  if (sequencer == nullptr) {
    return;
  }
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  // The query looks for the next number above the one set, so -1 makes client 0 the first
  // candidate.
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(sequencer, client) >= 0) {
    snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
    // Back to -1 for each client; otherwise the low port numbers of the next client would be
    // passed over.
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(sequencer, port) >= 0) {
      // Only ports that a program can connect to: not the sequencer's own,
      // not a client's private ones.
      const unsigned caps = snd_seq_port_info_get_capability(port);
      if ((caps & (SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_SUBS_WRITE)) == 0 ||
          snd_seq_client_info_get_client(client) == SND_SEQ_CLIENT_SYSTEM) {
        continue;
      }
      each(std::string(snd_seq_client_info_get_name(client)) + ":" +
               snd_seq_port_info_get_name(port),
           *snd_seq_port_info_get_addr(port));
    }
  }
}

} // namespace

std::vector<std::string> AllPorts() {
  std::vector<std::string> names;
  ForEachPort([&](const std::string& name, const snd_seq_addr_t&) { names.push_back(name); });
  return names;
}

namespace {

constexpr unsigned TYPES = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
// The largest pool the kernel grants a client: room for every message a test
// sends before its reader has taken the first.
constexpr int POOL = 2000;
constexpr std::size_t PIECE = 256;

snd_seq_t* Open(const std::string& client) {
  snd_seq_t* sequencer = nullptr;
  // Without blocking, an empty input ends the capture's inner loop, so it gets back to checking
  // Quit, and a full receiver shows as -EAGAIN, which Send retries.
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0) {
    std::fprintf(stderr, "cannot open the ALSA sequencer\n");
    return nullptr;
  }
  snd_seq_set_client_name(sequencer, client.c_str());
  snd_seq_set_client_pool_input(sequencer, POOL);
  return sequencer;
}

} // namespace

Capture::Capture(const std::string& client, std::function<void(std::vector<unsigned char>)> arrived)
    : Sequencer(Open(client)), Arrived(std::move(arrived)) {
  if (Sequencer == nullptr) {
    return;
  }
  snd_midi_event_new(PIECE, &Decoder);
  // Turns running status off, so that every decoded message carries its own status byte.
  snd_midi_event_no_status(Decoder, 1);
  Port = snd_seq_create_simple_port(Sequencer, "in",
                                    SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, TYPES);
  // Started last, because Read uses the sequencer and the decoder from its first lines.
  Reader = std::thread([this] { Read(); });
}

// The reader must be joined before the decoder and the sequencer go, since it uses both. Until the
// join returns, the callback can still be called.
Capture::~Capture() {
  if (Sequencer == nullptr) {
    return;
  }
  Quit = true;
  Reader.join();
  snd_midi_event_free(Decoder);
  snd_seq_close(Sequencer);
}

void Capture::Read() {
  std::vector<pollfd> fds(
      static_cast<std::size_t>(snd_seq_poll_descriptors_count(Sequencer, POLLIN)));
  snd_seq_poll_descriptors(Sequencer, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
  // Lives outside the loops because the pieces of one message may arrive in different rounds of
  // poll.
  std::vector<unsigned char> sysex;
  while (!Quit) {
    // The 20 ms limit lets Quit be noticed when nothing arrives.
    poll(fds.data(), fds.size(), 20);
    snd_seq_event_t* event = nullptr;
    for (int read; (read = snd_seq_event_input(Sequencer, &event)) >= 0 || read == -ENOSPC;) {
      if (read == -ENOSPC || event == nullptr) {
        std::fprintf(stderr, "the test's ALSA capture missed messages: its pool ran over\n");
        continue;
      }
      if (event->type == SND_SEQ_EVENT_SYSEX) {
        const auto* bytes = static_cast<const unsigned char*>(event->data.ext.ptr);
        // A piece that starts with F0 begins a new message and discards an unfinished one. A
        // message of 600 bytes sent in pieces of 256, 256 and 88 is handed on once, after the last
        // piece, which ends in F7.
        if (event->data.ext.len > 0 && bytes[0] == 0xF0) {
          sysex.clear();
        }
        sysex.insert(sysex.end(), bytes, bytes + event->data.ext.len);
        if (!sysex.empty() && sysex.back() == 0xF7) {
          Arrived(sysex);
          sysex.clear();
        }
        continue;
      }
      unsigned char bytes[16];
      snd_midi_event_reset_decode(Decoder);
      const long size = snd_midi_event_decode(Decoder, bytes, sizeof bytes, event);
      // Events with no MIDI bytes, such as a notice of a new subscription, give no positive size
      // and are dropped.
      if (size > 0) {
        Arrived(std::vector<unsigned char>(bytes, bytes + size));
      }
    }
  }
}

Source::Source(const std::string& client) : Sequencer(Open(client)) {
  if (Sequencer == nullptr) {
    return;
  }
  // 16 bytes are enough because system-exclusive messages bypass the encoder.
  snd_midi_event_new(16, &Encoder);
  snd_midi_event_no_status(Encoder, 1);
  Port = snd_seq_create_simple_port(Sequencer, "out",
                                    SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, TYPES);
}

Source::~Source() {
  if (Sequencer != nullptr) {
    snd_midi_event_free(Encoder);
    snd_seq_close(Sequencer);
  }
}

void Source::Send(const std::vector<unsigned char>& message) {
  if (Sequencer == nullptr || message.empty()) {
    return;
  }
  // A receiver whose pool is full is waited for, a second at most.
  const auto write = [&](snd_seq_event_t& event) {
    snd_seq_ev_set_source(&event, Port);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    // The second is counted per event, so a message in three pieces can wait up to three. After
    // that, or on another error, the event is dropped without a report.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (snd_seq_event_output_direct(Sequencer, &event) == -EAGAIN &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  snd_seq_event_t event;
  if (message[0] == 0xF0 || message[0] < 0x80) {
    // A system-exclusive message, or a further piece of one.
    for (std::size_t at = 0; at < message.size(); at += PIECE) {
      snd_seq_ev_clear(&event);
      snd_seq_ev_set_sysex(&event, std::min(PIECE, message.size() - at),
                           const_cast<unsigned char*>(message.data() + at));
      write(event);
    }
    return;
  }
  snd_seq_ev_clear(&event);
  snd_midi_event_reset_encode(Encoder);
  // Sends only if the bytes make exactly one message: of two note-ons in one vector the encoder
  // takes 3 bytes of 6, and from 90 3C alone it makes no event, so neither is sent.
  if (snd_midi_event_encode(Encoder, message.data(), static_cast<long>(message.size()), &event) ==
          static_cast<long>(message.size()) &&
      event.type != SND_SEQ_EVENT_NONE) {
    write(event);
  }
}

// Ports that share the name are added together. For each, the index climbs from 0 until the query
// fails, one step per subscription.
int Readers(const std::string& wanted) {
  int readers = 0;
  ForEachPort([&](const std::string& name, const snd_seq_addr_t& address) {
    if (name != wanted) {
      return;
    }
    snd_seq_query_subscribe_t* query;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_query_subscribe_set_root(query, &address);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index(query, 0);
    while (snd_seq_query_port_subscribers(Sequencer(), query) >= 0) {
      ++readers;
      snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
    }
  });
  return readers;
}

} // namespace palomet_test::alsa
