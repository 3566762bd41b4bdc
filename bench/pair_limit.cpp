// What one (cell, sample) pair of the interpolation's sums must cost at the least on this
// CPU: to give the bits of the scalar sum, each pair takes a square root and a division in
// doubles (the distance and the weight). This times just those two, and the division alone
// (the eight-lane sums get the root from the multipliers, with a test of its rounding),
// one, four (AVX2) and eight (AVX-512) lanes at a time, on one thread, with enough
// independent chains that the units' throughput, not their latency, is measured. The
// interpolation's own time per pair (bench_lanes on one thread, bench_interpolation over
// two) is read against it.
//
// usage: bench_pair_limit [MILLIONS_OF_PAIRS]   (default 400)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DEPTHWRIGHT_LANES 1
#endif

namespace {

constexpr int kChains = 8; // independent chains: more than the units' latency over throughput

// Each step takes the root of a squared distance and divides one by it, as every pair must;
// the result feeds the next step so that nothing is left for the compiler to drop.
template <class Step> double Time(long long steps, int lanes, Step step) {
    const auto t0 = std::chrono::steady_clock::now();
    const double sink = step(steps / lanes / kChains);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sink == 12345.678) // never: keeps the loop's result alive
        std::puts("");
    return seconds * 1e9 / static_cast<double>(steps);
}

template <bool Root> double Scalar(long long rounds) {
    double d[kChains];
    for (int c = 0; c < kChains; ++c)
        d[c] = 2.0 + c;
    for (long long r = 0; r < rounds; ++r)
        for (double &v : d)
            v = 1.0 / (Root ? __builtin_sqrt(v) : v) + 2.0;
    double s = 0;
    for (const double v : d)
        s += v;
    return s;
}

#ifdef DEPTHWRIGHT_LANES
template <bool Root> __attribute__((target("avx2"))) double Lanes4(long long rounds) {
    __m256d d[kChains];
    for (int c = 0; c < kChains; ++c)
        d[c] = _mm256_set1_pd(2.0 + c);
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
    for (long long r = 0; r < rounds; ++r)
        for (__m256d &v : d)
            v = _mm256_add_pd(_mm256_div_pd(one, Root ? _mm256_sqrt_pd(v) : v), two);
    double out[4], s = 0;
    for (const __m256d &v : d) {
        _mm256_storeu_pd(out, v);
        s += out[0] + out[1] + out[2] + out[3];
    }
    return s;
}

template <bool Root> __attribute__((target("avx512f"))) double Lanes8(long long rounds) {
    __m512d d[kChains];
    for (int c = 0; c < kChains; ++c)
        d[c] = _mm512_set1_pd(2.0 + c);
    const __m512d one = _mm512_set1_pd(1.0), two = _mm512_set1_pd(2.0);
    for (long long r = 0; r < rounds; ++r)
        for (__m512d &v : d)
            v = _mm512_add_pd(_mm512_div_pd(one, Root ? _mm512_maskz_sqrt_pd(0xFF, v) : v), two);
    alignas(64) double out[8];
    double s = 0;
    for (const __m512d &v : d) {
        _mm512_store_pd(out, v);
        for (const double x : out)
            s += x;
    }
    return s;
}
#endif

} // namespace

int main(int argc, char **argv) {
    const long long pairs = (argc > 1 ? std::atoll(argv[1]) : 400) * 1000000LL;
    std::printf("lanes  root+division  division   (ns a pair, one thread)\n");
    std::printf("%5d  %13.3f  %8.3f\n", 1, Time(pairs / 8, 1, Scalar<true>),
                Time(pairs / 8, 1, Scalar<false>));
#ifdef DEPTHWRIGHT_LANES
    if (__builtin_cpu_supports("avx2"))
        std::printf("%5d  %13.3f  %8.3f\n", 4, Time(pairs, 4, Lanes4<true>),
                    Time(pairs, 4, Lanes4<false>));
    if (__builtin_cpu_supports("avx512f"))
        std::printf("%5d  %13.3f  %8.3f\n", 8, Time(pairs, 8, Lanes8<true>),
                    Time(pairs, 8, Lanes8<false>));
#endif
    return 0;
}
