// The speaker's tone as a square wave through SDL audio. The device is opened at a tone and
// closed again soon after it has played out, so that a program waiting for input has no audio
// thread (an open device's thread wakes for every buffer, 86 times a second); without a device
// the tone is silent and nothing fails.
#include <algorithm>

#include "platform/host/clock.h"
#include "platform/host/host_private.h"
#include "platform/host/window/quiet_output.h"
#include "platform/host/window/window_state.h"

namespace {

// After the last of a tone has been handed over, the device plays silence this long before it
// closes, so that what the sound system still holds is heard: a closing device may drop it.
// Opening again costs a next beep a few milliseconds before it sounds.
constexpr long long kSilenceBeforeCloseNs = 200'000'000;

struct AudioState {
  bool started = false;      // the audio subsystem
  bool unavailable = false;  // opening failed once: every tone is silent
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  // The main thread's view.
  unsigned asked = 0;           // the tone asked for, 0 off
  long long toneOnNs = 0;       // when it was switched on
  long long closeDueNs = 0;     // when the device may close, the tone switched off
  long long closeLatestNs = 0;  // and when it closes even if the callback has stalled
  // Shared with the callback, under the device's lock.
  unsigned hertz = 0;    // the tone playing
  bool on = false;       // false: it plays out its owed samples, then silence
  long long owed = 0;    // samples still to play of a tone switched off
  long long played = 0;  // samples played of the current tone
  double phase = 0;      // callback only
};
AudioState Audio;

void FillTone(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int samples = length / static_cast<int>(sizeof(Sint16));
  const unsigned hertz = Audio.hertz;
  const int rate = Audio.rate;
  const bool audible = hertz != 0 && rate > 0 && hertz < static_cast<unsigned>(rate) / 2;
  const double step = audible ? static_cast<double>(hertz) / rate : 0;
  for (int i = 0; i < samples; ++i) {
    // A tone switched off still sounds for as long as it was on: a 10 ms beep shorter than
    // one buffer is heard whole, however the buffers fall.
    if (!audible || (!Audio.on && Audio.owed <= 0)) {
      out[i] = 0;
      Audio.phase = 0;
      continue;
    }
    out[i] = Audio.phase < 0.5 ? Sint16{3000} : Sint16{-3000};
    Audio.phase += step;
    if (Audio.phase >= 1) Audio.phase -= 1;
    ++Audio.played;
    if (!Audio.on) --Audio.owed;
  }
}

bool OpenWindowAudio() {
  if (Audio.device != 0) return true;
  if (Audio.unavailable) return false;
  if (!Audio.started && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Audio.unavailable = true;
    return false;
  }
  Audio.started = true;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = FillTone;
  SDL_AudioSpec got{};
  Audio.rate = want.freq;
  Audio.hertz = 0;
  Audio.on = false;
  Audio.owed = Audio.played = 0;
  Audio.device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Audio.device == 0) {
    Audio.unavailable = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Audio.started = false;
    return false;
  }
  Audio.rate = got.freq;
  SDL_PauseAudioDevice(Audio.device, 0);
  return true;
}

}  // namespace

void CloseWindowAudio() {
  if (Audio.device != 0) SDL_CloseAudioDevice(Audio.device);
  Audio.device = 0;
  if (Audio.started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Audio.started = false;
  Audio.asked = 0;
}

long long AudioCloseDueNs() {
  if (Audio.device == 0 || Audio.asked != 0) return 0;
  return Audio.closeDueNs;
}

void CloseIdleWindowAudio(long long nowNs) {
  const long long due = AudioCloseDueNs();
  if (due == 0 || nowNs < due) return;
  SDL_LockAudioDevice(Audio.device);
  const long long owed = Audio.owed;
  SDL_UnlockAudioDevice(Audio.device);
  if (owed > 0 && nowNs < Audio.closeLatestNs) {  // the tone's end is still to be handed over
    Audio.closeDueNs = std::min(nowNs + kSilenceBeforeCloseNs, Audio.closeLatestNs);
    return;
  }
  const int quiet = SilenceStandardError();
  CloseWindowAudio();
  RestoreStandardError(quiet);
}

void WindowTone(unsigned hertz) {
  if (hertz == Audio.asked) return;
  if (hertz != 0 && Audio.device == 0) {
    // Without a sound card the sound libraries say so on standard error; silence is all the
    // user should notice.
    const int quiet = SilenceStandardError();
    const bool opened = OpenWindowAudio();
    RestoreStandardError(quiet);
    if (!opened) return;
  }
  if (Audio.device == 0) {
    Audio.asked = 0;
    return;
  }
  const long long now = MonotonicNs();
  SDL_LockAudioDevice(Audio.device);
  if (hertz != 0) {
    Audio.hertz = hertz;
    Audio.on = true;
    Audio.owed = 0;
    Audio.played = 0;
    Audio.toneOnNs = now;
  } else {
    const long long lasted = (now - Audio.toneOnNs) / 1000 * Audio.rate / 1000000;
    Audio.on = false;
    Audio.owed = lasted > Audio.played ? lasted - Audio.played : 0;
    const long long owedNs = Audio.rate > 0 ? Audio.owed * 1000000 / Audio.rate * 1000 : 0;
    Audio.closeDueNs = now + owedNs + kSilenceBeforeCloseNs;
    Audio.closeLatestNs = Audio.closeDueNs + 1'000'000'000;
  }
  SDL_UnlockAudioDevice(Audio.device);
  Audio.asked = hertz;
}
