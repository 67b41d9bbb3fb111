// Test seams of the drive layer: faults that a host directory cannot be
// made to show on demand.
#pragma once

namespace dos::testing {

// The next `count` reads or writes on handles of the drive (0 = A) fail
// as an I/O error would: read fault (0Bh) or write fault (0Ah).
void FailNextIo(int drive, int count);

// The drive answers "not ready" (critical 2) to every service that needs
// its medium, as a floppy drive without a disk does; false undoes it.
void SetDriveNotReady(int drive, bool notReady);

// How many times a directory table has been built by reading a directory
// since the start of the process; shows that the layer's own changes keep
// tables valid instead of rereading.
long TableBuilds();

// Another program changed the host's directories just now, known to have
// come before the next call as a key read or a program run would make it
// known: what the layer saw of a directory a moment ago is looked at again.
void NoteOutsideChange();

// Ways of putting a copy in place that the layer takes as refused by every
// file system from now on, as one without them refuses them: unnamed files
// (O_TMPFILE, as on vfat and exFAT), a rename that cannot replace (as on
// NFS), hard links (as on vfat and exFAT). 0 gives them all back.
inline constexpr unsigned kNoUnnamedFiles = 1;
inline constexpr unsigned kNoRenameNoReplace = 2;
inline constexpr unsigned kNoLinks = 4;
void RefuseHostWays(unsigned ways);

// How many times a scan has looked at one of its entries on the host since
// the start of the process; shows which steps are answered from the
// directory's reading alone.
long EntryLooks();

}  // namespace dos::testing
