// Whether a DOS name is an entry's own host name or only reaches it.
#include "dosapi/dos.h"
#include "dosapi/drives/resolve.h"

namespace dos {

bool ReachedByOwnName(std::string_view path) {
  detail::DosPath p;
  if (!detail::Resolve(path, p).ok()) return false;
  if (p.name.empty() || p.form != detail::NameForm::kOk || p.trailingSlash || !p.found) return false;
  return p.host == p.name;
}

}  // namespace dos
