// Windows: the default output device of WASAPI, else of MME, else of DirectSound (PortAudio's
// own default host API would be MME). WASAPI has the least latency. WASAPI and MME hand the
// system the mixer's own stream (stereo, 16-bit, 44100 Hz); DirectSound mixes every buffer into
// its primary buffer in the device's format, resampled (on Wine 48000 Hz float), so the samples
// that reach the device are no longer the mixer's: it comes last.
#include "audio_device.h"

#include <initializer_list>

#include <windows.h>
#include <mmdeviceapi.h>

namespace mixer::audio_device {

void silence_libraries() {}

// PortAudio's WASAPI back end fails the whole of Pa_Initialize ("Internal PortAudio error",
// and no other host API is tried) when Windows can't give it an audio device enumerator: no
// audio driver or service at all, where DirectSound and MME have nothing to play on either.
// That is a machine without a device, refused here before PortAudio looks.
bool configuration_usable()
{
    // COM on this thread for the look, if it had none; a thread already in the multithreaded
    // apartment can create the enumerator as it is.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IMMDeviceEnumerator* enumerator = nullptr;
    const HRESULT made = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                          __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
    if (SUCCEEDED(made))
        enumerator->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return SUCCEEDED(made);
}

PaError open_output(PaStream** stream, double rate, unsigned long frames, PaStreamCallback* callback, void* user)
{
    PaError last = paDeviceUnavailable;
    for (const PaHostApiTypeId api : {paWASAPI, paMME, paDirectSound}) {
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
