// Linux: PortAudio's default device (ALSA's default PCM, or JACK), with its libraries quiet.
#include "audio_device.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace mixer::audio_device {
namespace {

// The module writes nothing to the console: JACK's client library and ALSA report a missing
// server or device on standard error unless given handlers of their own.
void quiet_jack(const char*) {}
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silence_libraries()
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
bool configuration_usable()
{
    snd_config_t* node = nullptr;
    if (snd_config_update() >= 0 && snd_config && snd_config_search(snd_config, "pcm.default", &node) >= 0)
        return true; // PortAudio reads the same loaded configuration, and frees it on terminating
    snd_config_update_free_global();
    return false;
}

PaError open_output(PaStream** stream, double rate, unsigned long frames, PaStreamCallback* callback, void* user)
{
    return Pa_OpenDefaultStream(stream, 0, 2, paInt16, rate, frames, callback, user);
}

} // namespace mixer::audio_device
