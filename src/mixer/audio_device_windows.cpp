// Windows: the default output device of WASAPI, else of DirectSound, else of MME. PortAudio's
// own default host API is MME, the oldest, with the most latency.
#include "audio_device.h"

#include <initializer_list>

namespace mixer::audio_device {

void silence_libraries() {}

bool configuration_usable()
{
    return true;
}

PaError open_output(PaStream** stream, double rate, unsigned long frames, PaStreamCallback* callback, void* user)
{
    PaError last = paDeviceUnavailable;
    for (const PaHostApiTypeId api : {paWASAPI, paDirectSound, paMME}) {
        const PaHostApiIndex index = Pa_HostApiTypeIdToHostApiIndex(api);
        const PaHostApiInfo* info = index >= 0 ? Pa_GetHostApiInfo(index) : nullptr;
        if (!info || info->defaultOutputDevice == paNoDevice)
            continue;
        PaStreamParameters output{};
        output.device = info->defaultOutputDevice;
        output.channelCount = 2;
        output.sampleFormat = paInt16;
        output.suggestedLatency = Pa_GetDeviceInfo(output.device)->defaultLowOutputLatency;
        last = Pa_OpenStream(stream, nullptr, &output, rate, frames, paNoFlag, callback, user);
        if (last == paNoError)
            return paNoError;
    }
    return last;
}

} // namespace mixer::audio_device
