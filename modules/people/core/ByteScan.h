#pragma once
// Finding the few marked pixels of a mostly empty byte mask: eight zero bytes are skipped at a time,
// so a pass over the foreground costs little more than the foreground itself.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::people {

// Index of the first non-zero byte of bytes[from, count), or count if there is none.
inline size_t nextNonZero(const uint8_t* bytes, size_t from, size_t count) {
  size_t i = from;
  while (i + 8 <= count) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof(word));
    if (word != 0) break;
    i += 8;
  }
  while (i < count && bytes[i] == 0) ++i;
  return i;
}

}  // namespace corvane::people
