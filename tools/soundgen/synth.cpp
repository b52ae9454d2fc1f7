/*
 * Turns numbers into audio samples: waveforms, noise, envelopes and a filter give one value per
 * call, and a mix buffer gathers finished parts and becomes a float sound. Oscillator, noise and
 * filter objects carry state from sample to sample, so each voice needs its own and must step it
 * once per sample, in order. Parts are added to a mix first, then echo and normalising work in
 * place on whatever it holds, so their order changes the result. The conversions at the end clip
 * to [-1, 1].
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <cmath>

namespace tesra::soundgen {

int Samples(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

double NoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double Noise::Next() { return Unit() * 2.0 - 1.0; }

double Noise::Unit() {
  // Zero would map to itself forever, which is why the constructor replaces a zero seed with 1.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // Dropping 8 bits leaves 24, and dividing by 2^24 keeps the result strictly below 1.
  return static_cast<double>(state_ >> 8) / 16777216.0;
}

double Oscillator::Step(double hz) {
  const double was = phase_;
  phase_ += hz / kRate;
  // Wraps the phase into [0, 1), the range the waveforms and Blep rely on.
  phase_ -= std::floor(phase_);
  return was;
}

double Sine(double phase) { return std::sin(2.0 * kPi * phase); }

namespace {

// The correction polyBLEP adds around a step of height 2 at phase 0.
double Blep(double phase, double increment) {
  // Just after the edge the correction climbs from -1 to 0; just before it, below, from 0 to 1.
  if (phase < increment) {
    const double t = phase / increment;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - increment) {
    const double t = (phase - 1.0) / increment;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

double Saw(double phase, double hz) {
  const double increment = hz / kRate;
  // At phase 0 this gives -1 - (-1) = 0, the middle of the jump.
  return 2.0 * phase - 1.0 - Blep(phase, increment);
}

double Square(double phase, double hz) {
  const double increment = hz / kRate;
  double value = phase < 0.5 ? 1.0 : -1.0;
  value += Blep(phase, increment);
  // The falling edge sits at phase 0.5; moving it to 0 lets the same correction serve, subtracted
  // because the step goes down.
  double shifted = phase + 0.5;
  shifted -= std::floor(shifted);
  value -= Blep(shifted, increment);
  return value;
}

double Triangle(double phase) { return 1.0 - 4.0 * std::fabs(phase - 0.5); }

Filter::Out Filter::Step(double in, double cutoffHz, double resonance) {
  // The tangent is costly, so it is recomputed only when the cutoff moves.
  if (cutoffHz != lastCutoff_) {
    lastCutoff_ = cutoffHz;
    // The tangent runs off to infinity at half the rate, so the cutoff stops at 21600 Hz.
    g_ = std::tan(kPi * std::clamp(cutoffHz, 10.0, kRate * 0.45) / kRate);
  }
  const double g = g_;
  // Damping runs from 2 at no resonance to 0.04 at the 0.98 limit, never reaching zero.
  const double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = in - s2_;
  const double v1 = a1 * s1_ + a2 * v3;
  const double v2 = s2_ + a2 * s1_ + a3 * v3;
  s1_ = 2.0 * v1 - s1_;
  s2_ = 2.0 * v2 - s2_;
  return {v2, v1, in - k * v1 - v2};
}

double Decay(double t, double timeConstant) { return t < 0 ? 0.0 : std::exp(-t / timeConstant); }

double AttackRelease(double t, double attack, double length, double release) {
  if (t < 0 || t >= length + release) return 0.0;
  double level = attack > 0 && t < attack ? t / attack : 1.0;
  if (t > length) level *= 1.0 - (t - length) / release;
  return level;
}

double Glide(double t, double a, double b, double timeConstant) {
  return b + (a - b) * Decay(t, timeConstant);
}

void Mix::Add(int frame, const std::vector<double>& part, double gain, double pan) {
  // Constant-power pan: the centre gives both sides exactly gain, a hard side gives it 1.41 times
  // gain and the other none.
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  const double gl = gain * std::cos(angle) * std::sqrt(2.0);
  const double gr = gain * std::sin(angle) * std::sqrt(2.0);
  const int frames = Frames();
  for (size_t i = 0; i < part.size(); ++i) {
    long at = static_cast<long>(frame) + static_cast<long>(i);
    if (wraps_) {
      at %= frames;
      // The remainder of a negative position is negative in C++.
      if (at < 0) at += frames;
    } else if (at < 0 || at >= frames) {
      continue;
    }
    left[static_cast<size_t>(at)] += part[i] * gl;
    right[static_cast<size_t>(at)] += part[i] * gr;
  }
}

void Mix::AddMix(const Mix& other, double gain) {
  const size_t n = std::min(left.size(), other.left.size());
  for (size_t i = 0; i < n; ++i) {
    left[i] += other.left[i] * gain;
    right[i] += other.right[i] * gain;
  }
}

void Mix::Echo(int delayFrames, double feedback, double wet, double lowpassHz) {
  const size_t n = left.size();
  if (n == 0 || delayFrames <= 0) return;
  // Ping-pong: what leaves the left line enters the right one and back.
  std::vector<double> lineL(static_cast<size_t>(delayFrames), 0.0), lineR(lineL);
  std::vector<double> outL(n, 0.0), outR(n, 0.0);
  Filter toneL, toneR;
  size_t at = 0;
  // A loop runs through twice so that the second pass hears the echoes of
  // the end of the first, as the game hears them when the loop comes round.
  const int passes = wraps_ ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      // Read before the slot is overwritten, so each line delays by exactly delayFrames.
      const double dl = lineL[at], dr = lineR[at];
      const double mono = (left[i] + right[i]) * 0.5;
      // Only the left line takes the input, so repeats start left and each crossing is scaled by
      // feedback and filtered again.
      lineL[at] = toneL.Step(mono + dr * feedback, lowpassHz, 0).low;
      lineR[at] = toneR.Step(dl * feedback, lowpassHz, 0).low;
      at = (at + 1) % lineL.size();
      // The dry signal stays untouched until both passes end, so the second hears the same input
      // as the first.
      if (pass == passes - 1) {
        outL[i] = dl * wet;
        outR[i] = dr * wet;
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    left[i] += outL[i];
    right[i] += outR[i];
  }
}

double Mix::Peak() const {
  double peak = 0;
  for (double v : left) peak = std::max(peak, std::fabs(v));
  for (double v : right) peak = std::max(peak, std::fabs(v));
  return peak;
}

void Mix::Normalize(double peak) {
  const double now = Peak();
  // Silence has no peak to scale from and stays as it is.
  if (now <= 0) return;
  const double scale = peak / now;
  for (double& v : left) v *= scale;
  for (double& v : right) v *= scale;
}

Sound ToMono(const Mix& mix) {
  Sound sound;
  sound.channels = 1;
  sound.samples.resize(mix.left.size());
  // Averaging the sides keeps a centred part at its own level.
  for (size_t i = 0; i < mix.left.size(); ++i)
    sound.samples[i] = static_cast<float>(std::clamp((mix.left[i] + mix.right[i]) * 0.5, -1.0, 1.0));
  return sound;
}

Sound ToStereo(const Mix& mix) {
  Sound sound;
  sound.channels = 2;
  sound.samples.resize(mix.left.size() * 2);
  for (size_t i = 0; i < mix.left.size(); ++i) {
    sound.samples[2 * i] = static_cast<float>(std::clamp(mix.left[i], -1.0, 1.0));
    sound.samples[2 * i + 1] = static_cast<float>(std::clamp(mix.right[i], -1.0, 1.0));
  }
  return sound;
}

}  // namespace tesra::soundgen
