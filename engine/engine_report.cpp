/*
 * Lays out a report's text for the console, its kind choosing the line breaks.
 */
#include "engine_report.h"

std::string EngineReport::ConsoleText() const {
  switch (What) {
  case REPORT_LIBRARY_ERROR:
    return "\n" + Text + "\n\n";
  case REPORT_WARNING:
    return Text + "\n";
  case REPORT_ERROR:
  case REPORT_INTERRUPTED:
    break;
  }
  return Text;
}
