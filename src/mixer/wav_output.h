#pragma once
// An output that writes the mix to a WAV file instead of a device (MINLUA_AUDIO_OUT). With a
// fixed frame rate it advances exactly 44100/fps frames per game frame, the remainder carried,
// so the file is the same on every run; otherwise a thread of its own paces it in real time.
// No audio library is involved, so it works with no sound card at all.
#include <string>

#include "mixer/engine.h"

namespace mixer::wav_output {

// Starts writing e's mix to path. fps > 0 ties the output to the game's frames. A file that
// can't be written is reported once on standard error; the mix then goes nowhere.
void start(engine& e, const std::string& path, int fps);
void stop();
bool running();

// The frames to mix for game frame number `frame` (0-based) at `fps` frames a second.
uint32_t frames_for_game_frame(long frame, int fps);

} // namespace mixer::wav_output
