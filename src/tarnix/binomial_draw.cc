#include "tarnix/binomial_draw.h"

#include <algorithm>
#include <cmath>

namespace tarnix {
namespace {

// A 64-bit mantissa: every count below 2^63, and every offset from the mode, is exact.
using Real = long double;

// From this mean on, the rejection's few steps beat the inversion's walk over the outcomes
// (and its hat needs a mode well away from 0).
constexpr Real kRejectionMean = 30;

// Uniform numbers of 53 random bits: one in [0, 1), and one in (0, 1], whose log is finite.
Real uniform_from_zero(std::mt19937_64& engine) { return static_cast<Real>(engine() >> 11) * 0x1p-53L; }
Real uniform_to_one(std::mt19937_64& engine) { return static_cast<Real>((engine() >> 11) + 1) * 0x1p-53L; }

// Binomial(n, r) for a mean n·r below kRejectionMean: the first outcome x whose cumulative
// probability passes a uniform, each term from the last by f(x + 1) / f(x) = (n - x) r / ((x + 1) q).
std::int64_t by_inversion(std::mt19937_64& engine, std::int64_t n, Real r, Real q) {
  const Real mean = static_cast<Real>(n) * r;
  // q^n through log1p, exact for a tiny r too. The exponent is minus the mean or a little
  // less, so doubles give it to 1e-14 (long double's exp and log1p take five times as long).
  const Real none = std::exp(static_cast<double>(n) * std::log1p(-static_cast<double>(r)));
  // Ten standard deviations above the mean, the probability left is far below the rounding
  // of the terms: a uniform that rounding carries past it is drawn again.
  const Real last = std::min(static_cast<Real>(n), mean + 10 * std::sqrt(mean * q + 1));
  for (;;) {
    Real u = uniform_from_zero(engine);
    Real term = none;
    for (std::int64_t x = 0; static_cast<Real>(x) <= last; ++x) {
      if (u < term) return x;
      u -= term;
      term *= static_cast<Real>(n - x) * r / (static_cast<Real>(x + 1) * q);
    }
  }
}

// Stirling's series of ln x! past (x + 1/2) ln x - x + ln(2π)/2; its error is below 1e-15
// from x = 15 on.
Real stirling_tail(Real x) {
  const Real x2 = x * x;
  return (13860 - (462 - (132 - (99 - 140 / x2) / x2) / x2) / x2) / x / 166320;
}

// Whether v <= f(m + k) / f(m), for the probabilities f of Binomial(n, r) around its mode m
// (variance n·r·q).
bool below_ratio(Real v, std::int64_t n, std::int64_t m, std::int64_t k, Real r, Real q, Real variance) {
  const std::int64_t distance = k < 0 ? -k : k;
  if (distance <= 20 || static_cast<Real>(distance) >= variance / 2 - 1) {
    // Near the mode, and far out where the squeeze below is loose: the product of the
    // ratios of consecutive terms.
    Real ratio = 1;
    for (std::int64_t i = m + 1; i <= m + k; ++i) {
      ratio *= static_cast<Real>(n - i + 1) * r / (static_cast<Real>(i) * q);
    }
    for (std::int64_t i = m + k + 1; i <= m; ++i) {
      ratio /= static_cast<Real>(n - i + 1) * r / (static_cast<Real>(i) * q);
    }
    return v <= ratio;
  }
  // The log of the ratio lies within rho of the normal's -k^2 / (2 variance): most draws are
  // decided by that squeeze.
  const Real d = static_cast<Real>(distance);
  const Real rho = (d / variance) * ((d * (d / 3 + 0.625L) + 1.0L / 6) / variance + 0.5L);
  const Real normal = -d * d / (2 * variance);
  const Real log_v = std::log(v);
  if (log_v < normal - rho) return true;
  if (log_v > normal + rho) return false;
  // ln f(m + k) - ln f(m) from Stirling's series for the four factorials, written with
  // log1p of k over m and over n - m, so that its terms are of the size of k and lose
  // nothing to the size of n. Here y and n - y are at least m / 2 >= 15.
  const std::int64_t y = m + k, above_mode = n - m, above_y = n - y;
  const Real kr = static_cast<Real>(k);
  const Real up = std::log1p(kr / static_cast<Real>(m));
  const Real down = std::log1p(-kr / static_cast<Real>(above_mode));
  const Real tilt = std::log(static_cast<Real>(above_mode) * r / (static_cast<Real>(m) * q));
  const Real log_ratio = kr * tilt - (static_cast<Real>(y) + 0.5L) * up - (static_cast<Real>(above_y) + 0.5L) * down +
                         stirling_tail(static_cast<Real>(m)) + stirling_tail(static_cast<Real>(above_mode)) -
                         stirling_tail(static_cast<Real>(y)) - stirling_tail(static_cast<Real>(above_y));
  return log_v <= log_ratio;
}

// Binomial(n, r), r <= 1/2, for a mean of at least kRejectionMean, by BTPE. The hat has a
// triangle over [m + 1/2 - p1, m + 1/2 + p1], whose draws are taken at once, a parallelogram
// over the same span and exponential tails on either side; positions are offsets from m.
std::int64_t by_rejection(std::mt19937_64& engine, std::int64_t n, Real r, Real q) {
  const Real mean = static_cast<Real>(n) * r;
  const Real variance = mean * q;
  const Real fm = mean + r;
  const std::int64_t m = static_cast<std::int64_t>(fm);
  const Real mode_gap = fm - static_cast<Real>(m);
  const Real p1 = std::floor(2.195L * std::sqrt(variance) - 4.6L * q) + 0.5L;
  const Real c = 0.134L + 20.5L / (15.3L + static_cast<Real>(m));
  // The tails' rates from the span's ends xl and xr: (fm - xl) / (fm - xl·r) on the left,
  // (xr - fm) / (xr·q) on the right.
  const Real left_gap = mode_gap - 0.5L + p1;
  const Real a_left = left_gap / (fm * q + left_gap * r);
  const Real lambda_left = a_left * (1 + a_left / 2);
  const Real right_gap = 0.5L + p1 - mode_gap;
  const Real a_right = right_gap / ((static_cast<Real>(m) + 0.5L + p1) * q);
  const Real lambda_right = a_right * (1 + a_right / 2);
  const Real p2 = p1 * (1 + 2 * c);
  const Real p3 = p2 + c / lambda_left;
  const Real p4 = p3 + c / lambda_right;
  for (;;) {
    const Real u = uniform_from_zero(engine) * p4;
    Real v = uniform_to_one(engine);
    if (u <= p1) return m + static_cast<std::int64_t>(std::floor(0.5L - p1 * v + u));
    Real offset;
    if (u <= p2) {
      const Real x = 0.5L - p1 + (u - p1) / c;
      v = v * c + 1 - std::fabs(0.5L - x) / p1;
      if (v > 1) continue;
      offset = std::floor(x);
    } else if (u <= p3) {
      offset = std::floor(0.5L - p1 + std::log(v) / lambda_left);
      if (offset < -static_cast<Real>(m)) continue;
      v *= (u - p2) * lambda_left;
    } else {
      offset = std::floor(0.5L + p1 - std::log(v) / lambda_right);
      if (offset > static_cast<Real>(n - m)) continue;
      v *= (u - p3) * lambda_right;
    }
    const auto k = static_cast<std::int64_t>(offset);
    if (below_ratio(v, n, m, k, r, q, variance)) return m + k;
  }
}

}  // namespace

std::int64_t draw_binomial(std::mt19937_64& engine, std::int64_t trials, double p) {
  if (trials <= 0 || !(p > 0.0)) return 0;
  if (p >= 1.0) return trials;
  // The hat is built for the rarer outcome (r <= 1/2); 1 - p is exact for p above 1/2.
  const bool count_failures = p > 0.5;
  const Real r = count_failures ? 1.0 - p : p;
  const Real q = 1 - r;
  const std::int64_t drawn = static_cast<Real>(trials) * r < kRejectionMean ? by_inversion(engine, trials, r, q)
                                                                           : by_rejection(engine, trials, r, q);
  return count_failures ? trials - drawn : drawn;
}

}  // namespace tarnix
