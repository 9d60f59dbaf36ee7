#pragma once
// Text for one console line. A value taken from outside (a path, a host, an environment variable)
// may hold a newline or other control characters; printed as it is, it would split the line or move
// the terminal's cursor. Escaped, every message stays one line that still names the value.
#include <string>
#include <string_view>

namespace corvane::console {

// The text with each control character (below 0x20, and 0x7f) written as an escape: \n, \r, \t, or
// \xHH. Everything else, bytes of UTF-8 included, is kept as it is.
std::string escapeControlCharacters(std::string_view text);

// A message as one line: a trailing newline dropped, the rest escaped.
std::string oneLine(std::string_view message);

}  // namespace corvane::console
