// The words and limits of the macro language, in one place: the command
// reader, the header reader, the recorder and the window's file choosers all
// take them from here. The switches' own words stand in their panel rows
// (PANEL_CONTROLS' Keywords). Words are matched in any letter case
// (letter_case.h) and written in upper case.
#pragma once

#include <cstdint>

namespace macro_words {

// Header lines: "<word> <text>".
inline constexpr char TITLE[] = "TITLE";
inline constexpr char AUTHOR[] = "AUTHOR";
inline constexpr char DESCRIPTION[] = "DESCRIPTION";
inline constexpr char COMPATIBILITY[] = "COMPATIBILITY";

// Command lines, by their first word.
inline constexpr char LOOP[] = "LOOP";         // LOOP <passes>
inline constexpr char PAUSE[] = "PAUSE";       // PAUSE <ms>
inline constexpr char BOX[] = "BOX";           // BOX OK|OKCANCEL <text>
inline constexpr char NOTE[] = "NOTE";         // NOTE ON|OFF <channel> <note> <velocity>
inline constexpr char SENDTEXT[] = "SENDTEXT"; // SENDTEXT <text>
// A first word that begins with KNOB and goes on with the knob's number:
// KNOB<n> PRESS, KNOB<n> UP|DOWN (one step), KNOB<n> <steps>.
inline constexpr char KNOB[] = "KNOB";
inline constexpr char PRESS[] = "PRESS";
inline constexpr char UP[] = "UP";
inline constexpr char DOWN[] = "DOWN";
inline constexpr char OK[] = "OK";
inline constexpr char OKCANCEL[] = "OKCANCEL";
inline constexpr char ON[] = "ON";
inline constexpr char OFF[] = "OFF";

// Limits: a larger number in a file counts as the limit.
constexpr int32_t LOOP_COUNT_MAX = 5000;
constexpr int32_t PAUSE_MAX_MS = 5000;
constexpr int KNOB_TURN_MAX = 63;

// The files: the program's own kind, and the older kind it reads as well.
inline constexpr char FILE_EXTENSION[] = ".pmx";
inline constexpr char OLD_FILE_EXTENSION[] = ".orv";

} // namespace macro_words
