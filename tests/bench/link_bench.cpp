// Benchmarks of the MIDI link, run by hand (not part of the test suite):
//   build/tests/bench/link_bench [--monitor]
// 1. Pacing: the interval between messages over PauseTime (20 ms), 200+ messages.
// 2. Thru: each note's arrival through the engine's thru minus its arrival over
//    a direct JACK connection from the same source, in frames: the source
//    writes notes at varied frames of chosen cycles, and one capture client
//    reads both ways in with the frame each event came at.
// Run under tests/pipewire/run_with_pipewire.sh for PipeWire's JACK. Under
// PALOMET_TEST_MIDI=alsa (as tests/alsa/run_in_vm.sh runs it) the same on the
// ALSA sequencer, against a direct subscription between the same ports: the
// pacing beside a sender of the benchmark's own that sleeps PauseTime between
// its messages, and the thru's time from send to arrival beside the direct
// one's, in microseconds.
// --monitor: the same with the engine's monitor open and read as the window
// reads it (a thread takes and words its events every 100 ms).
#include "engine_helpers.h"
#include "midi_system.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

using namespace palomet_test;
using namespace std::chrono;

namespace {

bool WithMonitor = false;

// The monitor's reader while the engine works, when asked for.
std::unique_ptr<MonitorReader> Watch(Palomet& engine) {
  return WithMonitor ? std::make_unique<MonitorReader>(engine) : nullptr;
}

void PrintMonitor(const std::unique_ptr<MonitorReader>& reader) {
  if (reader) {
    std::printf("  monitor: %zu events taken, %zu dropped\n", reader->Taken.load(),
                reader->Dropped.load());
  }
}

struct Figures {
  double Median;
  double P99;
  double Mean;
  double Min;
};

Figures Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) {
    sum += value;
  }
  return {values[values.size() / 2], values[std::min(values.size() - 1, values.size() * 99 / 100)],
          sum / static_cast<double>(values.size()), values.front()};
}

// What the send path pays for the monitor: a message noted while it is
// closed (one atomic load), and while it is open and read, in batches that
// the reader empties in between, so that nothing is dropped.
void NoteCost() {
  constexpr int BATCH = 4000;
  constexpr int BATCHES = 50;
  const std::vector<unsigned char> message{0xF0, 0x43, 0x10, 0x58, 0x03, 0x09, 0x00,
                                           0x00, 0x00, 0x00, 0x00, 0x40, 0xF7};
  ThrowingEngine engine;
  auto timeNotes = [&](bool pauses) {
    Clock::duration spent{};
    for (int batch = 0; batch < BATCHES; ++batch) {
      const auto start = Clock::now();
      for (int i = 0; i < BATCH; ++i) {
        engine.Monitor.Note(MONITOR_OUT, message);
      }
      spent += Clock::now() - start;
      if (pauses) {
        std::this_thread::sleep_for(milliseconds(110));
      }
    }
    return duration<double, std::nano>(spent).count() / (BATCH * BATCHES);
  };
  const double closed = timeNotes(false);
  MonitorReader reader(engine);
  const double open = timeNotes(true);
  std::this_thread::sleep_for(milliseconds(150)); // the reader's last take
  std::printf("monitor: a 13-byte message noted: %.1f ns closed, %.1f ns open; %zu events taken, "
              "%zu dropped\n",
              closed, open, reader.Taken.load(), reader.Dropped.load());
}

constexpr int PACING_COUNT = 201;
constexpr unsigned PACING_PAUSE_MS = 20;

void PrintPacing(const char* what, const std::vector<Received>& got) {
  std::vector<double> ratios;
  for (std::size_t i = 1; i < got.size(); ++i) {
    ratios.push_back(duration<double, std::milli>(got[i].Arrival - got[i - 1].Arrival).count() /
                     PACING_PAUSE_MS);
  }
  if (ratios.empty()) {
    std::printf("%s: nothing arrived\n", what);
    return;
  }
  Figures f = Summarise(ratios);
  std::printf("%s: %zu intervals at PauseTime %u ms: interval/PauseTime median %.3f p99 %.3f "
              "mean %.4f min %.3f\n",
              what, ratios.size(), PACING_PAUSE_MS, f.Median, f.P99, f.Mean, f.Min);
}

void Pacing() {
  constexpr int COUNT = PACING_COUNT;
  constexpr unsigned PAUSE_MS = PACING_PAUSE_MS;
  MidiCapture capture("bench-pacing");
  ThrowingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  engine.PauseTime = PAUSE_MS;
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  for (int i = 0; i < COUNT; ++i) {
    engine.OnPlayPush();
  }
  std::vector<Received> got = capture.WaitFor(COUNT, seconds(30));
  std::this_thread::sleep_for(milliseconds(150)); // the reader's last take
  PrintMonitor(reader);
  PrintPacing("pacing", got);
}

// --- ALSA: the same ports, subscribed directly ------------------------------

// An ALSA client of the benchmark's own: the source, with one port it sends
// from, or the capture, with two ports ("direct", "thru") that the sequencer
// stamps each event on, as it delivers it, with the real time of the
// capture's queue; a thread of the capture reads them. The stamps are the
// kernel's, so that the time the reader takes to wake counts for neither way.
class AlsaNotes {
public:
  static constexpr int NOTES = 600;

  AlsaNotes(const char* name, int ports) {
    if (snd_seq_open(&Seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
      std::fprintf(stderr, "cannot open the ALSA sequencer\n");
      std::exit(1);
    }
    snd_seq_set_client_name(Seq, name);
    // Room for a burst without the sender's blocking.
    snd_seq_set_client_pool_input(Seq, 2000);
    if (ports == 1) {
      Ports[0] = snd_seq_create_simple_port(
          Seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
      return;
    }
    Queue = snd_seq_alloc_queue(Seq);
    snd_seq_start_queue(Seq, Queue, nullptr);
    snd_seq_drain_output(Seq);
    const char* const names[] = {"direct", "thru"};
    for (int port = 0; port < 2; ++port) {
      snd_seq_port_info_t* info;
      snd_seq_port_info_alloca(&info);
      snd_seq_port_info_set_name(info, names[port]);
      snd_seq_port_info_set_capability(info, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
      snd_seq_port_info_set_type(info,
                                 SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
      snd_seq_port_info_set_timestamping(info, 1);
      snd_seq_port_info_set_timestamp_real(info, 1);
      snd_seq_port_info_set_timestamp_queue(info, Queue);
      snd_seq_create_port(Seq, info);
      Ports[port] = snd_seq_port_info_get_port(info);
    }
    for (auto& arrived : Arrived) {
      std::fill(std::begin(arrived), std::end(arrived), -1);
    }
    Reader = std::thread([this] { Read(); });
  }
  ~AlsaNotes() {
    Quit = true;
    if (Reader.joinable()) {
      Reader.join();
    }
    snd_seq_close(Seq);
  }
  // "client:port" as the engine names ports.
  std::string Port(int which) const {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_get_port_info(Seq, Ports[which], info);
    snd_seq_client_info_t* client;
    snd_seq_client_info_alloca(&client);
    snd_seq_get_client_info(Seq, client);
    return std::string(snd_seq_client_info_get_name(client)) + ":" +
           snd_seq_port_info_get_name(info);
  }
  int Client() const { return snd_seq_client_id(Seq); }
  int QueueId() const { return Queue; }
  // The real time of `capture`'s queue now, in microseconds, asked by this
  // client (the capture's handle is its reader's).
  long long QueueNow(const AlsaNotes& capture) {
    snd_seq_queue_status_t* status;
    snd_seq_queue_status_alloca(&status);
    snd_seq_get_queue_status(Seq, capture.QueueId(), status);
    const snd_seq_real_time_t* now = snd_seq_queue_status_get_real_time(status);
    return now->tv_sec * 1000000LL + now->tv_nsec / 1000;
  }
  int PortNumber(int which) const { return Ports[which]; }
  // Sends note `i` from port 0 to its subscribers, now.
  void SendNote(int i) {
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    snd_seq_ev_set_source(&event, Ports[0]);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
    snd_seq_ev_set_noteon(&event, 0, i % 128, 1 + i / 128);
    snd_seq_event_output_direct(Seq, &event);
  }
  // Subscribes this client's port 0 to `to`'s port `port`.
  void ConnectTo(int client, int port) { snd_seq_connect_to(Seq, Ports[0], client, port); }

  // The queue's real time at each note's delivery, in microseconds; -1 for
  // none.
  long long Arrived[2][NOTES];
  std::atomic<int> Count{0};

private:
  void Read() {
    pollfd fds[4];
    const int count = snd_seq_poll_descriptors(Seq, fds, 4, POLLIN);
    while (!Quit) {
      if (::poll(fds, count, 50) <= 0) {
        continue;
      }
      snd_seq_event_t* event = nullptr;
      while (snd_seq_event_input(Seq, &event) >= 0 && event != nullptr) {
        if (event->type == SND_SEQ_EVENT_NOTEON) {
          const int i = event->data.note.note + 128 * (event->data.note.velocity - 1);
          const int which = event->dest.port == Ports[0] ? 0 : 1;
          if (i >= 0 && i < NOTES) {
            Arrived[which][i] =
                event->time.time.tv_sec * 1000000LL + event->time.time.tv_nsec / 1000;
            ++Count;
          }
        }
        if (snd_seq_event_input_pending(Seq, 0) == 0) {
          break;
        }
      }
    }
  }

  snd_seq_t* Seq = nullptr;
  int Ports[2] = {-1, -1};
  int Queue = -1;
  std::atomic<bool> Quit{false};
  std::thread Reader;
};

// The pacing of a sender that sleeps PauseTime between its messages, into
// the same kind of capture port as the engine's: what the machine's timers
// and the sequencer allow.
void DirectPacing() {
  MidiCapture capture("bench-direct-pacing");
  AlsaNotes sender("bench-sender", 1);
  // The capture's address, by its name.
  snd_seq_t* seq = nullptr;
  snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
  snd_seq_addr_t to{};
  bool found = false;
  midi_system::ForEach_AlsaPort(seq, [&](snd_seq_client_info_t* client, snd_seq_port_info_t* port) {
    if (std::string(snd_seq_client_info_get_name(client)) + ":" +
            snd_seq_port_info_get_name(port) ==
        capture.PortName()) {
      to = *snd_seq_port_info_get_addr(port);
      found = true;
    }
  });
  snd_seq_close(seq);
  if (!found) {
    std::printf("direct pacing: the capture port %s cannot be found\n", capture.PortName().c_str());
    return;
  }
  sender.ConnectTo(to.client, to.port);
  std::this_thread::sleep_for(milliseconds(100));
  for (int i = 0; i < PACING_COUNT; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(milliseconds(PACING_PAUSE_MS));
    }
    sender.SendNote(i % 128);
  }
  PrintPacing("direct pacing (a sleeping sender)", capture.WaitFor(PACING_COUNT, seconds(30)));
}

void AlsaThru() {
  ThrowingEngine engine;
  AlsaNotes source("bench-source", 1);
  AlsaNotes capture("bench-capture", 2);
  source.ConnectTo(capture.Client(), capture.PortNumber(0));
  engine.PauseTime = 0;
  engine.Poll_MidiPorts();
  engine.SetPortName_MidiOutput(capture.Port(1));
  engine.SetPortName_MidiInput(source.Port(0));
  engine.OpenPort_MidiInput();
  std::this_thread::sleep_for(milliseconds(300));
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  std::vector<long long> sent(AlsaNotes::NOTES);
  for (int i = 0; i < AlsaNotes::NOTES; ++i) {
    sent[i] = source.QueueNow(capture);
    source.SendNote(i);
    std::this_thread::sleep_for(milliseconds(5));
  }
  std::this_thread::sleep_for(milliseconds(300));
  PrintMonitor(reader);
  engine.ClosePort_MidiInput();

  std::vector<double> direct, thru, extra;
  int lost = 0;
  for (int i = 0; i < AlsaNotes::NOTES; ++i) {
    if (capture.Arrived[0][i] < 0 || capture.Arrived[1][i] < 0) {
      ++lost;
      continue;
    }
    direct.push_back(static_cast<double>(capture.Arrived[0][i] - sent[i]));
    thru.push_back(static_cast<double>(capture.Arrived[1][i] - sent[i]));
    extra.push_back(thru.back() - direct.back());
  }
  if (extra.empty()) {
    std::printf("thru: nothing arrived\n");
    return;
  }
  const Figures d = Summarise(direct);
  const Figures t = Summarise(thru);
  const Figures e = Summarise(extra);
  std::printf("send to arrival, %zu of %d notes, us: direct median %.0f p99 %.0f; thru median "
              "%.0f p99 %.0f max %.0f; thru/direct median %.2f; thru minus direct median %.0f "
              "p99 %.0f\n",
              extra.size(), AlsaNotes::NOTES, d.Median, d.P99, t.Median, t.P99,
              *std::max_element(thru.begin(), thru.end()), t.Median / d.Median, e.Median, e.P99);
  if (lost > 0) {
    std::printf("thru: %d notes did not arrive both ways\n", lost);
  }
}

// A JACK client of the benchmark's own: either the source, which writes note
// i at frame Offset(i) of every other cycle, or the capture, which notes the
// absolute frame of each note that reaches either of its two inputs. Plain
// arrays filled in the process callback, read once the run is over.
class FrameClient {
public:
  static constexpr int NOTES = 600;

  FrameClient(const char* name, bool source) : Source(source) {
    Client = jack_client_open(name, JackNoStartServer, nullptr);
    if (Client == nullptr) {
      std::fprintf(stderr, "cannot open the JACK client %s\n", name);
      std::exit(1);
    }
    if (Source) {
      Ports[0] = jack_port_register(Client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    } else {
      Ports[0] = jack_port_register(Client, "direct", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
      Ports[1] = jack_port_register(Client, "thru", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    std::fill(std::begin(Arrived[0]), std::end(Arrived[0]), -1);
    std::fill(std::begin(Arrived[1]), std::end(Arrived[1]), -1);
    jack_set_process_callback(Client, &FrameClient::OnProcess, this);
    jack_activate(Client);
  }
  ~FrameClient() { jack_client_close(Client); }
  std::string Port(int which) const { return jack_port_name(Ports[which]); }
  void Start() { Running = true; }
  bool Done() const { return Next >= NOTES; }
  // The note's frame within its cycle: spread over the whole period.
  static jack_nframes_t Offset(int note, jack_nframes_t frames) {
    return static_cast<jack_nframes_t>((note * 7919L) % frames);
  }

  long long Arrived[2][NOTES];

private:
  static int OnProcess(jack_nframes_t frames, void* self) {
    auto* client = static_cast<FrameClient*>(self);
    const long long cycle = jack_last_frame_time(client->Client);
    if (client->Source) {
      void* out = jack_port_get_buffer(client->Ports[0], frames);
      jack_midi_clear_buffer(out);
      // Every other cycle, so that each note's cycle is its own.
      if (client->Running && client->Next < NOTES && (client->Cycles++ % 2) == 0) {
        const int i = client->Next++;
        const unsigned char note[3] = {0x90, static_cast<unsigned char>(i % 128),
                                       static_cast<unsigned char>(1 + i / 128)};
        jack_midi_event_write(out, Offset(i, frames), note, 3);
      }
      return 0;
    }
    for (int which = 0; which < 2; ++which) {
      void* in = jack_port_get_buffer(client->Ports[which], frames);
      const uint32_t count = jack_midi_get_event_count(in);
      for (uint32_t e = 0; e < count; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, e) == 0 && event.size == 3 &&
            (event.buffer[0] & 0xF0) == 0x90) {
          const int i = event.buffer[1] + 128 * (event.buffer[2] - 1);
          if (i >= 0 && i < NOTES) {
            client->Arrived[which][i] = cycle + event.time;
          }
        }
      }
    }
    return 0;
  }

  jack_client_t* Client;
  jack_port_t* Ports[2] = {nullptr, nullptr};
  const bool Source;
  std::atomic<bool> Running{false};
  std::atomic<int> Next{0};
  long Cycles = 0;
};

void Thru() {
  ThrowingEngine engine;
  FrameClient source("bench-source", true);
  FrameClient capture("bench-capture", false);
  jack_client_t* patch = jack_client_open("bench-patch", JackNoStartServer, nullptr);
  jack_connect(patch, source.Port(0).c_str(), capture.Port(0).c_str());
  engine.PauseTime = 0;
  engine.Poll_MidiPorts();
  engine.SetPortName_MidiOutput(capture.Port(1));
  engine.SetPortName_MidiInput(source.Port(0));
  engine.OpenPort_MidiInput();
  std::this_thread::sleep_for(milliseconds(300)); // every connection carries by now
  std::unique_ptr<MonitorReader> reader = Watch(engine);
  source.Start();
  while (!source.Done()) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  std::this_thread::sleep_for(milliseconds(200));
  PrintMonitor(reader);
  engine.ClosePort_MidiInput();
  jack_client_close(patch);

  std::vector<double> extra;
  int lost = 0;
  for (int i = 0; i < FrameClient::NOTES; ++i) {
    if (capture.Arrived[0][i] < 0 || capture.Arrived[1][i] < 0) {
      ++lost;
      continue;
    }
    extra.push_back(static_cast<double>(capture.Arrived[1][i] - capture.Arrived[0][i]));
  }
  if (extra.empty()) {
    std::printf("thru: nothing arrived\n");
    return;
  }
  const Figures f = Summarise(extra);
  std::printf("thru minus direct, %zu of %d notes (at frames spread over the period): median "
              "%.0f p99 %.0f max %.0f frames\n",
              extra.size(), FrameClient::NOTES, f.Median, f.P99,
              *std::max_element(extra.begin(), extra.end()));
  if (lost > 0) {
    std::printf("thru: %d notes did not arrive both ways\n", lost);
  }
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--monitor") == 0) {
      WithMonitor = true;
    } else {
      std::fprintf(stderr, "usage: %s [--monitor]\n", argv[0]);
      return 2;
    }
  }
  std::printf("monitor: %s\n", WithMonitor ? "open" : "closed");
  if (WithMonitor) {
    NoteCost();
  }
  JackServer server;
  server.SetUp();
  if (UnderAlsa()) {
    std::printf("system: the ALSA sequencer\n");
    Pacing();
    DirectPacing();
    AlsaThru();
    return 0;
  }
  std::printf("server: %s\n", jack_get_version_string());
  Pacing();
  Thru();
  server.TearDown();
  return 0;
}
