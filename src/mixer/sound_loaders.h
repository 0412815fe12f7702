#pragma once
// Loading whole sound files into sound_data. Each loader returns a new record, or nullptr with
// *error set to a static text saying why; a failed load leaves nothing allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "mixer/sound_data.h"

namespace mixer {

// RIFF WAV: integer PCM, 44100 Hz, 8 or 16 bits, mono or stereo, the "fmt " chunk of 16 bytes
// right after the form type and the "data" chunk right after it. path is opened with fopen.
sound_data* load_wav(const char* path, const char** error);

// The same reader over a stream positioned at the start of the file. The stream stays open.
sound_data* read_wav(std::FILE* file, const char** error);

// Ogg Vorbis, two channels, decoded whole by stb_vorbis. The stream's rate is not looked at.
// A file whose headers stb_vorbis could not survive, or that decodes to more than
// max_ogg_frames, fails as a decoding error.
sound_data* load_ogg(const char* path, const char** error);

// The same decoding of a whole file held in memory. Never throws: no memory is a failure.
sound_data* decode_ogg(const unsigned char* bytes, std::size_t size, const char** error);

// 2^28 frames: 1 GiB of samples, 101 minutes at 44100 frames a second.
inline constexpr uint32_t max_ogg_frames = 1u << 28;

// The texts of the failures, in the order of the WAV reader's checks.
namespace messages {
inline constexpr const char* file_not_found = "file not found";
inline constexpr const char* no_riff = "didn't get expected \"RIFF\" chunk";
inline constexpr const char* no_wave = "didn't get expected \"WAVE\" type";
inline constexpr const char* no_fmt = "didn't get expected \"fmt \" chunk";
inline constexpr const char* bad_fmt_size = "unexpected \"fmt \" chunk size";
inline constexpr const char* bad_compression = "unsupported compression type";
inline constexpr const char* bad_channels = "unsupported number of channels";
inline constexpr const char* bad_rate = "unsupported sample rate";
inline constexpr const char* bad_bits = "unsupported bits per sample";
inline constexpr const char* no_data = "didn't get expected \"data\" chunk";
inline constexpr const char* short_data = "error or end of file before finished reading samples";
inline constexpr const char* ogg_failed = "some sort of error in stb_vorbis_decode_filename";
inline constexpr const char* ogg_not_stereo = "only 2-channel ogg files are supported";
inline constexpr const char* out_of_memory = "not enough memory";
} // namespace messages

} // namespace mixer
