#pragma once
// Deterministic pseudo-random numbers for the simulated network. Everything random in the
// simulation is either drawn from a seeded sequence (TSimRandom) or computed from a hash of a
// seed and the point in time it belongs to (HashUnit, HashGauss), so that a value does not
// depend on the order in which it is asked for.
#include <cmath>
#include <cstdint>
#include <numbers>

namespace elx::sim {

inline uint64_t SplitMix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline uint64_t Hash3(uint64_t seed, uint64_t a, uint64_t b = 0) {
  return SplitMix64(seed ^ SplitMix64(a ^ SplitMix64(b + 0x632BE59BD9B4E019ull)));
}

// A number in (0, 1) from 64 random bits.
inline double UnitOf(uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

// A standard normal number from 64 random bits (Box-Muller).
inline double GaussOf(uint64_t bits) {
  const double u1 = UnitOf(bits), u2 = UnitOf(SplitMix64(bits));
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

class TSimRandom {
 public:
  explicit TSimRandom(uint64_t seed) : FState(SplitMix64(seed)) {}
  uint64_t Next() {
    FState += 0x9E3779B97F4A7C15ull;
    return SplitMix64(FState);
  }
  double Unit() { return UnitOf(Next()); }
  // 0 .. n-1 (n > 0).
  uint64_t Below(uint64_t n) { return Next() % n; }

 private:
  uint64_t FState;
};

}  // namespace elx::sim
