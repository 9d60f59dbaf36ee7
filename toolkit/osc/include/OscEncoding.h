#pragma once
// Encodes one message into the bytes of one datagram, with no socket involved, so the bytes can be
// checked on their own.
#include <cstddef>

#include "ofxOscMessage.h"

namespace corvane::osc {

// Writes the message alone in an OSC 1.0 bundle with time tag 1 (immediately) into buffer, which the
// caller owns, and returns the number of bytes written. oscpack keeps the type tags at the end of the
// buffer while it writes, so bytes past the returned size may be overwritten too. A message that does
// not fit in capacity throws osc::OutOfBufferMemoryException ("out of buffer memory"); the buffer's
// contents are then unspecified.
std::size_t encodeBundledMessage(const ofxOscMessage& message, char* buffer, std::size_t capacity);

}  // namespace corvane::osc
