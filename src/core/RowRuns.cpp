// Run starts of a label row: a pixel starts a run when its label differs from its left neighbour's.
// Each vector variant compares the row with itself shifted by one pixel and packs the comparison
// results into one bit per pixel. Cost per row: 40 compare steps of 16 pixels with SSE2, 20 of 32
// with AVX2; no branch depends on the labels.
#include "RowRuns.h"

#include <cstring>

#if defined(CORVANE_HAS_AVX2_VARIANT)
#include <immintrin.h>
#endif

namespace corvane::rowruns {

void findRunStartsScalar(const uint16_t* row, RunStarts& starts) {
  for (uint64_t& word : starts) word = 0;
  starts[0] = 1;
  for (int x = 1; x < kFrameWidth; ++x) {
    if (row[x] != row[x - 1]) starts[x / kWordPixels] |= uint64_t{1} << (x % kWordPixels);
  }
}

#if defined(__SSE2__)
namespace {

using detail::kVectorPixels;
using detail::loadEight;
constexpr int kSse2Step = 2 * kVectorPixels;

// One bit per pixel for the sixteen pixels from x, set where the label equals its left neighbour;
// `left` holds the eight labels from x - 1.
uint64_t equalBitsSse2(const uint16_t* row, int x, __m128i left) {
  const __m128i firstEight = _mm_cmpeq_epi16(loadEight(row + x), left);
  const __m128i nextEight = _mm_cmpeq_epi16(loadEight(row + x + kVectorPixels), loadEight(row + x + kVectorPixels - 1));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(firstEight, nextEight)));
}

uint64_t wordStartsSse2(const uint16_t* row, int x, __m128i left) {
  uint64_t equal = equalBitsSse2(row, x, left);
  for (int part = 1; part < kWordPixels / kSse2Step; ++part) {
    const int from = x + part * kSse2Step;
    equal |= equalBitsSse2(row, from, loadEight(row + from - 1)) << (part * kSse2Step);
  }
  return ~equal;
}

}  // namespace

void findRunStartsSse2(const uint16_t* row, RunStarts& starts) {
  // Column 0 has no left neighbour in the row (nor in memory before the first row): its lane is
  // compared with zero and its bit set whatever the result.
  starts[0] = wordStartsSse2(row, 0, _mm_slli_si128(loadEight(row), 2)) | 1;
  for (int word = 1; word < kRowWords; ++word) {
    const int x = word * kWordPixels;
    starts[word] = wordStartsSse2(row, x, loadEight(row + x - 1));
  }
}
#endif

#if defined(CORVANE_HAS_AVX2_VARIANT)
namespace {

constexpr int kAvx2Pixels = 16;
constexpr int kAvx2Step = 2 * kAvx2Pixels;

__attribute__((target("avx2"))) inline __m256i loadSixteen(const uint16_t* pixels) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
}

// One bit per pixel for the 32 pixels from x, set where the label equals its left neighbour; `left`
// holds the sixteen labels from x - 1.
__attribute__((target("avx2"))) inline uint64_t equalBitsAvx2(const uint16_t* row, int x, __m256i left) {
  const __m256i first = _mm256_cmpeq_epi16(loadSixteen(row + x), left);
  const __m256i next = _mm256_cmpeq_epi16(loadSixteen(row + x + kAvx2Pixels), loadSixteen(row + x + kAvx2Pixels - 1));
  // The pack works within 128-bit halves; reorder its four 64-bit quarters back into pixel order.
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(first, next), 0xD8);
  return static_cast<uint32_t>(_mm256_movemask_epi8(packed));
}

}  // namespace

bool processorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

__attribute__((target("avx2"))) void findRunStartsAvx2(const uint16_t* row, RunStarts& starts) {
  // Column 0 has no left neighbour: it is compared with itself and its bit set below.
  uint16_t firstLeft[kAvx2Pixels];
  firstLeft[0] = row[0];
  std::memcpy(firstLeft + 1, row, (kAvx2Pixels - 1) * sizeof(uint16_t));
  for (int word = 0; word < kRowWords; ++word) {
    const int x = word * kWordPixels;
    const __m256i left = word == 0 ? loadSixteen(firstLeft) : loadSixteen(row + x - 1);
    const uint64_t equal = equalBitsAvx2(row, x, left) |
                           (equalBitsAvx2(row, x + kAvx2Step, loadSixteen(row + x + kAvx2Step - 1)) << kAvx2Step);
    starts[word] = ~equal;
  }
  starts[0] |= 1;
}
#endif

void findRunStarts(const uint16_t* row, RunStarts& starts) {
#if defined(CORVANE_HAS_AVX2_VARIANT)
  if (processorHasAvx2()) {
    findRunStartsAvx2(row, starts);
    return;
  }
#endif
#if defined(__SSE2__)
  findRunStartsSse2(row, starts);
#else
  findRunStartsScalar(row, starts);
#endif
}

}  // namespace corvane::rowruns
