#include "platform/window/window_sdl_bell.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int TONE_RATE = 48000;
constexpr int TONE_HZ = 1000;
constexpr int TONE_SAMPLES = TONE_RATE / 4;  // 250 ms
constexpr int TONE_FADE_SAMPLES = TONE_RATE / 200;  // 5 ms, so the tone does not click
constexpr uint32_t AUDIO_LINGER_MS = 200;  // the device's own buffer drains after the queue

void MakeTone(std::vector<int16_t>& tone) {
  tone.resize(TONE_SAMPLES);
  const double step = 2.0 * std::numbers::pi * TONE_HZ / TONE_RATE;
  for (int i = 0; i < TONE_SAMPLES; ++i) {
    int edge = std::min(i, TONE_SAMPLES - 1 - i);
    double envelope = edge < TONE_FADE_SAMPLES ? double(edge) / TONE_FADE_SAMPLES : 1.0;
    tone[i] = static_cast<int16_t>(std::lround(9000.0 * envelope * std::sin(step * i)));
  }
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// libasound reports a missing sound card on stderr, several lines of it; the
// program's only stream output is the no-window line, so its reports go
// nowhere. SDL loads the library by name, which gives it the same instance.
void SilenceAlsa() {
  using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto set_handler =
      reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(IgnoreAlsaError);
  // Kept loaded: the handler must outlive every use SDL makes of the library.
}

}  // namespace

void RingBell(SdlBell& bell) {
  if (bell.failed) return;
  if (bell.device == 0) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) SilenceAlsa();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      bell.failed = true;
      return;
    }
    SDL_AudioSpec want{};
    want.freq = TONE_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    bell.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (bell.device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      bell.failed = true;
      return;
    }
    if (bell.tone.empty()) MakeTone(bell.tone);
    SDL_PauseAudioDevice(bell.device, 0);
  }
  // A burst of bells rings as at most two tones in a row, never a backlog.
  const uint32_t tone_bytes = TONE_SAMPLES * sizeof(int16_t);
  if (SDL_GetQueuedAudioSize(bell.device) < tone_bytes) {
    SDL_QueueAudio(bell.device, bell.tone.data(), tone_bytes);
    bell.emptied_at = 0;
  }
}

void QuietBell(SdlBell& bell, bool now) {
  if (bell.device == 0) return;
  if (!now) {
    if (SDL_GetQueuedAudioSize(bell.device) > 0) return;
    uint32_t ticks = std::max<uint32_t>(1, SDL_GetTicks());
    if (bell.emptied_at == 0) bell.emptied_at = ticks;
    if (ticks - bell.emptied_at < AUDIO_LINGER_MS) return;
  }
  SDL_CloseAudioDevice(bell.device);
  bell.device = 0;
  bell.emptied_at = 0;
}
