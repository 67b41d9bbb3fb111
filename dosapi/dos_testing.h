// Test seams of the drive layer: faults that a host directory cannot be
// made to show on demand.
#pragma once

#include <string>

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
// known: a moment, after which the layer reads its watches' events (or the
// directories no watch tells of) again at its next decision.
void NoteOutsideChange();

// Ways of putting a copy in place that the layer takes as refused by every
// file system from now on, as one without them refuses them: unnamed files
// (O_TMPFILE, as on vfat and exFAT), a rename that cannot replace (as on
// NFS), hard links (as on vfat and exFAT). 0 gives them all back.
inline constexpr unsigned kNoUnnamedFiles = 1;
inline constexpr unsigned kNoRenameNoReplace = 2;
inline constexpr unsigned kNoLinks = 4;
void RefuseHostWays(unsigned ways);

// Every directory seems to lie on a file system of this type (statfs's
// f_type): a network or userspace one (NFS 0x6969, FUSE 0x65735546) gets
// no watch, and its directories are read again after every moment. 0: the
// real type. Drops every table.
void PretendFileSystemType(long type);

// No watch can be had at all, as without inotify or past its limits; false
// undoes it. Drops every table.
void RefuseWatches(bool refused);

// What the layer does at the process's end: every table dropped and every
// watch removed, none started after it; false lets watches start again.
void EndWatchesAsAtExit(bool end);

// How many directories the layer watches now (those it keeps tables for,
// and those above them).
int WatchedDirectories();

// The host refuses renames that cannot replace (EINVAL, as NFS and older
// FUSE do), and with `links` hard links too (EPERM, as vfat and exFAT do):
// the layer's fallbacks take over. false, false undoes it.
void RefuseNoReplace(bool renames, bool links);

// Another program racing the layer: called just before the host call that
// puts an entry `name` into the host directory `dirHost` where the layer
// saw none (a create, a rename). nullptr (the start value): none.
using EntryRace = void (*)(const std::string& dirHost, const std::string& name);
void SetEntryRace(EntryRace race);

// How many times a scan has looked at one of its entries on the host since
// the start of the process; shows which steps are answered from the
// directory's reading alone.
long EntryLooks();

// How many moves across drives the layer has made by one rename since the
// start of the process (two drives on one host file system, where the
// rename leaves what the copy and the delete would); every other one is a
// copy.
long RenamesAcrossDrives();

// true: every move across drives is a copy and a delete, as between two
// host file systems; false undoes it.
void CopyAcrossDrivesAlways(bool always);

}  // namespace dos::testing
