/*
 * Decides which OpenGL backend set the window asks for before it opens. An override from the
 * environment that names a known set is taken as it is. Otherwise a probe lists the renderers,
 * each becomes an adapter (a device type from its renderer string, limits from its texture size),
 * and the choice table picks Hardware, Software or Both. The adapters and the choice are logged,
 * and the options get software_gl only for Software. retry_set gives the other set to try after a
 * failed start.
 */
#include "graphics.h"

#include <cstdlib>

#include <fmt/format.h>

#include "logging.h"
#include "tabryn/core/text.h"

namespace tabryn::app::graphics {

std::string_view backends_name(Backends b) {
  switch (b) {
    case Backends::Hardware: return "HARDWARE_GL";
    case Backends::Software: return "SOFTWARE_GL";
    case Backends::Both: return "HARDWARE_GL | SOFTWARE_GL";
  }
  // Reached only for a value outside the enumerators.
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
  // The value is trimmed and compared without regard to case, so " Software " selects Software;
  // any other word counts as unset.
  const char* v = std::getenv(std::string(kOverrideVariable).c_str());
  if (v == nullptr) return std::nullopt;
  std::string_view s = core::trim_white_space(v);
  if (core::ascii_iequals(s, "hardware")) return Backends::Hardware;
  if (core::ascii_iequals(s, "software")) return Backends::Software;
  if (core::ascii_iequals(s, "both")) return Backends::Both;
  return std::nullopt;
}

DeviceType classify_renderer(std::string_view renderer) {
  // The renderer string is lowercased first, so "LLVMPIPE" matches as well. Software renderers are
  // tested before virtual ones.
  std::string r = core::ascii_lower(renderer);
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast"})
    if (r.find(soft) != std::string::npos) return DeviceType::Cpu;
  if (r.find("virgl") != std::string::npos || r.find("svga") != std::string::npos) return DeviceType::VirtualGpu;
  return DeviceType::Other;
}

// Example: {Cpu, Other without limits} gives Software, because no non-CPU adapter meets the
// limits, the list is not empty, and the Other adapter is not a CPU one. {Cpu} alone gives Both.
Backends choose(const std::vector<Adapter>& adapters) {
  for (const auto& a : adapters)
    if (a.device_type != DeviceType::Cpu && a.meets_limits) return Backends::Hardware;
  if (adapters.empty()) return Backends::Software;
  for (const auto& a : adapters)
    if (a.device_type != DeviceType::Cpu) return Backends::Software;
  return Backends::Both;
}

Adapter adapter_of(const ui::RendererInfo& info) {
  // An adapter meets the limits when its largest texture side is at least 4096.
  return Adapter{classify_renderer(info.renderer), info.max_texture_size >= kMinTextureSize};
}

Backends choose_backends(ui::WindowOptions& options, std::optional<Backends> override_set,
                         const std::function<std::vector<ui::RendererInfo>()>& probe) {
  constexpr std::string_view kTarget = "tabryn::graphics";
  Backends chosen;
  if (override_set) {
    chosen = *override_set;
    logging::info(kTarget, "graphics: backend override {} in force ({})", kOverrideVariable, backends_name(chosen));
  } else {
    std::vector<Adapter> adapters;
    // Without a probe the adapter list is empty, and choose then gives Software.
    for (const ui::RendererInfo& r : probe ? probe() : std::vector<ui::RendererInfo>{}) {
      Adapter a = adapter_of(r);
      logging::info(kTarget, "graphics: OpenGL adapter {} ({}, driver {}), limits ok: {}", r.renderer,
                    device_name(a.device_type), r.version, a.meets_limits);
      adapters.push_back(a);
    }
    chosen = choose(adapters);
    std::string list = "[";
    for (size_t i = 0; i < adapters.size(); ++i) list += (i ? ", " : "") + adapter_debug(adapters[i]);
    list += "]";
    logging::info(kTarget, "graphics: {} OpenGL adapter(s) {}, backends {}", adapters.size(), list,
                  backends_name(chosen));
  }
  // Only Software forces the software renderer; Both keeps the hardware driver first.
  options.software_gl = chosen == Backends::Software;
  return chosen;
}

std::optional<Backends> retry_set(Backends chosen, bool overridden) {
  // Hardware retries with Software and Software with Hardware; Both already holds both sets.
  if (overridden || chosen == Backends::Both) return std::nullopt;
  return chosen == Backends::Hardware ? Backends::Software : Backends::Hardware;
}

}  // namespace tabryn::app::graphics
