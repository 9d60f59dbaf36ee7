#pragma once
// The two inner loops of the label-map scan, for one 640-pixel row: where the runs of equal labels
// begin, as one bit per pixel, and the depth sum of a run. A busy frame has about ten thousand runs;
// walking them over the bits costs a few operations each and no search. The run starts are found 32
// pixels per step with AVX2 where the processor has it, 16 with SSE2 (every x86-64), one at a time
// otherwise; depths are summed eight per step with SSE2.
#include <cstdint>

#include "FrameGeometry.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::rowruns {

constexpr int kWordPixels = 64;
constexpr int kRowWords = kFrameWidth / kWordPixels;
static_assert(kFrameWidth % kWordPixels == 0, "a row is a whole number of 64-pixel words");

// Bit (x mod 64) of word x / 64 is set where a run begins: at column 0 and wherever a label differs
// from the one to its left.
using RunStarts = uint64_t[kRowWords];

// With the fastest of the variants below that the processor runs.
void findRunStarts(const uint16_t* row, RunStarts& starts);

// The variants, each giving the same bits; exposed so that each can be tested.
void findRunStartsScalar(const uint16_t* row, RunStarts& starts);
#if defined(__SSE2__)
void findRunStartsSse2(const uint16_t* row, RunStarts& starts);
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define CORVANE_HAS_AVX2_VARIANT 1
bool processorHasAvx2();
void findRunStartsAvx2(const uint16_t* row, RunStarts& starts);
#endif

// Calls visit(begin, end) for every run of the row, left to right, end being one past its last column.
template <typename Visit>
inline void forEachRun(const RunStarts& starts, Visit&& visit) {
  int begin = 0;
  for (int word = 0; word < kRowWords; ++word) {
    uint64_t bits = word == 0 ? starts[0] & ~uint64_t{1} : starts[word];
    while (bits != 0) {
      const int next = word * kWordPixels + __builtin_ctzll(bits);
      bits &= bits - 1;
      visit(begin, next);
      begin = next;
    }
  }
  visit(begin, kFrameWidth);
}

#if defined(__SSE2__)
namespace detail {

constexpr int kVectorPixels = 8;

inline __m128i loadEight(const uint16_t* pixels) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

// All-ones in the first n of eight 16-bit lanes, zero in the rest, for n from 0 to 8.
inline __m128i firstLanes(int n) {
  static constexpr uint16_t kWindow[2 * kVectorPixels] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                          0xFFFF, 0xFFFF, 0,      0,      0,      0,
                                                          0,      0,      0,      0};
  return loadEight(kWindow + kVectorPixels - n);
}

inline __m128i addWidened(__m128i sums, __m128i eight) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_add_epi32(_mm_add_epi32(sums, _mm_unpacklo_epi16(eight, zero)), _mm_unpackhi_epi16(eight, zero));
}

}  // namespace detail
#endif

// The sum of row[begin] to row[end - 1]: at most 640 values of at most 65535, so it fits in 32 bits.
inline uint32_t depthSum(const uint16_t* row, int begin, int end) {
  int x = begin;
  uint32_t sum = 0;
#if defined(__SSE2__)
  using detail::kVectorPixels;
  __m128i lanes = _mm_setzero_si128();  // four 32-bit partial sums
  for (; x + kVectorPixels <= end; x += kVectorPixels) lanes = detail::addWidened(lanes, detail::loadEight(row + x));
  // The last few pixels as one masked step, when eight pixels from x still lie within the row.
  if (x < end && x + kVectorPixels <= kFrameWidth) {
    lanes = detail::addWidened(lanes, _mm_and_si128(detail::loadEight(row + x), detail::firstLanes(end - x)));
    x = end;
  }
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
  lanes = _mm_add_epi32(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(lanes));
#endif
  for (; x < end; ++x) sum += row[x];
  return sum;
}

}  // namespace corvane::rowruns
