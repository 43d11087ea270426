#!/usr/bin/env python3
"""Synthesises the six default moment sounds into content_defaults/moments/.

Everything is built from sine partials and seeded noise with the standard
library only, so the files are reproducible byte for byte. Every sound gets
a short attack and release ramp (no clicks) and is normalised to a peak well
below full scale (no clipping). Output: 16-bit mono PCM at 22050 Hz.

Run from anywhere:  python3 scripts/make-sounds.py [--check]
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 22050
PEAK = 0.79          # about -2 dBFS: loud enough, never clipped
EDGE_RAMP = 0.004    # seconds of fade forced onto both ends of every file

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
MOMENTS = os.path.join(ROOT, "content_defaults", "moments")


def silence(secs):
    return [0.0] * int(round(secs * RATE))


def mix_into(buf, part, at_secs):
    """Adds `part` into `buf` starting at `at_secs`, growing `buf` as needed."""
    start = int(round(at_secs * RATE))
    end = start + len(part)
    if end > len(buf):
        buf.extend([0.0] * (end - len(buf)))
    for i, v in enumerate(part):
        buf[start + i] += v


def envelope(n, attack, release, hold_decay=None):
    """Attack/release ramps in seconds, with an optional exponential decay
    (time constant in seconds) while the note sounds. Raised-cosine ramps
    keep both ends smooth."""
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    env = []
    for i in range(n):
        g = 1.0
        if i < a:
            g *= 0.5 - 0.5 * math.cos(math.pi * i / a)
        if i >= n - r:
            k = (n - i) / r
            g *= 0.5 - 0.5 * math.cos(math.pi * k)
        if hold_decay:
            g *= math.exp(-i / (hold_decay * RATE))
        env.append(g)
    return env


def tone(freq, secs, partials=((1, 1.0),), attack=0.01, release=0.05,
         decay=None, vibrato=(0.0, 0.0), glide_to=None):
    """A note made of harmonic partials (multiple, weight). `glide_to` sweeps
    the pitch exponentially; `vibrato` is (rate Hz, depth as a ratio)."""
    n = int(secs * RATE)
    env = envelope(n, attack, release, decay)
    out = []
    phase = 0.0
    vib_rate, vib_depth = vibrato
    total_weight = sum(w for _, w in partials)
    for i in range(n):
        t = i / RATE
        f = freq
        if glide_to:
            f = freq * (glide_to / freq) ** (i / n)
        if vib_depth:
            f *= 1.0 + vib_depth * math.sin(2 * math.pi * vib_rate * t)
        phase += 2 * math.pi * f / RATE
        s = 0.0
        for mult, weight in partials:
            s += weight * math.sin(mult * phase)
        out.append(env[i] * s / total_weight)
    return out


def noise(secs, seed, smooth=0.0, attack=0.005, release=0.05, decay=None):
    """White noise through a one-pole low-pass (`smooth` 0..1, higher is darker)."""
    rnd = random.Random(seed)
    n = int(secs * RATE)
    env = envelope(n, attack, release, decay)
    out = []
    y = 0.0
    for i in range(n):
        x = rnd.uniform(-1.0, 1.0)
        y = smooth * y + (1.0 - smooth) * x
        out.append(env[i] * y)
    return out


def scale(part, gain):
    return [v * gain for v in part]


def finish(buf):
    """Normalises to PEAK and forces a short fade on both ends."""
    peak = max(abs(v) for v in buf) or 1.0
    g = PEAK / peak
    out = [v * g for v in buf]
    r = int(EDGE_RAMP * RATE)
    for i in range(r):
        k = i / r
        out[i] *= k
        out[-1 - i] *= k
    out[0] = 0.0
    out[-1] = 0.0
    return out


BRASS = ((1, 1.0), (2, 0.55), (3, 0.35), (4, 0.2), (5, 0.1))
BELL = ((1, 1.0), (2, 0.35), (3, 0.12), (4.2, 0.08))
SOFT = ((1, 1.0), (2, 0.2))


def fanfare():
    """Game over: a bright rising arpeggio that lands on a held chord."""
    buf = silence(0.05)
    c5, e5, g5, c6 = 523.25, 659.25, 783.99, 1046.50
    for k, f in enumerate((c5, e5, g5)):
        mix_into(buf, tone(f, 0.2, BRASS, attack=0.012, release=0.06), 0.02 + k * 0.16)
    for f, w in ((c6, 1.0), (g5, 0.6), (e5, 0.5), (c5, 0.45)):
        mix_into(buf, scale(tone(f, 1.0, BRASS, attack=0.02, release=0.35,
                                 vibrato=(5.5, 0.004)), w), 0.5)
    return buf


def boom():
    """The potato goes off: a falling low thump with a rumble of dark noise."""
    buf = silence(0.02)
    mix_into(buf, tone(110.0, 1.1, ((1, 1.0), (2, 0.3)), attack=0.004,
                       release=0.3, decay=0.28, glide_to=38.0), 0.0)
    mix_into(buf, scale(noise(1.0, seed=7, smooth=0.93, attack=0.003,
                              release=0.35, decay=0.22), 1.6), 0.0)
    mix_into(buf, scale(noise(0.08, seed=11, smooth=0.5, attack=0.002,
                              release=0.05), 0.35), 0.0)
    return buf


def pop():
    """Someone joins: a short, friendly upward blip."""
    buf = tone(420.0, 0.16, SOFT, attack=0.003, release=0.06, decay=0.07, glide_to=1250.0)
    # A softer second blip just behind the first makes it sound like a bubble popping.
    mix_into(buf, scale(tone(625.0, 0.12, SOFT, attack=0.004, release=0.06, decay=0.05), 0.25), 0.11)
    return buf


def reveal():
    """An answer is revealed: a quick upward sweep into a ringing bell."""
    buf = silence(0.01)
    mix_into(buf, scale(tone(600.0, 0.22, SOFT, attack=0.01, release=0.06,
                             glide_to=1170.0), 0.5), 0.0)
    mix_into(buf, tone(1174.66, 0.75, BELL, attack=0.005, release=0.3, decay=0.3), 0.2)
    mix_into(buf, scale(tone(1567.98, 0.65, BELL, attack=0.005, release=0.3, decay=0.25), 0.5), 0.24)
    return buf


def whistle():
    """The race starts: two chirps of a pea whistle (a fast warble on a high tone)."""
    buf = silence(0.01)
    for at, length in ((0.0, 0.22), (0.3, 0.55)):
        mix_into(buf, tone(2000.0, length, ((1, 1.0), (2, 0.08)), attack=0.02,
                           release=0.06, vibrato=(28.0, 0.035)), at)
        mix_into(buf, scale(noise(length, seed=int(at * 100) + 3, smooth=0.6,
                                  attack=0.02, release=0.06), 0.06), at)
    return buf


def nice():
    """A round is over: a warm two-note chime going up a major third."""
    buf = silence(0.01)
    mix_into(buf, tone(880.0, 0.5, BELL, attack=0.004, release=0.2, decay=0.25), 0.0)
    mix_into(buf, tone(1108.73, 0.65, BELL, attack=0.004, release=0.3, decay=0.3), 0.14)
    return buf


SOUNDS = (
    ("game-over", "fanfare.wav", fanfare),
    ("hot-potato-explodes", "boom.wav", boom),
    ("player-joins", "pop.wav", pop),
    ("question-reveal", "reveal.wav", reveal),
    ("race-start", "whistle.wav", whistle),
    ("round-result", "nice.wav", nice),
)


def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = b"".join(struct.pack("<h", int(round(v * 32767))) for v in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def check_wav(path):
    """Returns a list of problems with one written file (empty when it is fine)."""
    problems = []
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth()) != (1, 2) or w.getframerate() not in (22050, 44100):
            problems.append("not 16-bit mono PCM at 22050/44100 Hz")
        n = w.getnframes()
        secs = n / w.getframerate()
        data = struct.unpack("<%dh" % n, w.readframes(n))
    if not 0.2 <= secs <= 2.0:
        problems.append("length %.2f s outside 0.2..2 s" % secs)
    peak = max(abs(v) for v in data)
    if peak >= 32000:
        problems.append("peak %d is at full scale" % peak)
    if abs(data[0]) > 200 or abs(data[-1]) > 200:
        problems.append("does not start and end near silence")
    # A click is a jump between neighbouring samples far beyond what the
    # highest partial used here can produce.
    jump = max(abs(data[i + 1] - data[i]) for i in range(n - 1))
    if jump > 20000:
        problems.append("sample-to-sample jump of %d (click)" % jump)
    return problems, secs, peak


def main():
    check_only = "--check" in sys.argv[1:]
    failed = False
    for folder, name, make in SOUNDS:
        path = os.path.join(MOMENTS, folder, name)
        if not check_only:
            write_wav(path, finish(make()))
        problems, secs, peak = check_wav(path)
        print("%-42s %5.2f s  peak %5d  %6d bytes  %s" % (
            os.path.relpath(path, ROOT), secs, peak, os.path.getsize(path),
            "; ".join(problems) or "ok"))
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
