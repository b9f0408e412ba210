#pragma once
// The pseudo-random generator of the effects: the noise, the dust of the old-film effect and its scratch lines all
// draw from it. Speed matters more than anything else here (the noise alone draws three numbers a pixel), so it is
// a small 64-bit generator (wyrand) with unbiased bounded draws by multiplication and rejection.
#include <cstdint>

class TEffectRandom {
public:
  explicit TEffectRandom(std::uint64_t seed = 0x9e3779b97f4a7c15ull) : FState(seed) {}

  void Seed(std::uint64_t seed) { FState = seed; }
  std::uint64_t State() const { return FState; }

  std::uint64_t Next64() { return Step(FState); }

  // One step on a state held elsewhere (a local variable in a hot loop stays in a register).
  static std::uint64_t Step(std::uint64_t& state) {
    state += 0xa0761d6478bd642full;
    const unsigned __int128 t = static_cast<unsigned __int128>(state) * (state ^ 0xe7037ed1a0b428dbull);
    return static_cast<std::uint64_t>(t >> 64) ^ static_cast<std::uint64_t>(t);
  }

  // A uniform integer in 0..n-1; 0 when n is 0.
  std::uint32_t Random(std::uint32_t n) {
    std::uint64_t m = (Next64() >> 32) * n;
    std::uint32_t low = static_cast<std::uint32_t>(m);
    if (low < n) {
      // Multiplying maps 2^32 values onto n results; the first (2^32 mod n) low parts would make some results
      // one draw more likely, so those are drawn again.
      const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
      while (low < threshold) {
        m = (Next64() >> 32) * n;
        low = static_cast<std::uint32_t>(m);
      }
    }
    return static_cast<std::uint32_t>(m >> 32);
  }
  // Random for a signed count, as the callers hold them: n <= 0 gives 0.
  int Random(int n) { return n > 0 ? static_cast<int>(Random(static_cast<std::uint32_t>(n))) : 0; }

private:
  std::uint64_t FState;
};

// Many small draws of one bound (the noise): each 64-bit number gives four 16-bit draws, with the same rejection
// rule, so the draws stay exactly uniform. n must be 1..65535. Works on its own copy of the generator so that the
// state can live in registers inside a pixel loop; Generator() hands the advanced state back.
class TSmallRandomDraws {
public:
  TSmallRandomDraws(const TEffectRandom& random, std::uint32_t n)
      : FRandom(random), FBound(n), FThreshold((65536u - n) % n) {}

  const TEffectRandom& Generator() const { return FRandom; }

  std::uint32_t Next() {
    for (;;) {
      if (FLeft == 0) {
        FBits = FRandom.Next64();
        FLeft = 4;
      }
      const std::uint32_t m = static_cast<std::uint32_t>(FBits & 0xffff) * FBound;
      FBits >>= 16;
      --FLeft;
      if ((m & 0xffff) >= FThreshold) return m >> 16;
    }
  }

private:
  TEffectRandom FRandom;
  std::uint32_t FBound;
  std::uint32_t FThreshold;
  std::uint64_t FBits = 0;
  int FLeft = 0;
};
