#include "adapters/sdl/synth.h"

#include <algorithm>
#include <cmath>

namespace qb::synth {

namespace {

constexpr double PI = 3.14159265358979323846;

using Buffer = std::vector<double>;

Buffer Silence(double seconds) { return Buffer(static_cast<size_t>(seconds * SAMPLE_RATE), 0.0); }

// A soft bell-like note: a sine with a quieter octave and a quick attack and
// exponential decay, added into `out` at `start` seconds.
void Note(Buffer& out, double start, double seconds, double freq, double volume, double decay = 6.0,
          double overtone = 0.25) {
    size_t first = static_cast<size_t>(start * SAMPLE_RATE);
    size_t count = static_cast<size_t>(seconds * SAMPLE_RATE);
    if (out.size() < first + count) out.resize(first + count, 0.0);
    const double attack = 0.006;
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double env = std::min(1.0, t / attack) * std::exp(-decay * t);
        // A short fade at the very end avoids a click when the note is cut.
        double tail = std::min(1.0, (seconds - t) / 0.01);
        double s = std::sin(2 * PI * freq * t) + overtone * std::sin(2 * PI * 2 * freq * t);
        out[first + i] += volume * env * tail * s;
    }
}

// A pitch sweep (for the box and the merge), added at `start`.
void Sweep(Buffer& out, double start, double seconds, double f0, double f1, double volume) {
    size_t first = static_cast<size_t>(start * SAMPLE_RATE);
    size_t count = static_cast<size_t>(seconds * SAMPLE_RATE);
    if (out.size() < first + count) out.resize(first + count, 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i) / SAMPLE_RATE;
        double u = t / seconds;
        double f = f0 + (f1 - f0) * u;
        phase += 2 * PI * f / SAMPLE_RATE;
        double env = std::min(1.0, t / 0.005) * (1.0 - u) * (1.0 - u);
        out[first + i] += volume * env * std::sin(phase);
    }
}

// Filtered noise burst: the papery part of a box opening.
void Rustle(Buffer& out, double start, double seconds, double volume) {
    size_t first = static_cast<size_t>(start * SAMPLE_RATE);
    size_t count = static_cast<size_t>(seconds * SAMPLE_RATE);
    if (out.size() < first + count) out.resize(first + count, 0.0);
    uint32_t state = 0x12345678u;
    double low = 0.0;
    for (size_t i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        double white = (state / 4294967295.0) * 2.0 - 1.0;
        low += 0.25 * (white - low);
        double t = static_cast<double>(i) / SAMPLE_RATE;
        out[first + i] += volume * low * std::exp(-18.0 * t);
    }
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

Buffer MakeMusic() {
    // Eight bars of a gentle pentatonic arpeggio over a soft bass, 96 beats a
    // minute; the last bar leads back into the first, so it loops cleanly.
    const double beat = 60.0 / 96.0;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
    const double length = 16 * beat * 2;  // 8 bars of 4 beats
    // Room for the tails past the end (under a beat) from the start: grown
    // note by note, the seconds of doubles would be copied into a buffer
    // twice their size.
    Buffer out;
    out.reserve(static_cast<size_t>((length + 2 * beat) * SAMPLE_RATE));
    out.resize(static_cast<size_t>(length * SAMPLE_RATE), 0.0);  // as Silence(length)
    for (int bar = 0; bar < 8; ++bar) {
        const int* chord = chords[bar % 4];
        double barStart = bar * 4 * beat;
        Note(out, barStart, 4 * beat, Midi(chord[0] - 24), 0.16, 1.2, 0.1);
        for (int step = 0; step < 8; ++step) {
            int note = chord[pattern[step]] + 12;
            if (bar % 2 == 1 && step == 7) note += 2;
            Note(out, barStart + step * beat / 2, beat * 1.4, Midi(note), 0.07, 3.5, 0.15);
        }
    }
    // Tails that ring past the end wrap round onto the start: a seamless loop.
    size_t n = static_cast<size_t>(length * SAMPLE_RATE);
    for (size_t i = n; i < out.size(); ++i) out[i - n] += out[i];
    out.resize(n);
    return out;
}

std::vector<int16_t> ToPcm(const Buffer& in) {
    double peak = 0.0;
    for (double s : in) peak = std::max(peak, std::fabs(s));
    // Never clip: scale down only when a mix of notes would exceed full scale.
    double gain = peak > 0.98 ? 0.98 / peak : 1.0;
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out[i] = static_cast<int16_t>(std::lround(std::clamp(in[i] * gain, -1.0, 1.0) * 32767.0));
    }
    return out;
}

}  // namespace

std::vector<int16_t> MakeClip(const std::string& id) {
    Buffer b;
    if (id == "click") {
        Note(b, 0.0, 0.06, 1400.0, 0.35, 60.0, 0.0);
    } else if (id == "coin") {
        // Played on every earning tick: short and quiet.
        Note(b, 0.0, 0.08, 1975.5, 0.12, 30.0, 0.1);
        Note(b, 0.05, 0.16, 2637.0, 0.12, 22.0, 0.1);
    } else if (id == "buy") {
        Note(b, 0.0, 0.20, Midi(76), 0.35, 12.0);
        Note(b, 0.08, 0.30, Midi(83), 0.35, 9.0);
    } else if (id == "box") {
        Sweep(b, 0.0, 0.18, 320.0, 110.0, 0.55);
        Rustle(b, 0.02, 0.20, 0.45);
        Note(b, 0.10, 0.25, Midi(79), 0.20, 10.0);
    } else if (id == "merge") {
        Sweep(b, 0.0, 0.22, 300.0, 900.0, 0.25);
        Note(b, 0.12, 0.45, Midi(72), 0.25, 6.0);
        Note(b, 0.16, 0.45, Midi(76), 0.22, 6.0);
        Note(b, 0.20, 0.50, Midi(79), 0.22, 5.0);
        Note(b, 0.26, 0.50, Midi(84), 0.18, 5.0);
    } else if (id == "music") {
        b = MakeMusic();
    } else {
        return {};
    }
    return ToPcm(b);
}

const std::vector<std::string>& ClipIds() {
    static const std::vector<std::string> ids = {"buy", "box", "merge", "coin", "click", "music"};
    return ids;
}

}  // namespace qb::synth
