// A move to another drive by one rename, where the two drives are
// directories of one host file system and the rename leaves exactly what
// the copy followed by the source's delete would leave, on the host as in
// what DOS shows; everywhere else the copy.
#pragma once

#include <cstdint>

#include "dosapi/drives/resolve.h"

namespace dos::detail {

enum class Across : uint8_t {
  kMoved,  // renamed: the file has the destination name, the source's is gone
  kTaken,  // a file took the name while it looked free (also one spelt in
           // another case): nothing changed, the clash is the caller's
  kCopy,   // the rename would not give what the copy does, or the host
           // refused it: nothing changed, the copy goes on
};

// Moves the file `from` (resolved; a look at its kind is enough) to `to`
// (resolved with its status) when both lie on one host file system and the
// rename gives what the copy and delete would: the source a regular file
// of one link that the delete would remove (not read-only, hidden or
// system) and that the copy could read, without setuid, setgid, sticky or
// file capabilities, whose owner and group the copy would carry; neither
// drive write-protected; a free= budget counted as the copy and the delete
// count it. With `over` the file that `to` found is written over, in one
// exchange of the two that is taken back unless what it brought to the
// source's name is still that file and one the copy could replace;
// otherwise the rename never replaces a file. The name is spelt as the
// copy spells it.
Across RenameAcross(const DosPath& from, const DosPath& to, bool over);

}  // namespace dos::detail
