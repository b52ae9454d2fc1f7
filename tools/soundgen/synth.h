// The building blocks soundgen makes every sound from: oscillators, a
// repeatable noise source, envelopes, filters and a mixing buffer. Nothing
// here reads the clock or the system's random numbers, so the same code gives
// the same samples on every run.
#pragma once

#include <cstdint>
#include <vector>

namespace tesra::soundgen {

inline constexpr int kRate = 48000;
inline constexpr double kPi = 3.14159265358979323846;

// Seconds to a whole number of samples.
int Samples(double seconds);
// Equal-tempered pitch of a MIDI note number (69 is A 440 Hz).
double NoteHz(double note);

// xorshift32: white noise in [-1, 1) from a fixed seed.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  double Next();
  // A uniform number in [0, 1).
  double Unit();

 private:
  uint32_t state_;
};

// A phase accumulator; the waveforms take the phase in cycles.
class Oscillator {
 public:
  // Advances by one sample at this frequency and returns the phase before it.
  double Step(double hz);

 private:
  double phase_ = 0;
};
double Sine(double phase);
// Band-limited enough for our pitches: a saw and a square with their edges
// rounded over a few samples (polyBLEP) so high notes do not alias harshly.
double Saw(double phase, double hz);
double Square(double phase, double hz);
double Triangle(double phase);

// The topology-preserving state variable filter: low, band and high pass of
// one input, with its cutoff free to move every sample.
class Filter {
 public:
  struct Out {
    double low, band, high;
  };
  Out Step(double in, double cutoffHz, double resonance);

 private:
  double s1_ = 0, s2_ = 0;
  double lastCutoff_ = -1, g_ = 0;
};

// Exponential decay to 1/e after the time constant; zero before the start.
double Decay(double t, double timeConstant);
// Linear rise over attack, hold, linear fall over release; zero outside.
double AttackRelease(double t, double attack, double length, double release);
// A glide from a to b with this time constant (exponential approach).
double Glide(double t, double a, double b, double timeConstant);

// A stereo buffer whose positions wrap around its length: a note that rings
// past the end sounds again at the start, so a loop made in it joins without
// a seam. A sound effect gives it room for every tail instead.
class Mix {
 public:
  Mix(int frames, bool wraps) : left(frames, 0.0), right(frames, 0.0), wraps_(wraps) {}
  int Frames() const { return static_cast<int>(left.size()); }
  // Adds a mono part at a frame with a gain and a pan from -1 (left) to 1.
  void Add(int frame, const std::vector<double>& part, double gain, double pan);
  // Adds another mix of the same length.
  void AddMix(const Mix& other, double gain);
  // A stereo echo: each repeat delayed and quieter, alternating sides. On a
  // wrapping buffer the echoes run round the loop as they would when it plays
  // again and again.
  void Echo(int delayFrames, double feedback, double wet, double lowpassHz);
  // Scales so that the loudest sample reaches peak.
  void Normalize(double peak);
  double Peak() const;

  std::vector<double> left, right;

 private:
  bool wraps_;
};

// The samples of a finished sound, interleaved when stereo, in [-1, 1].
struct Sound {
  int channels = 1;
  int rate = kRate;
  std::vector<float> samples;
  int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
};

Sound ToMono(const Mix& mix);
Sound ToStereo(const Mix& mix);

}  // namespace tesra::soundgen
