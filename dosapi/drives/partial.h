// The file that a copy is writing under a name of its own (a temporary
// name, or where the host leaves no other way its real name), so that a
// fatal signal or the end of the run removes it (see RemovePartialFileNow
// in signals.h). A file written unnamed needs no record: it goes with the
// process.
#pragma once

#include <sys/types.h>

#include <string>

namespace dos::detail {

// The file at `hostPath`, known by its identity: it is removed only while
// that name still holds that file.
void NotePartialFile(const std::string& hostPath, dev_t dev, ino_t ino);
void ClearPartialFile();

}  // namespace dos::detail
