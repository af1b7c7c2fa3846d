// What a telephone puts on the line: key tones, the off-hook thump and the power-on burst,
// as 16-bit samples at 8000 Hz.
//
// The keypad keeps its own frequency table: it plays the part of an outside telephone, so it
// must not share a constant with the detector that listens to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace phone {

constexpr int kRate = 8000;

struct KeyStyle {
  int toneMs = 100;        // how long each key sounds
  int pauseMs = 150;       // silence after each key
  double level = 20.0;     // peak of each of the two tones, in 8-bit sample steps
  double twistDb = 0.0;    // column tone louder (+) or softer (-) than the row tone
  double noise = 0.0;      // peak of added white noise, in 8-bit sample steps
};

// The two frequencies of a key (0-9, *, #, A-D); false for anything else.
bool KeyFrequencies(char key, double& row, double& column);

// Appends the tones of `keys` (unknown characters become a pause of the same length).
void AppendKeys(std::vector<std::int16_t>& out, const std::string& keys, const KeyStyle& style,
                std::uint32_t seed = 1);
void AppendSilence(std::vector<std::int16_t>& out, int ms);
// Lifting the handset: a strong low-frequency swing (about 30 Hz) for `ms` milliseconds.
void AppendOffHook(std::vector<std::int16_t>& out, int ms = 300);
// Switching the phone on: a broadband burst of `ms` milliseconds.
void AppendPowerBurst(std::vector<std::int16_t>& out, int ms = 200, std::uint32_t seed = 7);

// A RIFF WAVE image of the samples, 8000 Hz mono, 8-bit unsigned as the sound card records.
std::vector<std::uint8_t> WaveImage8(const std::vector<std::int16_t>& samples);

}  // namespace phone
