/*
 * Prints the mover's title, short usage hint and help screen.
 */
#pragma once

namespace mover {

void ShowTitle();
void ShowShortBanner();
void ShowHelp();

}  // namespace mover
