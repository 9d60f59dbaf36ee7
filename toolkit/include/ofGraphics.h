#pragma once
// 2D drawing in window pixels: origin at the top-left corner, y down, reset before every draw.
// Colours are 0 to 255 per channel; values outside are clamped.

// Sets the colour every later redraw clears to, and clears the frame being drawn to it now.
void ofBackground(int r, int g, int b, int a = 255);

// The colour of everything drawn after it: rectangles, lines, images (as a tint) and text.
void ofSetColor(int r, int g, int b);
void ofSetColor(int r, int g, int b, int a);

// Scales everything drawn after it, until the end of this frame.
void ofScale(float x, float y, float z = 1.0f);

// A filled rectangle with its top-left corner at (x, y).
void ofRect(float x, float y, float w, float h);

// A line one pixel wide.
void ofLine(float x1, float y1, float x2, float y2);
