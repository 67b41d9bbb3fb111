/*
 * Ends a run by throwing a RunEnd whose fields tell the kinds of end apart. StopOnFailure is the
 * one thrower that can return, which it does after a successful call.
 */
#include "installer/runend.h"

#include <cstdio>

namespace installer {

namespace {
constexpr int kCriticalBase = 150;
}

void EndRun() { throw RunEnd{}; }

void EndRunWith(int exitCode) { throw RunEnd{exitCode, false, {}}; }

void EndByBreak() { throw RunEnd{kBreakExitCode, false, {}}; }

void StopFatally(int errorNumber, StopPlace place) { throw RunEnd{errorNumber, true, place}; }

// Critical code 2 gives 152; plain code 2 stays 2.
int ErrorNumber(dos::Result result) { return result.critical() ? kCriticalBase + result.code : result.code; }

void StopOnFailure(dos::Result result, StopPlace place) {
  if (!result.ok()) StopFatally(ErrorNumber(result), place);
}

std::string RuntimeErrorLine(int errorNumber, StopPlace place) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", errorNumber, place.segment, place.offset);
  return line;
}

}  // namespace installer
