// The example macros in the macros folder: complete headers, and steps the
// engine runs as they stand on every model a macro names.
#include "macro_steps.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace macro_test {
namespace {

// Runs a macro through the engine's own step handler, with the messages kept
// instead of sent, errors thrown instead of ending the program, and no one
// to wait for.
class ExampleRunner : public Palomet {
public:
  using Palomet::ReadMacroHeader;

  [[noreturn]] void ReportError(const EngineReport& error) override {
    throw std::runtime_error(error.Text);
  }
  void SendMessage(std::vector<unsigned char>& message) override { Sent.push_back(message); }
  int ProcessMacroCommand(MacroCommand& step) override {
    if (step.Type == MACRO_PAUSE || step.Type == MACRO_BOX_OK || step.Type == MACRO_BOX_OKCANCEL) {
      return 1;
    }
    return Palomet::ProcessMacroCommand(step);
  }
  std::vector<std::vector<unsigned char>> Sent;
};

TEST(ExampleMacros, HaveHeadersAndRunOnTheirModels) {
  std::vector<std::filesystem::path> macros;
  for (const auto& entry : std::filesystem::directory_iterator(PALOMET_MACROS_DIR)) {
    if (entry.path().extension() == ".pmx") {
      macros.push_back(entry.path());
    }
  }
  EXPECT_GE(macros.size(), 3u);
  ExampleRunner engine;
  for (const std::filesystem::path& macro : macros) {
    SCOPED_TRACE(macro.filename().string());
    auto header = engine.ReadMacroHeader(macro.c_str());
    EXPECT_NE(header.Title, "<unknown>");
    EXPECT_NE(header.Author, "<unknown>");
    EXPECT_NE(header.Description, "<unknown>");
    EXPECT_FALSE(engine.CompatibilityList.empty());
    for (AxkSamplerType model : Palomet::MacroCompatibilityList(engine.CompatibilityList)) {
      engine.SamplerType = model;
      engine.Sent.clear();
      EXPECT_NO_THROW(engine.ReadMacro(macro.c_str())) << "model " << model;
      EXPECT_FALSE(engine.Sent.empty()) << "model " << model;
    }
  }
}

} // namespace
} // namespace macro_test
