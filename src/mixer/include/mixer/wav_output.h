#pragma once
// An output that writes the mix to a WAV file instead of a device (MINLUA_AUDIO_OUT). With a
// fixed frame rate it advances exactly 44100/fps frames per game frame, the remainder carried,
// so the file is the same on every run; otherwise a thread of its own paces it in real time.
// No audio library is involved, so it works with no sound card at all.
//
// One file holds the whole run: it is made by the first start and kept open by stop, and a
// later start of the same file goes on after the sound already in it, the time in between
// (the game frames shown, or in real time the whole buffers of time passed) as silence. The
// file ends where the last stop left it.
#include <string>

#include "mixer/engine.h"

namespace mixer::wav_output {

// Starts writing e's mix to path (a path other than the last one starts a new file). fps > 0
// ties the output to the game's frames. A file that can't be written is reported once on
// standard error; the mix then goes nowhere.
void start(engine& e, const std::string& path, int fps);
void stop();
bool running();

// The end of the run whose MINLUA_AUDIO_OUT is path: stops the output and closes the file,
// reporting a close that fails; when the mixer never started, says that nothing was written
// (unless path is a device such as /dev/null).
void end_of_run(const std::string& path);

// The frames to mix for game frame number `frame` (0-based) at `fps` frames a second.
uint32_t frames_for_game_frame(long frame, int fps);

} // namespace mixer::wav_output
