/*
 * Makes text fit for one console line in a single pass over its bytes; oneLine drops a final
 * newline first, so that it is not shown as \n.
 */
#include "ConsoleText.h"

namespace corvane::console {

std::string escapeControlCharacters(std::string_view text) {
  static const char kHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative for UTF-8 bytes, which would then compare below 0x20 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      // High half first: byte 0x1b comes out as \x1b.
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xf];
    }
  }
  return out;
}

std::string oneLine(std::string_view message) {
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  return escapeControlCharacters(message);
}

}  // namespace corvane::console
