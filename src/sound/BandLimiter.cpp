#include "sound/BandLimiter.h"

#include <algorithm>
#include <cmath>

namespace {

// Cut-off as a share of the sample rate: 19.8 kHz at 44100 Hz. With the
// window's shape the stop band begins near 0.52 of the rate, whose mirror
// lies above 21 kHz: nothing audible folds back.
constexpr double Cutoff = 0.45;
constexpr double Beta = 7.0;  // Kaiser window: about 70 dB in the stop band

std::vector<BandLimiter::Row> makeKernel()
{
    constexpr int taps = BandLimiter::Taps, phases = BandLimiter::Phases;
    std::vector<BandLimiter::Row> rows(phases);
    const double half = taps / 2.0;
    const double norm = std::cyl_bessel_i(0.0, Beta);
    for (int p = 0; p < phases; ++p) {
        double h[taps];
        double sum = 0;
        for (int j = 0; j < taps; ++j) {
            // Tap j sits this far from the step's centre, which lies
            // between taps half - 1 and half.
            const double t = j - (half - 1) - double(p) / phases;
            const double x = t / half;
            const double w = std::fabs(x) < 1 ? std::cyl_bessel_i(0.0, Beta * std::sqrt(1 - x * x)) / norm : 0.0;
            const double arg = M_PI * 2 * Cutoff * t;
            const double sinc = t == 0 ? 1.0 : std::sin(arg) / arg;
            h[j] = sinc * w;
            sum += h[j];
        }
        // Exactly Unity in all: the summed output then settles on the level
        // itself, with nothing left over to drift.
        int32_t total = 0;
        int biggest = 0;
        for (int j = 0; j < taps; ++j) {
            rows[size_t(p)][size_t(j)] = int32_t(std::lrint(h[j] / sum * BandLimiter::Unity));
            total += rows[size_t(p)][size_t(j)];
            if (std::abs(rows[size_t(p)][size_t(j)]) > std::abs(rows[size_t(p)][size_t(biggest)]))
                biggest = j;
        }
        rows[size_t(p)][size_t(biggest)] += BandLimiter::Unity - total;
    }
    return rows;
}

}  // namespace

const std::vector<BandLimiter::Row>& BandLimiter::kernel()
{
    static const std::vector<Row> rows = makeKernel();
    return rows;
}

void BandLimiter::resize(int samples)
{
    capacity_ = std::max(samples, 1);
    diffL_.assign(size_t(capacity_ + Taps), 0);
    diffR_.assign(size_t(capacity_ + Taps), 0);
    sumL_ = sumR_ = 0;
    high_ = 0;
}

void BandLimiter::take(int n, int64_t* left, int64_t* right)
{
    n = std::clamp(n, 0, capacity_);
    for (int i = 0; i < n; ++i) {
        sumL_ += diffL_[size_t(i)];
        sumR_ += diffR_[size_t(i)];
        left[i] = sumL_;
        right[i] = sumR_;
    }
    // Only what the changes reached needs moving.
    const int end = std::max(high_, n);
    std::copy(diffL_.begin() + n, diffL_.begin() + end, diffL_.begin());
    std::copy(diffR_.begin() + n, diffR_.begin() + end, diffR_.begin());
    std::fill(diffL_.begin() + (end - n), diffL_.begin() + end, 0);
    std::fill(diffR_.begin() + (end - n), diffR_.begin() + end, 0);
    high_ = end - n;
}
