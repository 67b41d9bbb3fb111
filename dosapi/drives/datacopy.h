// The data of one open host file into another, for the layer's copies that
// no DOS handle makes: a file written again under its real name where the
// host links nothing.
#pragma once

namespace dos::detail {

// Copies the rest of `from` into `to`, each from its current position:
// inside the host where it will, else through one block buffer that lives
// as long as the process. false with errno.
bool CopyRest(int from, int to);

}  // namespace dos::detail
