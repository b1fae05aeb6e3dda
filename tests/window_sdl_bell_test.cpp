// The BEL tone on SDL's disk audio driver, which plays at the device's own
// pace into a file: what the tone is, and when the device closes again.
#include "platform/window/window_sdl_bell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<int16_t> Played(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return samples;
}

TEST(SdlBell, OneToneOf1000HzFor250MsThenTheDeviceClosesOnceItsOwnBufferHasPlayed) {
  char folder[] = "/tmp/hoverlink-bell-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string played = std::string(folder) + "/played.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);

  SdlBell bell;
  auto rang = Clock::now();
  RingBell(bell);
  ASSERT_FALSE(bell.failed) << SDL_GetError();
  ASSERT_NE(bell.device, 0u);
  SDL_AudioDeviceID device = bell.device;
  double emptied = -1;
  double closed = -1;
  while (SecondsSince(rang) < 5) {
    if (emptied < 0 && SDL_GetQueuedAudioSize(device) == 0) emptied = SecondsSince(rang);
    QuietBell(bell, false);
    if (bell.device == 0) {
      closed = SecondsSince(rang);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_GE(closed, 0) << "the device never closed";
  EXPECT_GE(emptied, 0.2) << "the tone went out faster than it plays";
  EXPECT_GE(closed - emptied, 0.15) << "closed before the device's own buffer could play";
  EXPECT_LT(closed - emptied, 1.0);

  // 250 ms at 48 kHz, a sine of 1000 Hz: two sign changes a cycle. The
  // device may play silence before the tone comes.
  std::vector<int16_t> samples = Played(played);
  size_t start = 0;
  while (start < samples.size() && samples[start] == 0) ++start;
  ASSERT_GE(samples.size(), start + 12000);
  int changes = 0;
  int16_t peak = 0;
  for (size_t i = start + 1; i < start + 12000; ++i) {
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++changes;
    peak = std::max<int16_t>(peak, samples[i]);
  }
  EXPECT_NEAR(changes, 500, 4);
  EXPECT_GT(peak, 8000);
  std::remove(played.c_str());
  rmdir(folder);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
