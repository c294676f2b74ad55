// Frames without window or GPU: a toolkit context of the driver's own, fed the given events, with
// the driver's clock. The draw lists are built but never rasterised.
#include <imgui.h>

#include <utility>

#include "font_atlas.h"
#include "imgui_feed.h"
#include "tabryn/desktop_ui/window.h"

namespace tabryn::ui {

// Holds the driver's own toolkit context, the events left over for the next frame, and the
// previous frame's clock reading used to compute the frame delta.
struct HeadlessDriver::Impl {
  ImGuiContext* context = nullptr;
  std::vector<InputEvent> carry;
  double last_ms = 0;
};

HeadlessDriver::HeadlessDriver(float width, float height) : impl_(std::make_unique<Impl>()) {
  // The current context is saved and restored, so constructing a driver leaves the active context
  // untouched.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  impl_->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(impl_->context);
  ImGuiIO& io = ImGui::GetIO();
  // No settings or log files are written.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = {width, height};
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The font atlas pixels are built and then discarded. A placeholder texture id of 1 is set so
  // draw commands carry a non-null texture.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
  detail::install_key_map();
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

HeadlessDriver::~HeadlessDriver() { ImGui::DestroyContext(impl_->context); }

size_t HeadlessDriver::carried_events() const { return impl_->carry.size(); }

RepaintHandle HeadlessDriver::repaint_handle() {
  // Repaint requests do nothing; frames run only when run_frame is called.
  return [] {};
}

void HeadlessDriver::run_frame(FrameHooks& app, std::vector<InputEvent> events) {
  // Switches to this driver's context and leaves it current afterwards.
  ImGui::SetCurrentContext(impl_->context);
  RawInput raw;
  // Events carried from the previous call go before this frame's events; whatever feed_toolkit
  // leaves in the carry waits for the next call.
  raw.events = std::exchange(impl_->carry, {});
  for (auto& e : events) raw.events.push_back(std::move(e));
  app.raw_input_hook(raw);
  events_ = detail::feed_toolkit(std::move(raw.events), impl_->carry);
  // A close request pending at the start of the frame is consumed here and marks the driver closed
  // once the frame ends.
  close_now_ = std::exchange(close_pending_, false);

  ImGuiIO& io = ImGui::GetIO();
  if (app.before_frame()) io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
  double dt = now_ms_ - impl_->last_ms;
  // The delta is the driver clock's advance in seconds, or 1/60 when the clock has not moved
  // forward, as on a first frame with now_ms_ still 0.
  io.DeltaTime = dt > 0 ? static_cast<float>(dt / 1000.0) : 1.0f / 60.0f;
  impl_->last_ms = now_ms_;
  ImGui::NewFrame();
  app.logic(*this);
  app.ui(*this);
  ImGui::Render();
  ImDrawData* dd = ImGui::GetDrawData();
  detail::premultiply_draw_data(dd);
  // Only the vertex total is kept; nothing is rasterised.
  last_vertex_count = dd != nullptr ? static_cast<size_t>(dd->TotalVtxCount) : 0;
  if (close_now_) closed = true;
}

}  // namespace tabryn::ui
