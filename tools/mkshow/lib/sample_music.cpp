/*
 * Synthesises the show's two sounds in software. Both public functions size a silent buffer of
 * doubles, let addNote sum plucked notes into it, and hand it to toPcm last, so overlapping notes
 * add up at full precision and are rounded and limited to 16 bits just once.
 */
#include "sample_music.h"

#include <cmath>

namespace mkshow {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A plucked note: a few harmonics under a quick attack and a long decay.
void addNote(std::vector<double>& out, unsigned rate, double startS, double hz, double lengthS, double level) {
    size_t from = size_t(startS * rate), n = size_t(lengthS * rate);
    // The second test cuts a note at the buffer's end: the music's last one starts at 4.75 s,
    // lasts 0.625 s and stops at 5 s.
    for (size_t i = 0; i < n && from + i < out.size(); ++i) {
        double t = double(i) / rate;
        // Rises over 10 ms to avoid a click, then decays to about 5% (exp(-3)) at lengthS.
        double env = std::min(1.0, t / 0.01) * std::exp(-3.0 * t / lengthS);
        double v = std::sin(2 * kPi * hz * t) + 0.35 * std::sin(4 * kPi * hz * t) + 0.12 * std::sin(6 * kPi * hz * t);
        out[from + i] += level * env * v;
    }
}

std::vector<int16_t> toPcm(const std::vector<double>& mix) {
    std::vector<int16_t> out;
    out.reserve(mix.size());
    for (double v : mix) out.push_back(int16_t(std::lround(std::max(-32767.0, std::min(32767.0, v)))));
    return out;
}

double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace

std::vector<int16_t> sampleMusic() {
    const double seconds = 5.0, beat = seconds / 20;  // 20 eighth notes a loop
    std::vector<double> mix(size_t(seconds * kMusicRate), 0.0);
    // Four chords (C, A minor, F, G), arpeggiated, over a bass note each.
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (int bar = 0; bar < 4; ++bar) {
        double at = bar * 5 * beat;
        addNote(mix, kMusicRate, at, midiHz(chords[bar][0] - 24), 5 * beat, 5000);
        for (int k = 0; k < 5; ++k) {
            // Steps 3 and 4 repeat the first two chord tones an octave up: bar 0 plays 60, 64, 67,
            // 72, 76.
            int note = chords[bar][k % 3] + (k >= 3 ? 12 : 0);
            addNote(mix, kMusicRate, at + k * beat, midiHz(note), 2.5 * beat, 3500);
        }
    }
    return toPcm(mix);
}

std::vector<int16_t> sampleChime() {
    const unsigned rate = 22050;
    std::vector<double> mix(size_t(1.2 * rate), 0.0);
    addNote(mix, rate, 0, midiHz(84), 1.2, 6000);
    addNote(mix, rate, 0.08, midiHz(91), 1.0, 3000);
    return toPcm(mix);
}

}  // namespace mkshow
