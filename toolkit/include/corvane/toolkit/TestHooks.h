#pragma once
// For tests that check what a frame looks like: a call between the application's draw and the buffer
// swap, and the back buffer's pixels read at that moment.
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::toolkit {

// Runs after every draw, before the swap, on the loop's thread. An empty function removes the hook.
void setAfterDrawHook(std::function<void()> hook);

// The current window's back buffer, ofGetWidth() x ofGetHeight() pixels of 4 bytes (R, G, B, A),
// top row first. Empty without a window.
std::vector<uint8_t> readBackBufferRGBA();

}  // namespace corvane::toolkit
