#pragma once

#include <cmath>
#include <cstdint>
#include <random>

// A seeded random stream whose sequence depends only on the seed: the generator is fully
// defined by the C++ standard and the distributions are our own, so `--seed` repeats a run on
// every platform. Each consumer (a device's process model, each fault, each archive) draws from
// its own stream, so what one consumer draws never shifts another's sequence.
class CSimRandom
{
public:
    explicit CSimRandom(uint64_t seed = 1) : m_engine(seed) {}

    // A stream seed derived from a base seed and up to two stream numbers (splitmix64 mixing).
    static uint64_t DeriveSeed(uint64_t base, uint64_t a, uint64_t b = 0)
    {
        uint64_t x = base ^ (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

    // Uniform in [0, 1).
    double Uniform() { return double(m_engine() >> 11) * 0x1.0p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Uniform(); }
    // Uniform integer in [low, high].
    int64_t Integer(int64_t low, int64_t high)
    {
        const uint64_t span = uint64_t(high - low) + 1;
        return low + int64_t(m_engine() % span);
    }
    // Normal distribution (Box-Muller).
    double Gaussian(double mean, double deviation)
    {
        double u = Uniform();
        while (u <= 0.0)
            u = Uniform();
        const double v = Uniform();
        return mean + deviation * std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * v);
    }
    // True with the given probability; a probability of 1 or more is always true without
    // drawing, 0 or less always false.
    bool Chance(double probability)
    {
        if (probability >= 1.0)
            return true;
        if (probability <= 0.0)
            return false;
        return Uniform() < probability;
    }

private:
    std::mt19937_64 m_engine;
};
