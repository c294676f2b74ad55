#include "graphics.h"

#include <cstdlib>

#include <fmt/format.h>

#include "tabryn/core/text.h"

namespace tabryn::app::graphics {

std::string_view backends_name(Backends b) {
  switch (b) {
    case Backends::Hardware: return "HARDWARE_GL";
    case Backends::Software: return "SOFTWARE_GL";
    case Backends::Both: return "HARDWARE_GL | SOFTWARE_GL";
  }
  return "?";
}

namespace {
std::string_view device_name(DeviceType t) {
  switch (t) {
    case DeviceType::Other: return "Other";
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
  }
  return "Other";
}
}  // namespace

std::string adapter_debug(const Adapter& a) {
  return fmt::format("GlAdapter {{ device_type: {}, meets_limits: {} }}", device_name(a.device_type), a.meets_limits);
}

std::optional<Backends> read_override() {
  const char* v = std::getenv(std::string(kOverrideVariable).c_str());
  if (v == nullptr) return std::nullopt;
  std::string_view s = core::trim_white_space(v);
  if (core::ascii_iequals(s, "hardware")) return Backends::Hardware;
  if (core::ascii_iequals(s, "software")) return Backends::Software;
  if (core::ascii_iequals(s, "both")) return Backends::Both;
  return std::nullopt;
}

DeviceType classify_renderer(std::string_view renderer) {
  std::string r = core::ascii_lower(renderer);
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast"})
    if (r.find(soft) != std::string::npos) return DeviceType::Cpu;
  if (r.find("virgl") != std::string::npos || r.find("svga") != std::string::npos) return DeviceType::VirtualGpu;
  return DeviceType::Other;
}

Backends choose(const std::vector<Adapter>& adapters) {
  for (const auto& a : adapters)
    if (a.device_type != DeviceType::Cpu && a.meets_limits) return Backends::Hardware;
  if (adapters.empty()) return Backends::Software;
  for (const auto& a : adapters)
    if (a.device_type != DeviceType::Cpu) return Backends::Software;
  return Backends::Both;
}

std::optional<Backends> retry_set(Backends chosen, bool overridden) {
  if (overridden || chosen == Backends::Both) return std::nullopt;
  return chosen == Backends::Hardware ? Backends::Software : Backends::Hardware;
}

}  // namespace tabryn::app::graphics
