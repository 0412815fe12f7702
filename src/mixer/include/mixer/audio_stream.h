#pragma once
// The output stream: PortAudio's default device, 44100 frames a second, stereo, signed 16-bit,
// buffers of 256 frames, each mixed by an engine on PortAudio's own thread.
#include "mixer/engine.h"

namespace mixer {

// Initialises PortAudio, opens the stream and starts it. nullptr on success, or PortAudio's
// error text (PortAudio is then terminated again); PortAudio's "Device unavailable" when
// ALSA's configuration does not load or names no default device. A stream left open by a failed
// stop_output is closed first, so two streams never mix at once.
const char* start_output(engine& e);

// Stops and closes the stream and terminates PortAudio. nullptr on success, or the text of the
// first step that failed; what is left open is closed by the next start_output.
const char* stop_output();

// stop_output with stop_stream called in place of Pa_StopStream: tests pass a failing one to
// reach the state that a failed stop leaves behind (a stream still running).
const char* stop_output(int (*stop_stream)(void* stream));

} // namespace mixer
