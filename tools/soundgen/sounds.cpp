#include "tools/soundgen/sounds.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tesra::soundgen {

namespace {

using Part = std::vector<double>;

// Two loops: the title at 96 beats a minute (a beat is 30000 samples) and the
// match at 128 (22500 samples), eight bars of four beats each.
constexpr double kTitleTempo = 96;
constexpr double kMatchTempo = 128;
constexpr int kBars = 8;

const std::vector<SoundInfo> kSounds = {
    {"sounds/fireball.ogg", false, 0.2f, 0.7, 0},
    {"sounds/large_cannon.ogg", false, 0.2f, 1.4, 0},
    {"sounds/shell_barrage.ogg", false, 0.2f, 4.5, 0},
    {"sounds/large_missiles.ogg", false, 0.2f, 1.5, 0},
    {"sounds/small_missiles.ogg", false, 0.2f, 1.1, 0},
    {"sounds/player_hit.ogg", false, 0.2f, 0.45, 0},
    {"sounds/enemy_hit.ogg", false, 0.2f, 0.4, 0},
    {"sounds/explosion.ogg", false, 0.2f, 2.6, 0},
    {"sounds/win.ogg", false, 0.2f, 2.6, 0},
    {"sounds/lose.ogg", false, 0.2f, 3.2, 0},
    {"sounds/click.ogg", false, 0.2f, 0.3, 0},
    {"sounds/title_music.ogg", true, 0.0f, kBars * 4 * 60 / kTitleTempo, kTitleTempo},
    {"sounds/match_music.ogg", true, 0.0f, kBars * 4 * 60 / kMatchTempo, kMatchTempo},
};

double Time(int i) { return static_cast<double>(i) / kRate; }

// ---- percussion -----------------------------------------------------------

Part Kick(double punch) {
  Part out(static_cast<size_t>(Samples(0.5)));
  Oscillator body;
  Noise click(0x1234u);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double hz = Glide(t, 180, 54, 0.03);
    const double attack = std::min(1.0, t / 0.002);
    out[i] = attack * (Sine(body.Step(hz)) * Decay(t, 0.13) + click.Next() * punch * Decay(t, 0.003));
  }
  return out;
}

Part Snare(uint32_t seed, double tone) {
  Part out(static_cast<size_t>(Samples(0.35)));
  Oscillator body;
  Noise noise(seed);
  Filter colour;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double rattle = colour.Step(noise.Next(), 4200, 0.2).high;
    const double drum = Triangle(body.Step(Glide(t, 240, 180, 0.02))) * Decay(t, 0.045) * tone;
    out[i] = std::min(1.0, t / 0.001) * (drum + rattle * Decay(t, 0.08) * 0.9);
  }
  return out;
}

// Three quick bursts and a short tail: hands clapped together.
Part Clap(uint32_t seed) {
  Part out(static_cast<size_t>(Samples(0.3)));
  Noise noise(seed);
  Filter band;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    double level = Decay(t - 0.022, 0.06);
    for (double start : {0.0, 0.009, 0.017})
      if (t >= start && t < start + 0.009) level = std::max(level, Decay(t - start, 0.004));
    out[i] = band.Step(noise.Next(), 1400, 0.35).band * level * 1.6;
  }
  return out;
}

Part HiHat(uint32_t seed, double ring) {
  Part out(static_cast<size_t>(Samples(ring * 6 + 0.01)));
  Noise noise(seed);
  Filter high, top;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double hiss = high.Step(noise.Next(), 7500, 0.1).high;
    out[i] = top.Step(hiss, 13000, 0).low * Decay(t, ring) * std::min(1.0, t / 0.0007);
  }
  return out;
}

Part Crash(uint32_t seed) {
  Part out(static_cast<size_t>(Samples(2.2)));
  Noise noise(seed);
  Filter high;
  Oscillator a, b;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double metal = 0.15 * Square(a.Step(587), 587) * Square(b.Step(845), 845);
    out[i] = high.Step(noise.Next() + metal, 5200, 0.15).high * (Decay(t, 0.45) * 0.8 + Decay(t, 0.03) * 0.4);
  }
  return out;
}

// ---- pitched voices -------------------------------------------------------

// A bass note: saw and a sine an octave down, through a low pass whose cutoff
// drops after the attack (the pluck of a synth bass).
Part Bass(double note, double seconds, double brightness) {
  const double release = 0.03;
  Part out(static_cast<size_t>(Samples(seconds + release)));
  const double hz = NoteHz(note);
  Oscillator saw, sub;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double raw = 0.55 * Saw(saw.Step(hz), hz) + 0.45 * Sine(sub.Step(hz));
    const double cutoff = Glide(t, 300 + 1500 * brightness, 260, 0.07);
    out[i] = filter.Step(raw, cutoff, 0.3).low * AttackRelease(t, 0.004, seconds, release);
  }
  return out;
}

// Three saws a few cents apart, softly filtered, slow to rise and to fall.
Part PadVoice(double note, double seconds, double detuneCents) {
  const double release = 0.7;
  Part out(static_cast<size_t>(Samples(seconds + release)));
  Oscillator osc[3];
  Filter filter;
  const double cents[3] = {-detuneCents, 0.0, detuneCents};
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    double raw = 0;
    for (int k = 0; k < 3; ++k) {
      const double hz = NoteHz(note + cents[k] / 100.0);
      raw += Saw(osc[k].Step(hz), hz);
    }
    const double swell = 1100 + 500 * std::sin(2 * kPi * t / 2.5);
    out[i] = filter.Step(raw / 3, swell, 0.15).low * AttackRelease(t, 0.35, seconds, release);
  }
  return out;
}

// A short square-and-saw pluck whose brightness closes quickly.
Part Pluck(double note, double seconds) {
  const double release = 0.05;
  Part out(static_cast<size_t>(Samples(seconds + release)));
  const double hz = NoteHz(note);
  Oscillator a, b;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double raw = 0.5 * Square(a.Step(hz), hz) + 0.5 * Saw(b.Step(hz * 1.003), hz * 1.003);
    const double cutoff = Glide(t, 4800, 700, 0.05);
    out[i] = filter.Step(raw, cutoff, 0.25).low * Decay(t, 0.22) * AttackRelease(t, 0.002, seconds, release);
  }
  return out;
}

// A bell: a sine modulated by another at 3.5 times its pitch, the modulation
// fading faster than the tone, as a struck bar does.
Part Bell(double note, double seconds) {
  Part out(static_cast<size_t>(Samples(seconds + 1.2)));
  const double hz = NoteHz(note);
  Oscillator carrier, modulator;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double index = 1.6 * Decay(t, 0.25) + 0.25;
    const double m = Sine(modulator.Step(hz * 3.5)) * index;
    const double phase = carrier.Step(hz) + m / (2 * kPi);
    const double release = t > seconds ? Decay(t - seconds, 0.25) : 1.0;
    out[i] = Sine(phase) * Decay(t, 0.9) * release * std::min(1.0, t / 0.003);
  }
  return out;
}

// The match's lead: two saws and a square, vibrato that comes in after the
// note has started, a warm low pass.
Part Lead(double note, double seconds) {
  const double release = 0.09;
  Part out(static_cast<size_t>(Samples(seconds + release)));
  Oscillator a, b, c, vibrato;
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double depth = std::clamp((t - 0.15) / 0.2, 0.0, 1.0) * 0.18;
    const double hz = NoteHz(note + depth * Sine(vibrato.Step(5.5)));
    const double raw = 0.4 * Saw(a.Step(hz), hz) + 0.4 * Saw(b.Step(hz * 1.005), hz * 1.005) +
                       0.3 * Square(c.Step(hz * 0.5), hz * 0.5);
    const double cutoff = Glide(t, 5200, 2400, 0.12);
    out[i] = filter.Step(raw, cutoff, 0.2).low * AttackRelease(t, 0.008, seconds, release);
  }
  return out;
}

// A short brassy chord hit.
Part Stab(const std::vector<double>& notes, double seconds) {
  const double release = 0.06;
  Part out(static_cast<size_t>(Samples(seconds + release)));
  std::vector<Oscillator> osc(notes.size() * 2);
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    double raw = 0;
    for (size_t k = 0; k < notes.size(); ++k) {
      const double hz = NoteHz(notes[k]);
      raw += Saw(osc[2 * k].Step(hz * 0.997), hz) + Saw(osc[2 * k + 1].Step(hz * 1.003), hz);
    }
    const double cutoff = Glide(t, 3600, 900, 0.045);
    out[i] = filter.Step(raw / static_cast<double>(notes.size() * 2), cutoff, 0.3).low *
             AttackRelease(t, 0.003, seconds, release);
  }
  return out;
}

// ---- music ------------------------------------------------------------------

struct Chord {
  int bass;                 // MIDI note of the bass root
  std::vector<double> pad;  // the chord as the pad voices it
};
struct Note {
  double beat, beats, note;  // start and length in beats within the bar
};

// Master bus: a gentle saturation so that the drums' peaks do not set the
// whole loop's level, then the loop's peak.
void Master(Mix& mix, double peak) {
  mix.Normalize(1.0);
  for (std::vector<double>* side : {&mix.left, &mix.right})
    for (double& v : *side) v = std::tanh(1.6 * v);
  mix.Normalize(peak);
}

Sound TitleMusic() {
  const int beat = Samples(60 / kTitleTempo);
  const int bar = 4 * beat;
  Mix mix(kBars * bar, true), arps(kBars * bar, true), bells(kBars * bar, true);
  // Am F C G | Am F G E: the E major at the end turns back into the A minor.
  const Chord chords[kBars] = {
      {45, {57, 60, 64}}, {41, {57, 60, 65}}, {48, {55, 60, 64}}, {43, {55, 59, 62}},
      {45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {55, 59, 62}}, {40, {56, 59, 64}},
  };
  const std::vector<Note> melody[kBars] = {
      {{0, 1.5, 76}, {1.5, 0.5, 74}, {2, 2, 72}},
      {{0, 1, 69}, {1, 1, 72}, {2, 2, 77}},
      {{0, 1.5, 76}, {1.5, 0.5, 79}, {2, 1, 76}, {3, 1, 74}},
      {{0, 2, 74}, {2, 1, 71}, {3, 1, 67}},
      {{0, 0.5, 69}, {0.5, 0.5, 72}, {1, 1, 76}, {2, 1.5, 81}, {3.5, 0.5, 79}},
      {{0, 1.5, 77}, {1.5, 0.5, 76}, {2, 2, 72}},
      {{0, 1, 74}, {1, 1, 71}, {2, 1, 74}, {3, 1, 79}},
      {{0, 2, 80}, {2, 1, 76}, {3, 1, 71}},
  };
  // Bass: (beat, length in beats, interval above the root).
  const Note bassLine[] = {{0, 0.9, 0}, {1, 0.4, 0}, {1.5, 0.4, 12}, {2, 0.9, 0}, {3, 0.4, 7}, {3.5, 0.4, 12}};
  const int arpOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  const Part kick = Kick(0.25);
  uint32_t seed = 100;
  for (int b = 0; b < kBars; ++b) {
    const int at = b * bar;
    const Chord& chord = chords[b];
    // Pad: each chord tone its own voice, spread across the stereo field.
    for (size_t k = 0; k < chord.pad.size(); ++k) {
      const double pan = (static_cast<double>(k) - 1.0) * 0.5;
      mix.Add(at, PadVoice(chord.pad[k], 4 * 60 / kTitleTempo - 0.1, 9), 0.2, pan);
    }
    for (const Note& n : bassLine)
      mix.Add(at + static_cast<int>(n.beat * beat), Bass(chord.bass + n.note, n.beats * 60 / kTitleTempo, 0.4),
              0.42, 0);
    // Arpeggio in sixteenths over two octaves of the chord.
    for (int s = 0; s < 16; ++s) {
      const int step = arpOrder[s % 8];
      const double note = chord.pad[static_cast<size_t>(step % 3)] + 12.0 * (step / 3) + 12;
      arps.Add(at + s * beat / 4, Pluck(note, 0.2), s % 4 == 0 ? 0.2 : 0.14, s % 2 ? 0.35 : -0.35);
    }
    for (const Note& n : melody[b])
      bells.Add(at + static_cast<int>(n.beat * beat), Bell(n.note, n.beats * 60 / kTitleTempo), 0.3, 0.1);
    // Drums: kick on one and three, a clap on two and four, eighth-note hats.
    mix.Add(at, kick, 0.6, 0);
    mix.Add(at + 2 * beat, kick, 0.6, 0);
    if (b % 2 == 1) mix.Add(at + 3 * beat + beat / 2, kick, 0.35, 0);
    mix.Add(at + beat, Clap(seed++), 0.28, 0.05);
    mix.Add(at + 3 * beat, Clap(seed++), 0.28, 0.05);
    for (int e = 0; e < 8; ++e)
      mix.Add(at + e * beat / 2, HiHat(seed++, e % 2 ? 0.035 : 0.018), e % 2 ? 0.26 : 0.15, 0.3);
  }
  arps.Echo(beat * 3 / 4, 0.38, 0.45, 3000);
  bells.Echo(beat * 3 / 2, 0.35, 0.4, 2500);
  mix.AddMix(arps, 1.0);
  mix.AddMix(bells, 1.0);
  Master(mix, 0.6);
  return ToStereo(mix);
}

Sound MatchMusic() {
  const int beat = Samples(60 / kMatchTempo);
  const int bar = 4 * beat;
  Mix mix(kBars * bar, true), leads(kBars * bar, true);
  // Dm Bb C A | Dm Bb Gm A, the A major pulling back to D minor.
  const Chord chords[kBars] = {
      {38, {62, 65, 69}}, {34, {62, 65, 70}}, {36, {60, 64, 67}}, {33, {61, 64, 69}},
      {38, {62, 65, 69}}, {34, {62, 65, 70}}, {31, {62, 67, 70}}, {33, {61, 64, 69}},
  };
  const std::vector<Note> melody[kBars] = {
      {{0, 0.75, 69}, {0.75, 0.75, 74}, {1.5, 0.5, 77}, {2, 0.5, 76}, {2.5, 0.5, 74}, {3, 1, 69}},
      {{0, 0.75, 70}, {0.75, 0.75, 74}, {1.5, 0.5, 77}, {2, 1, 79}, {3, 1, 77}},
      {{0, 0.75, 76}, {0.75, 0.75, 79}, {1.5, 0.5, 76}, {2, 1, 81}, {3, 0.5, 79}, {3.5, 0.5, 76}},
      {{0, 1.5, 73}, {1.5, 0.5, 76}, {2, 2, 81}},
      {{0, 0.5, 74}, {0.5, 0.5, 77}, {1, 1, 81}, {2, 0.5, 79}, {2.5, 0.5, 77}, {3, 0.5, 76}, {3.5, 0.5, 74}},
      {{0, 1.5, 77}, {1.5, 0.5, 74}, {2, 1, 70}, {3, 1, 74}},
      {{0, 0.75, 79}, {0.75, 0.75, 77}, {1.5, 0.5, 74}, {2, 1, 70}, {3, 1, 74}},
      {{0, 1, 76}, {1, 1, 73}, {2, 1.5, 69}},
  };
  const Part kick = Kick(0.4);
  uint32_t seed = 500;
  for (int b = 0; b < kBars; ++b) {
    const int at = b * bar;
    const Chord& chord = chords[b];
    for (size_t k = 0; k < chord.pad.size(); ++k)
      mix.Add(at, PadVoice(chord.pad[k], 4 * 60 / kMatchTempo - 0.1, 12), 0.12,
              (static_cast<double>(k) - 1.0) * 0.6);
    // Driving bass: every eighth, root and octave in turn.
    for (int e = 0; e < 8; ++e)
      mix.Add(at + e * beat / 2, Bass(chord.bass + (e % 2 ? 12 : 0), 0.2, e % 2 ? 0.6 : 0.9), 0.4, 0);
    // Offbeat chord stabs.
    for (int q = 0; q < 4; ++q)
      mix.Add(at + q * beat + beat / 2, Stab(chord.pad, 0.1), 0.28, q % 2 ? 0.4 : -0.4);
    for (const Note& n : melody[b])
      leads.Add(at + static_cast<int>(n.beat * beat), Lead(n.note, n.beats * 60 / kMatchTempo - 0.02), 0.3, 0);
    // Four on the floor, clap and snare on two and four, sixteenth hats
    // with the offbeat eighth open.
    for (int q = 0; q < 4; ++q) mix.Add(at + q * beat, kick, 0.65, 0);
    for (int q : {1, 3}) {
      mix.Add(at + q * beat, Snare(seed++, 0.8), 0.32, 0);
      mix.Add(at + q * beat, Clap(seed++), 0.2, -0.1);
    }
    for (int s = 0; s < 16; ++s) {
      const bool open = s % 4 == 2;
      mix.Add(at + s * beat / 4, HiHat(seed++, open ? 0.09 : 0.02), open ? 0.26 : (s % 2 ? 0.12 : 0.18),
              0.35);
    }
    if (b == 0 || b == 4) mix.Add(at, Crash(seed++), 0.22, -0.3);
  }
  leads.Echo(beat * 3 / 4, 0.3, 0.3, 3500);
  mix.AddMix(leads, 1.0);
  Master(mix, 0.6);
  return ToStereo(mix);
}

// ---- effects ----------------------------------------------------------------

Mix EffectMix(const std::string& path) {
  for (const SoundInfo& info : kSounds)
    if (path == info.path) return Mix(Samples(info.seconds), false);
  return Mix(0, false);
}

// Ends a sound without a click: the last 20 ms fade to nothing.
Sound Finish(Mix& mix, double peak) {
  mix.Normalize(peak);
  const int fade = std::min(mix.Frames(), Samples(0.02));
  for (int i = 0; i < fade; ++i) {
    const double g = static_cast<double>(i) / fade;
    const size_t at = static_cast<size_t>(mix.Frames() - 1 - i);
    mix.left[at] *= g;
    mix.right[at] *= g;
  }
  return ToMono(mix);
}

// Filtered noise whose band sweeps along a curve: the body of every whoosh,
// hiss and rumble below.
template <typename Cutoff, typename Level>
Part SweptNoise(uint32_t seed, double seconds, Cutoff cutoff, Level level, double resonance, bool band) {
  Part out(static_cast<size_t>(Samples(seconds)));
  Noise noise(seed);
  Filter filter;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const Filter::Out o = filter.Step(noise.Next(), cutoff(t), resonance);
    out[i] = (band ? o.band : o.low) * level(t);
  }
  return out;
}

// A falling sine: the thump under an impact or a launch.
Part Thump(double fromHz, double toHz, double glide, double decay, double seconds) {
  Part out(static_cast<size_t>(Samples(seconds)));
  Oscillator osc;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    out[i] = Sine(osc.Step(Glide(t, fromHz, toHz, glide))) * Decay(t, decay) * std::min(1.0, t / 0.002);
  }
  return out;
}

// Partials that do not share a fundamental: struck metal.
Part Metal(const std::vector<double>& hz, double decay, double seconds) {
  Part out(static_cast<size_t>(Samples(seconds)));
  std::vector<Oscillator> osc(hz.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    double v = 0;
    for (size_t k = 0; k < hz.size(); ++k) v += Sine(osc[k].Step(hz[k])) * Decay(t, decay / (1 + 0.4 * k));
    out[i] = v / static_cast<double>(hz.size()) * std::min(1.0, t / 0.001);
  }
  return out;
}

Sound Fireball() {
  Mix mix = EffectMix("sounds/fireball.ogg");
  // A roar whose band opens and closes: the flame leaving the cannon.
  mix.Add(0,
          SweptNoise(
              11, 0.7, [](double t) { return 500 + 2600 * std::sin(kPi * std::min(t / 0.5, 1.0)) * Decay(t, 0.5); },
              [](double t) { return std::min(1.0, t / 0.012) * Decay(t, 0.16); }, 0.45, true),
          1.4, 0);
  mix.Add(0, Thump(220, 90, 0.05, 0.07, 0.4), 0.35, 0);
  // Crackle: sparse sparks.
  Part sparks(static_cast<size_t>(Samples(0.5)), 0.0);
  Noise where(77);
  for (int k = 0; k < 40; ++k) {
    const int at = static_cast<int>(where.Unit() * where.Unit() * (sparks.size() - 200));
    const double level = 0.6 * (1 - static_cast<double>(at) / sparks.size());
    for (int j = 0; j < 90; ++j) sparks[static_cast<size_t>(at + j)] += where.Next() * level * Decay(j / 48000.0, 0.0004);
  }
  mix.Add(0, sparks, 0.5, 0);
  return Finish(mix, 0.7);
}

Sound LargeCannon() {
  Mix mix = EffectMix("sounds/large_cannon.ogg");
  mix.Add(0, Thump(150, 45, 0.09, 0.3, 1.3), 0.7, 0);
  mix.Add(0,
          SweptNoise(
              21, 1.35, [](double t) { return Glide(t, 4500, 380, 0.18); },
              [](double t) { return std::min(1.0, t / 0.003) * Decay(t, 0.28); }, 0.1, false),
          1.6, 0);
  // The crack of the release.
  mix.Add(0, SweptNoise(22, 0.08, [](double) { return 3500.0; }, [](double t) { return Decay(t, 0.012); }, 0.2, true),
          0.7, 0);
  return Finish(mix, 0.8);
}

Sound ShellBarrage() {
  Mix mix = EffectMix("sounds/shell_barrage.ogg");
  // The barrage's 32 shots, one every eight frames of the game's 60 a
  // second, as they leave; each a little quieter than the last.
  for (int k = 0; k < 32; ++k) {
    const int at = Samples(k * 8 / 60.0);
    const double level = 1.0 - 0.012 * k;
    mix.Add(at, Thump(380, 120, 0.015, 0.035, 0.18), 0.7 * level, 0);
    mix.Add(at,
            SweptNoise(
                40 + static_cast<uint32_t>(k), 0.2, [](double t) { return Glide(t, 3000, 900, 0.03); },
                [](double t) { return std::min(1.0, t / 0.001) * Decay(t, 0.03); }, 0.3, true),
            1.6 * level, 0);
  }
  return Finish(mix, 0.6);
}

// One missile motor lighting: a thump, then a roaring hiss that rises.
Part MissileLaunch(uint32_t seed, double seconds, double pitch) {
  Part roar = SweptNoise(
      seed, seconds, [pitch](double t) { return pitch * (400 + 2200 * (1 - Decay(t, 0.25))); },
      [seconds](double t) { return std::min(1.0, t / 0.03) * AttackRelease(t, 0, seconds * 0.45, seconds * 0.55); },
      0.5, true);
  const Part thump = Thump(160 * pitch, 55 * pitch, 0.06, 0.1, 0.4);
  for (size_t i = 0; i < thump.size() && i < roar.size(); ++i) roar[i] = roar[i] * 0.9 + thump[i];
  return roar;
}

Sound LargeMissiles() {
  Mix mix = EffectMix("sounds/large_missiles.ogg");
  mix.Add(0, MissileLaunch(51, 1.3, 1.0), 1.0, 0);
  mix.Add(Samples(0.13), MissileLaunch(52, 1.3, 0.9), 0.9, 0);
  return Finish(mix, 0.7);
}

Sound SmallMissiles() {
  Mix mix = EffectMix("sounds/small_missiles.ogg");
  // A stream of short hisses, each with a rising chirp: the fifteen pairs
  // of missiles, one pair every three frames.
  for (int k = 0; k < 15; ++k) {
    const int at = Samples(k * 3 / 60.0);
    const double pitch = 1.0 + 0.05 * (k % 3);
    mix.Add(at,
            SweptNoise(
                60 + static_cast<uint32_t>(k), 0.3, [pitch](double t) { return pitch * Glide(t, 1800, 5200, 0.08); },
                [](double t) { return std::min(1.0, t / 0.004) * Decay(t, 0.06); }, 0.35, true),
            0.8, 0);
    Part chirp(static_cast<size_t>(Samples(0.12)));
    Oscillator osc;
    for (size_t i = 0; i < chirp.size(); ++i) {
      const double t = Time(static_cast<int>(i));
      chirp[i] = Triangle(osc.Step(pitch * Glide(t, 700, 1700, 0.05))) * Decay(t, 0.03);
    }
    mix.Add(at, chirp, 0.18, 0);
  }
  return Finish(mix, 0.55);
}

Sound PlayerHit() {
  Mix mix = EffectMix("sounds/player_hit.ogg");
  // Heavy and crunchy: the player's own machine taking a blow.
  Part thud = Thump(190, 75, 0.03, 0.08, 0.4);
  for (double& v : thud) v = std::tanh(3 * v);
  mix.Add(0, thud, 0.5, 0);
  mix.Add(0,
          SweptNoise(71, 0.3, [](double t) { return Glide(t, 1800, 500, 0.04); },
                     [](double t) { return Decay(t, 0.05); }, 0.4, true),
          1.7, 0);
  mix.Add(0, Metal({310, 737, 1190, 1853}, 0.12, 0.45), 0.7, 0);
  return Finish(mix, 0.65);
}

Sound EnemyHit() {
  Mix mix = EffectMix("sounds/enemy_hit.ogg");
  // Bright and ringing: the fireball striking the enemy's armour.
  mix.Add(0, Metal({880, 1318, 2011, 3150, 4402}, 0.1, 0.4), 1.0, 0);
  mix.Add(0,
          SweptNoise(81, 0.1, [](double) { return 5000.0; }, [](double t) { return Decay(t, 0.01); }, 0.2, true),
          0.8, 0);
  mix.Add(0, Thump(260, 110, 0.02, 0.05, 0.25), 0.3, 0);
  return Finish(mix, 0.55);
}

Sound Explosion() {
  Mix mix = EffectMix("sounds/explosion.ogg");
  mix.Add(0, Thump(110, 40, 0.15, 0.5, 2.5), 0.6, 0);
  mix.Add(0,
          SweptNoise(
              91, 2.6, [](double t) { return Glide(t, 5000, 300, 0.7); },
              [](double t) { return std::min(1.0, t / 0.004) * (0.6 * Decay(t, 0.18) + 0.4 * Decay(t, 0.9)); }, 0.15,
              false),
          1.6, 0);
  // Debris: crackles thinning out over the rumble.
  Part debris(static_cast<size_t>(Samples(2.2)), 0.0);
  Noise where(93);
  for (int k = 0; k < 140; ++k) {
    const double u = where.Unit();
    const int at = static_cast<int>(u * u * (debris.size() - 400));
    const double level = 0.5 * Decay(at / 48000.0, 0.6);
    for (int j = 0; j < 300; ++j) debris[static_cast<size_t>(at + j)] += where.Next() * level * Decay(j / 48000.0, 0.0015);
  }
  Filter soften;
  for (double& v : debris) v = soften.Step(v, 2500, 0).low;
  mix.Add(Samples(0.03), debris, 1.2, 0);
  return Finish(mix, 0.85);
}

Sound Win() {
  Mix mix = EffectMix("sounds/win.ogg");
  // A fanfare in D major: a rising arpeggio onto a held chord.
  const double rise[] = {62, 66, 69, 74};
  for (int k = 0; k < 4; ++k) {
    mix.Add(Samples(k * 0.12), Stab({rise[k], rise[k] + 12}, 0.11), 0.5, 0);
    mix.Add(Samples(k * 0.12), Bell(rise[k] + 12, 0.1), 0.2, 0);
  }
  const std::vector<double> chord = {62, 66, 69, 74, 78};
  for (size_t k = 0; k < chord.size(); ++k) {
    mix.Add(Samples(0.48), Lead(chord[k], 1.4), 0.18, 0);
    mix.Add(Samples(0.48), Bell(chord[k] + 12, 1.2), 0.08, 0);
  }
  mix.Add(Samples(0.48), Bass(38, 1.4, 0.5), 0.5, 0);
  mix.Add(Samples(0.48), Crash(95), 0.25, 0);
  mix.Add(Samples(0.48), Kick(0.3), 0.6, 0);
  mix.Echo(Samples(0.18), 0.3, 0.25, 3000);
  return Finish(mix, 0.7);
}

Sound Lose() {
  Mix mix = EffectMix("sounds/lose.ogg");
  // Falling down the D minor chord onto a low, dark chord that sinks.
  const double fall[] = {69, 65, 62, 57};
  for (int k = 0; k < 4; ++k) mix.Add(Samples(k * 0.28), Lead(fall[k], 0.25), 0.35, 0);
  Part low(static_cast<size_t>(Samples(1.8)));
  Oscillator osc[3];
  Filter filter;
  const double chord[3] = {50, 53, 57};
  for (size_t i = 0; i < low.size(); ++i) {
    const double t = Time(static_cast<int>(i));
    const double bend = -1.0 * std::clamp((t - 0.6) / 1.0, 0.0, 1.0);
    double raw = 0;
    for (int k = 0; k < 3; ++k) {
      const double hz = NoteHz(chord[k] + bend);
      raw += Saw(osc[k].Step(hz), hz);
    }
    low[i] = filter.Step(raw / 3, Glide(t, 1600, 350, 0.5), 0.2).low * AttackRelease(t, 0.02, 1.1, 0.7);
  }
  mix.Add(Samples(1.12), low, 0.7, 0);
  mix.Add(Samples(1.12), Bass(38, 1.1, 0.2), 0.5, 0);
  mix.Echo(Samples(0.24), 0.25, 0.2, 2000);
  return Finish(mix, 0.65);
}

Sound Click() {
  Mix mix = EffectMix("sounds/click.ogg");
  // Two soft rising blips: a confirmation.
  for (int k = 0; k < 2; ++k) {
    Part blip(static_cast<size_t>(Samples(0.2)));
    Oscillator osc;
    const double hz = k == 0 ? 1046.5 : 1568.0;
    for (size_t i = 0; i < blip.size(); ++i) {
      const double t = Time(static_cast<int>(i));
      blip[i] = (Sine(osc.Step(hz)) + 0.2 * Triangle(std::fmod(t * hz * 2, 1.0))) * Decay(t, 0.045) *
                std::min(1.0, t / 0.002);
    }
    mix.Add(Samples(k * 0.065), blip, 1.0, 0);
  }
  return Finish(mix, 0.45);
}

}  // namespace

const std::vector<SoundInfo>& AllSounds() { return kSounds; }

Sound MakeSound(const std::string& path) {
  struct Maker {
    const char* path;
    Sound (*make)();
  };
  static const Maker kMakers[] = {
      {"sounds/fireball.ogg", Fireball},         {"sounds/large_cannon.ogg", LargeCannon},
      {"sounds/shell_barrage.ogg", ShellBarrage}, {"sounds/large_missiles.ogg", LargeMissiles},
      {"sounds/small_missiles.ogg", SmallMissiles}, {"sounds/player_hit.ogg", PlayerHit},
      {"sounds/enemy_hit.ogg", EnemyHit},         {"sounds/explosion.ogg", Explosion},
      {"sounds/win.ogg", Win},                   {"sounds/lose.ogg", Lose},
      {"sounds/click.ogg", Click},               {"sounds/title_music.ogg", TitleMusic},
      {"sounds/match_music.ogg", MatchMusic},
  };
  for (const Maker& m : kMakers)
    if (path == m.path) return m.make();
  return Sound{};
}

}  // namespace tesra::soundgen
