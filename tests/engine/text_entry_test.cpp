// Typing names by knob turns: the worked example for both routines byte for
// byte on a real port, and single characters as message lists.
#include "engine_helpers.h"

#include <string>

using namespace palomet_test;

namespace {

// A message list written as (switch, data) runs.
struct Run {
  int Switch;
  int Data;
  int Count;
};

std::vector<Bytes> Expand(std::initializer_list<Run> runs) {
  std::vector<Bytes> messages;
  for (const Run& run : runs) {
    for (int i = 0; i < run.Count; ++i) {
      messages.push_back(SwitchMessage(0, run.Switch, run.Data));
    }
  }
  return messages;
}

std::string Dump(const std::vector<Bytes>& messages) {
  std::string text;
  for (const Bytes& m : messages) {
    text += Hex(m) + "\n";
  }
  return text;
}

constexpr int K1 = 0x7B, K2 = 0x7C, K3 = 0x7D, K4 = 0x7E, K1P = 0x0E, K3P = 0x10;

const std::vector<Bytes> OPENING_A5000 = Expand({{K1, 0x41, 3}, {K1P, 0x40, 1}, {K2, 0x31, 1}});
const std::vector<Bytes> OPENING_A3000 =
    Expand({{K1, 0x3F, 20}, {K3, 0x3F, 5}, {K3, 0x41, 1}, {K3P, 0x40, 17}, {K3, 0x41, 4}});

std::vector<Bytes> Join(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TextEntryOnPort, WorkedExampleArrivesByteForByte) {
  MidiCapture capture;
  ThrowingEngine engine;
  engine.OutputPort = OutputPortNamed(engine, capture.PortName());
  ASSERT_GE(engine.OutputPort, 0);
  engine.PauseTime = 1; // keep each message in its own slot, as a sampler needs
  std::string text = "Ab 1";

  const std::vector<Bytes> a5000 = Join(OPENING_A5000, Expand({{K3, 0x41, 1},
                                                               {K3, 0x40, 1},
                                                               {K3P, 0x40, 1}, // A
                                                               {K3, 0x41, 1},
                                                               {K4, 0x41, 1},
                                                               {K3, 0x41, 1},
                                                               {K3P, 0x40, 1}, // b
                                                               {K3, 0x41, 1},
                                                               {K4, 0x41, 3},
                                                               {K3, 0x4F, 1},
                                                               {K3P, 0x40, 1}, // blank
                                                               {K3, 0x41, 1},
                                                               {K4, 0x41, 2},
                                                               {K3, 0x40, 1},
                                                               {K3P, 0x40, 1}})); // 1
  ASSERT_EQ(a5000.size(), 23u);
  engine.SamplerType = SAMPLER_A5000;
  engine.SendText(text);
  std::vector<Bytes> got = capture.WaitForBytes(a5000.size());
  EXPECT_EQ(Dump(got), Dump(a5000));
  EXPECT_EQ(Hex(got.at(0)), "F0 43 10 58 03 7B 00 00 00 00 00 41 F7 ");

  const std::vector<Bytes> a3000 = Join(OPENING_A3000, Expand({{K3P, 0x40, 1},
                                                               {K2, 0x40, 1},
                                                               {K1, 0x41, 1}, // A
                                                               {K3P, 0x40, 2},
                                                               {K2, 0x41, 1},
                                                               {K1, 0x41, 1}, // b
                                                               {K1, 0x41, 1}, // blank
                                                               {K3P, 0x40, 3},
                                                               {K2, 0x40, 1},
                                                               {K1, 0x41, 1}})); // 1
  ASSERT_EQ(a3000.size(), 60u);
  capture.Clear();
  engine.SamplerType = SAMPLER_A3000;
  engine.SendText(text);
  EXPECT_EQ(Dump(capture.WaitForBytes(a3000.size())), Dump(a3000));
  EXPECT_EQ(text, "Ab 1");
}

TEST(TextEntry, SingleCharactersGiveTheirMessages) {
  struct Case {
    AxkSamplerType Model;
    std::string Text;
    std::vector<Bytes> AfterOpening;
  };
  const Case cases[] = {
      // A4000/A5000: the blank is the last entry of the fourth group.
      {SAMPLER_A4000, " ", Expand({{K3, 0x41, 1}, {K4, 0x41, 3}, {K3, 0x4F, 1}, {K3P, 0x40, 1}})},
      // The lowercase group holds f before the sign group does.
      {SAMPLER_A5000, "f", Expand({{K3, 0x41, 1}, {K4, 0x41, 1}, {K3, 0x45, 1}, {K3P, 0x40, 1}})},
      {SAMPLER_A5000, ",", Expand({{K3, 0x41, 1}, {K4, 0x41, 2}, {K3, 0x59, 1}, {K3P, 0x40, 1}})},
      // Characters the sampler cannot show are skipped; the next follows.
      {SAMPLER_A5000, "~\\\xE9Z", Expand({{K3, 0x41, 1}, {K3, 0x59, 1}, {K3P, 0x40, 1}})},
      // A3000: f comes from the symbol list, 10 steps back.
      {SAMPLER_A3000, "f", Expand({{K3P, 0x40, 1}, {K2, 0x36, 1}, {K1, 0x41, 1}})},
      // Characters in no list are typed as an underscore.
      {SAMPLER_A3000, "\"", Expand({{K3P, 0x40, 1}, {K2, 0x37, 1}, {K1, 0x41, 1}})},
      {SAMPLER_A3000, ",", Expand({{K3P, 0x40, 1}, {K2, 0x37, 1}, {K1, 0x41, 1}})},
      {SAMPLER_A3000, "(", Expand({{K3P, 0x40, 3}, {K2, 0x3A, 1}, {K1, 0x41, 1}})},
      {SAMPLER_A3000, "-", Expand({{K3P, 0x40, 1}, {K2, 0x26, 1}, {K1, 0x41, 1}})},
      {SAMPLER_A3000, "0", Expand({{K3P, 0x40, 3}, {K2, 0x49, 1}, {K1, 0x41, 1}})},
      {SAMPLER_A3000, "z", Expand({{K3P, 0x40, 2}, {K2, 0x59, 1}, {K1, 0x41, 1}})},
      // Empty texts send the opening only.
      {SAMPLER_A5000, "", {}},
      {SAMPLER_A3000, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.Model) + " text '" + c.Text + "'");
    RecordingEngine engine;
    engine.SamplerType = c.Model;
    std::string text = c.Text;
    engine.SendText(text);
    const std::vector<Bytes>& opening = c.Model == SAMPLER_A3000 ? OPENING_A3000 : OPENING_A5000;
    EXPECT_EQ(Dump(engine.Sent), Dump(Join(opening, c.AfterOpening)));
  }
}

TEST(TextEntry, LengthAndModelLimits) {
  RecordingEngine engine;
  std::string sixteen = "ABCDEFGHIJKLMNOP";
  engine.SendText(sixteen);
  // 5 opening messages plus 3 for each character of the first group.
  EXPECT_EQ(engine.Sent.size(), 5u + 3u * 16u);

  // A longer text would type past the end of the sampler's name field.
  engine.Sent.clear();
  std::string seventeen = sixteen + "Q";
  EXPECT_EQ(EngineErrorOf([&] { engine.SendTextFunction(seventeen); }),
            "Error: text longer than 16 characters !!!");
  EXPECT_TRUE(engine.Sent.empty());

  engine.SamplerType = static_cast<AxkSamplerType>(3);
  engine.SendText(sixteen);
  EXPECT_TRUE(engine.Sent.empty());
}

} // namespace
