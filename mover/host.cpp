#include "mover/host.h"

#include <charconv>
#include <optional>
#include <string>

#include "dosapi/dos.h"

namespace mover {

int16_t DetectHost(float& version) {
  const uint16_t ax = dos::MultiplexWindowsQuery();
  const int major = ax & 0xFF;
  const int minor = (ax >> 8) & 0xFF;
  // 00h: nothing answered; 80h: an old switcher answers for Windows/386
  // without enhanced mode. Neither is enhanced mode.
  if (major != 0x00 && major != 0x80) {
    version = static_cast<float>(major * 100 + minor) / 100.0f;
    return -1;
  }
  int16_t code = 0;
  if (dos::MultiplexTaskSwitcherQuery()) code = 1;
  // Standard mode answers no query; only its environment variable tells.
  const std::optional<std::string> windir = dos::GetEnv("windir");
  if (windir && !windir->empty()) code = 2;
  return code;
}

int16_t VirtualMachineNumber() { return static_cast<int16_t>(dos::MultiplexVirtualMachineId()); }

std::string ShortestNumber(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7);
  return std::string(text, result.ptr);
}

std::string HostLine() {
  float version = 0;
  switch (DetectHost(version)) {
    case -1:
      return "\xFE Running Under Windows v" + ShortestNumber(version) + " Enhanced Mode. Virtual Machine #" +
             std::to_string(VirtualMachineNumber());
    case 1:
      return "\xFE Running Under DOS Shell";
    case 2:
      return "\xFE Running Under Windows Standard Mode";
    default:
      return {};
  }
}

}  // namespace mover
