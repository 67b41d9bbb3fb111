// The distributions of the end-to-end tests: the sample that the build
// makes in build/dist (its dist target), or one that a test builds with the
// real corv-mkdist, copied into a test's own directory; and the checks of
// what installing one gives.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// build/dist, and the folder it is built from (dist/sample).
std::filesystem::path SampleDistribution();
std::filesystem::path SampleSource();

// Why the sample cannot be used (build/dist or the installer not built), or
// empty.
std::string SampleMissing();

// Builds a distribution of source in dest with the build's corv-mkdist; its
// messages in *err when it fails.
bool BuildDistribution(const std::filesystem::path& source, const std::filesystem::path& dest, std::string* err);

// Copies the files of a distribution directory into dir (made), each with
// its mode and its date and time.
void CopyDistribution(const std::filesystem::path& from, const std::filesystem::path& dir);

// How target differs from an installation of the distribution source
// (MAIN/ and DATA/ in it, DISPLAY/ and HELP/ in its subdirectories, READ.ME
// and FILE_ID.DIZ): one line per file missing, extra, with other bytes or
// another DOS date and time (two-second steps). Empty when it is exact.
std::string InstalledDifferences(const std::filesystem::path& source, const std::filesystem::path& target);

// How dir differs from the distribution directory `from`: one line per
// name that only one of them holds and per file of other bytes.
std::string DistributionDifferences(const std::filesystem::path& from, const std::filesystem::path& dir);

// The bytes of a file (empty when it cannot be read).
std::string FileBytes(const std::filesystem::path& p);

// The lines the installer leaves on the screen after installing into
// C:\CORV\.
extern const std::string kClosingLines;

}  // namespace e2e
