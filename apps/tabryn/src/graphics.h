// Which OpenGL the window asks for: the hardware driver, or Mesa's software renderer (llvmpipe,
// softpipe, swrast), the CPU adapters of this platform. The override TABRYN_GL ("hardware",
// "software" or "both") is used unchanged and rules out the retry.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabryn/desktop_ui/window.h"

namespace tabryn::app::graphics {

// The least the window's renderer asks of an adapter besides an OpenGL 3.3 core context: the font
// atlas and pictures are textures up to this side.
inline constexpr int kMinTextureSize = 4096;

inline constexpr std::string_view kOverrideVariable = "TABRYN_GL";

enum class DeviceType : uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
// A backend set: hardware OpenGL, software OpenGL, or both (hardware first, software allowed).
enum class Backends : uint8_t { Hardware, Software, Both };

struct Adapter {
  DeviceType device_type = DeviceType::Other;
  bool meets_limits = false;
};

std::string_view backends_name(Backends b);
std::string adapter_debug(const Adapter& a);
// The override variable's set, when it is set to a known name.
std::optional<Backends> read_override();
// A renderer string's device type: Mesa's software renderers are CPU adapters.
DeviceType classify_renderer(std::string_view renderer);
// The choice table: a hardware adapter that meets the limits gives Hardware; no adapter, or
// hardware adapters that all fall short, give Software; only CPU adapters give Both.
Backends choose(const std::vector<Adapter>& adapters);
// An adapter from a probed renderer: its type from the renderer string, and whether it meets the
// renderer's limits.
Adapter adapter_of(const ui::RendererInfo& info);
// The choice made before the window opens: the override unchanged (logged, no probe), else the
// probe's adapters through `choose` (each adapter and the summary logged). The result is written
// into the options: Software sets `software_gl`, which makes the window ask Mesa for its software
// renderer (LIBGL_ALWAYS_SOFTWARE=1).
Backends choose_backends(ui::WindowOptions& options, std::optional<Backends> override_set,
                         const std::function<std::vector<ui::RendererInfo>()>& probe);
// The set the retry tries after a failed start, or nothing (Both, or an override, never retry).
std::optional<Backends> retry_set(Backends chosen, bool overridden);

}  // namespace tabryn::app::graphics
