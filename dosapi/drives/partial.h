// The destination of the copy in progress, so that a fatal signal can
// remove a half-written file (see RemovePartialFileNow in signals.h).
#pragma once

#include <string>

namespace dos::detail {

void NotePartialFile(const std::string& hostPath);
void ClearPartialFile();

}  // namespace dos::detail
