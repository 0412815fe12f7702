#pragma once
// What differs between platforms in opening the audio device: the libraries under PortAudio,
// and which of PortAudio's host APIs plays.
#include <portaudio.h>

namespace mixer::audio_device {

// Keeps the libraries under PortAudio from writing to the console.
void silence_libraries();

// False when PortAudio could not even look for a device without failing badly.
bool configuration_usable();

// Opens (not starts) the output stream: stereo, signed 16-bit, on the platform's default device.
PaError open_output(PaStream** stream, double rate, unsigned long frames, PaStreamCallback* callback, void* user);

} // namespace mixer::audio_device
