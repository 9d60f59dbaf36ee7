#pragma once
// Everything an application of this toolkit uses.
#include "ofAppGlutWindow.h"
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofConstants.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofTrueTypeFont.h"
#include "ofUtils.h"
