// The speaker's tone as a square wave through SDL audio.
#include <atomic>

#include "platform/host/host_private.h"
#include "platform/host/window_state.h"

namespace {

struct AudioState {
  bool started = false;
  SDL_AudioDeviceID device = 0;
  int rate = 0;
};
AudioState Audio;

// Written by WindowTone and read by the audio callback. Relaxed order is enough, as no other data
// is handed over with the value.
std::atomic<unsigned> ToneHertz{0};
double TonePhase = 0;  // audio thread only

void FillTone(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int samples = length / static_cast<int>(sizeof(Sint16));
  const unsigned hertz = ToneHertz.load(std::memory_order_relaxed);
  const int rate = Audio.rate;
  // From half the sample rate up a tone cannot be reproduced, so it becomes silence, as 0 does: at
  // 44100 that starts at 22050.
  if (hertz == 0 || rate <= 0 || hertz >= static_cast<unsigned>(rate) / 2) {
    for (int i = 0; i < samples; ++i) out[i] = 0;
    TonePhase = 0;
    return;
  }
  // The part of a period that one sample covers: 441 Hz at 44100 gives 0.01, about 50 samples
  // high, then 50 low. TonePhase carries over between calls, so the wave does not jump where
  // buffers meet.
  const double step = static_cast<double>(hertz) / rate;
  for (int i = 0; i < samples; ++i) {
    out[i] = TonePhase < 0.5 ? Sint16{3000} : Sint16{-3000};
    TonePhase += step;
    if (TonePhase >= 1) TonePhase -= 1;
  }
}

}  // namespace

void OpenWindowAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  Audio.started = true;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = FillTone;
  SDL_AudioSpec got{};
  Audio.rate = want.freq;
  // Only the rate may differ from the request, so FillTone can count on mono 16-bit samples. The
  // device opens paused, so the granted rate is stored before the first callback.
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Audio.device == 0) return;
  Audio.rate = got.freq;
  SDL_PauseAudioDevice(Audio.device, 0);
}

void CloseWindowAudio() {
  ToneHertz.store(0);
  if (Audio.device != 0) SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  if (Audio.started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Audio.started = false;
}

void WindowTone(unsigned hertz) {
  ToneHertz.store(hertz, std::memory_order_relaxed);
}
