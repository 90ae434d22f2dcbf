// The splash picture (PNG) and the window icon (ICO), built into the program.
// Each array holds the file's bytes followed by one zero byte, and each length
// counts that zero byte too.
#pragma once

extern const char palomet_splashscreen[];
extern const unsigned int palomet_splashscreen_length;

extern const char palomet_icon[];
extern const unsigned int palomet_icon_length;
