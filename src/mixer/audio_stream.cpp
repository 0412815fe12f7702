/*
 * Connects the mixer engine to its output: a PortAudio stream whose callback pulls samples from
 * the engine, or a file when the run settings name one. Starting and stopping both return null on
 * success and an error text otherwise. What a failed stop leaves open stays recorded in the two
 * variables below, and the next start on the device releases it first.
 */
#include "mixer/audio_stream.h"

#include <portaudio.h>

#include "audio_device.h"

#include "mixer/wav_output.h"
#include "run_control/run_settings.h"

namespace mixer {
namespace {

PaStream* stream = nullptr;    // open, possibly still running after a failed stop
bool portaudio_held = false;    // one Pa_Initialize not yet matched by Pa_Terminate

int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user)
{
    // Runs on PortAudio's thread, so the engine given to start_output must outlive the stream.
    static_cast<engine*>(user)->mix(static_cast<int16_t*>(output), static_cast<uint32_t>(frames));
    return paContinue;
}

// Ignores errors, and closes the stream before terminating the library that owns it.
void release_leftovers()
{
    if (stream) {
        Pa_AbortStream(stream);
        Pa_CloseStream(stream);
        stream = nullptr;
    }
    if (portaudio_held) {
        Pa_Terminate();
        portaudio_held = false;
    }
}

} // namespace

const char* start_output(engine& e)
{
    // MINLUA_AUDIO_OUT: a file takes the device's place, and PortAudio is never initialised.
    if (const run_control::settings& run = run_control::current(); !run.audio_out.empty()) {
        wav_output::start(e, run.audio_out, run.fps);
        return nullptr;
    }
    release_leftovers();
    audio_device::silence_libraries();
    if (!audio_device::configuration_usable())
        return Pa_GetErrorText(paDeviceUnavailable);
    PaError err = Pa_Initialize();
    if (err != paNoError)
        return Pa_GetErrorText(err);
    // At 44100 Hz, 256 frames make each callback about 5.8 ms of sound, which mix handles in one
    // piece.
    err = audio_device::open_output(&stream, frames_per_second, max_buffer_frames, callback, &e);
    if (err == paNoError)
        err = Pa_StartStream(stream);
    if (err != paNoError) {
        // Terminating also releases a stream that was opened but did not start.
        stream = nullptr;
        Pa_Terminate();
        return Pa_GetErrorText(err);
    }
    portaudio_held = true;
    return nullptr;
}

const char* stop_output()
{
    return stop_output(Pa_StopStream);
}

const char* stop_output(int (*stop_stream)(void* stream))
{
    if (wav_output::running()) {
        wav_output::stop();
        return nullptr;
    }
    PaError err = stop_stream(stream);
    if (err != paNoError)
        return Pa_GetErrorText(err);
    err = Pa_CloseStream(stream);
    if (err != paNoError)
        return Pa_GetErrorText(err);
    // Cleared before terminating, so if that fails the next start won't close this stream twice.
    stream = nullptr;
    err = Pa_Terminate();
    if (err != paNoError)
        return Pa_GetErrorText(err);
    portaudio_held = false;
    return nullptr;
}

} // namespace mixer
