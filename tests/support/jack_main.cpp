// Test programs that need real MIDI ports run under one private JACK server.
#include "jack_fixture.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death-test children re-run the program and reuse the parent's server.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  palomet_test::UseJackServer();
  return RUN_ALL_TESTS();
}
