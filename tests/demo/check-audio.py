#!/usr/bin/python3
"""check-audio.py WAV SECONDS: the 16-bit stereo WAV file holds at least SECONDS of sound that
is not silence (samples beyond a small threshold), and some of it loud."""
import array
import sys
import wave

path, seconds = sys.argv[1], float(sys.argv[2])
with wave.open(path, 'rb') as w:
    assert w.getsampwidth() == 2 and w.getnchannels() == 2, 'not 16-bit stereo'
    samples = array.array('h', w.readframes(w.getnframes()))
frames = len(samples) // 2
sounding = sum(1 for i in range(0, len(samples), 2) if abs(samples[i]) > 64 or abs(samples[i + 1]) > 64)
peak = max((abs(s) for s in samples), default=0)
print(f'{frames / 44100:.2f} s captured, {sounding / 44100:.2f} s sounding, peak {peak}')
if sounding < seconds * 44100 or peak < 4000:
    print('the audio is (nearly) silent')
    sys.exit(1)
