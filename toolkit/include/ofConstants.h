#pragma once
// Screen modes of ofSetupOpenGL.
enum ofWindowMode : int {
  OF_WINDOW = 0,      // a plain window of the requested size
  OF_FULLSCREEN = 1,  // the same window, switched to full screen before the first frame
  OF_GAME_MODE = 2,   // treated as OF_FULLSCREEN: no separate display-mode change is made
};
