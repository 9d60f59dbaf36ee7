#pragma once
// A program started with standard input, output or error closed (">&-", "2>&-") has those numbers
// free, and the next file or socket it opens takes them: the OSC socket would become standard output,
// and every console line would go to the receiver as a datagram. Call this first in main, before
// anything opens a file or socket: each of descriptors 0 to 2 that is closed is opened on /dev/null.
namespace corvane::console {

// False when a closed descriptor could not be opened on /dev/null (the program should end then).
bool openClosedStandardDescriptors();

}  // namespace corvane::console
