#include "mixer/audio_stream.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "mixer/wav_output.h"
#include "run_control/run_settings.h"

namespace mixer {
namespace {

PaStream* stream = nullptr;    // open, possibly still running after a failed stop
bool portaudio_held = false;    // one Pa_Initialize not yet matched by Pa_Terminate

int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user)
{
    static_cast<engine*>(user)->mix(static_cast<int16_t*>(output), static_cast<uint32_t>(frames));
    return paContinue;
}

// The module writes nothing to the console: JACK's client library and ALSA report a missing
// server or device on standard error unless given handlers of their own.
void quiet_jack(const char*) {}
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_dependencies()
{
    jack_set_error_function(quiet_jack);
    jack_set_info_function(quiet_jack);
    snd_lib_error_set_handler(quiet_alsa);
}

// PortAudio's ALSA back end fails an assertion, and so aborts the process, while it lists the
// devices of a configuration that defines no "default" PCM (an empty file, say): its count of
// devices then leaves no room for the default it looks for. One that does not parse makes it
// print to the console. Neither can give us the default device, so both are refused here,
// through ALSA's own reading of the configuration, before PortAudio looks.
bool alsa_has_default_pcm()
{
    snd_config_t* node = nullptr;
    if (snd_config_update() >= 0 && snd_config && snd_config_search(snd_config, "pcm.default", &node) >= 0)
        return true; // PortAudio reads the same loaded configuration, and frees it on terminating
    snd_config_update_free_global();
    return false;
}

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
    silence_dependencies();
    if (!alsa_has_default_pcm())
        return Pa_GetErrorText(paDeviceUnavailable);
    PaError err = Pa_Initialize();
    if (err != paNoError)
        return Pa_GetErrorText(err);
    err = Pa_OpenDefaultStream(&stream, 0, 2, paInt16, frames_per_second, max_buffer_frames, callback, &e);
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
    stream = nullptr;
    err = Pa_Terminate();
    if (err != paNoError)
        return Pa_GetErrorText(err);
    portaudio_held = false;
    return nullptr;
}

} // namespace mixer
