#pragma once
// The toolkit's OSC addon: messages with 32-bit integer and float arguments, sent over UDP.
#include "ofxOscMessage.h"
#include "ofxOscSender.h"
