// The copy of one file with a progress bar on row 25, as the main sequence
// copies the readme and the description file.
#pragma once

#include <cstdint>
#include <string>

namespace installer {

// Error codes of CopyWithProgress.
inline constexpr uint8_t kCopied = 0;
inline constexpr uint8_t kNoSourceOrSpace = 1;  // the source cannot be opened, or too little space
inline constexpr uint8_t kNoDestination = 4;    // the destination cannot be created

// One copy step: a window titled COPY with "Copying " + the title in upper
// case, the copy, the window closed. Gives the copy's error code.
uint8_t CopyFileStep(const std::string& source, const std::string& destination, const std::string& title);

// Copies one file in blocks of 16384 bytes and gives the copy its source's
// date and time. A source that cannot be opened shows "File: SOURCE -
// Error!" for 2000 ms and gives 1; a destination drive without more whole
// free kilobytes than the source's plus one gives 1 with `outOfSpace` set,
// silently; a destination that cannot be created gives 4. A failing size
// query, read, write or close, and a write that puts fewer bytes on the
// disk than asked (error 101), are fatal stops. The bar's blocks are drawn
// only with `showBar`.
uint8_t CopyWithProgress(const std::string& source, const std::string& destination, bool showBar, bool& outOfSpace);

// Gives the destination the date and time of the source; when a call
// fails, the destination keeps the ones it has.
void CopyDateTime(const std::string& source, const std::string& destination);

// The bar on row 25: "Copying File: ", "0% ", 20 empty blocks and " 100%";
// the text window is then the whole screen.
void DrawCopyBar();
// After `copied` of `size` bytes: draws the blocks from block `next` on
// whose thresholds (size div 20 times the block's number) have been
// reached, and gives the next block to draw (21 when all are drawn).
int DrawCopyBlocks(int next, int32_t copied, int32_t size);

}  // namespace installer
