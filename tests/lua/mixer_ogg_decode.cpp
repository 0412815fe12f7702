// mixer_ogg_decode IN.ogg OUT.raw: decodes an Ogg Vorbis file with stb_vorbis, as the mixer's
// loader does, and writes its frames as raw S16_LE stereo, the layout of a captured stream,
// so that a Lua test can look for exactly these samples in what the mixer played.
#include <cstdio>
#include <cstdlib>

#include "mixer/stb_vorbis_api.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.ogg OUT.raw\n", argv[0]);
        return 2;
    }
    int channels = 0, rate = 0;
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_filename(argv[1], &channels, &rate, &samples);
    if (frames < 0 || channels != 2) {
        std::fprintf(stderr, "%s: not a 2-channel Ogg Vorbis file\n", argv[1]);
        std::free(samples);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    // Little-endian machines only, as the capture device's raw format is S16_LE.
    const bool ok = out && std::fwrite(samples, 4, static_cast<size_t>(frames), out) == static_cast<size_t>(frames);
    std::free(samples);
    if (!out || std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
