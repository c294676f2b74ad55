// The picker's controls. Printer names are drawn as plain text, never as toolkit labels, so a name
// holding "##" or "%" shows as it is.
#include "tabryn/print/picker_view.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

namespace tabryn::print {
namespace {

// The bounds of the item drawn just before this call, as returned by the toolkit's item-rect
// queries; the tests use them as mouse positions.
PickerRect last_item_rect() {
  ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
  return {lo.x, lo.y, hi.x, hi.y};
}

// The begin/end form draws exactly the view's bytes with no format parsing, and the view does not
// need a terminating NUL.
void label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }

// A selectable row whose text is drawn unparsed: the row's id is its index.
bool entry(int index, std::string_view text, bool selected) {
  // The index is pushed as an id so every row's identical "##entry" label gets its own id within
  // the open combo.
  ImGui::PushID(index);
  // The selectable's label is hidden by "##", so after SameLine moves back to the saved x, the
  // name drawn over the row is its only visible text.
  const float x = ImGui::GetCursorPosX();
  bool picked = ImGui::Selectable("##entry", selected);
  ImGui::SameLine(x);
  label(text);
  ImGui::PopID();
  return picked;
}

}  // namespace

PickerFrame show_picker(PrinterPicker& picker, uint64_t id_salt, const DiscoveryHook& hook,
                        const PrinterPickerLabels& labels, const RepaintAfter& repaint) {
  // Polling comes first, so this frame's controls already show a discovery or submission that has
  // just finished.
  picker.begin_frame(hook, repaint);
  PickerFrame frame;
  // Read after the poll: a submission that ended this frame leaves the controls enabled in the
  // same frame.
  frame.disabled = picker.submission.has_value();

  // The salt becomes the id of this scope, so pickers drawn with different salts in one window
  // keep separate ids.
  ImGui::PushID(reinterpret_cast<const void*>(static_cast<uintptr_t>(id_salt)));
  ImGui::BeginDisabled(frame.disabled);

  label(labels.printer);
  // One width serves both combos. For example, 150 points available gives 150, 20 gives 32 and 600
  // gives 230.
  const float width = std::clamp(ImGui::GetContentRegionAvail().x, kPickerComboMinWidth, kPickerComboMaxWidth);
  ImGui::SetNextItemWidth(width);
  // The preview is copied into a std::string because BeginCombo takes a NUL-terminated string;
  // with no choice, the select-printer label shows instead.
  const std::string preview(picker.chosen.empty() ? labels.select_printer : std::string_view(picker.chosen));
  const bool printer_open = ImGui::BeginCombo("##printer", preview.c_str());
  // Read right after BeginCombo, while the combo is still the last item and before its rows become
  // the last item.
  frame.printer_combo_width = ImGui::GetItemRectSize().x;
  if (printer_open) {
    for (size_t i = 0; i < picker.printers.size(); ++i) {
      const std::string& name = picker.printers[i].name;
      const bool selected = name == picker.chosen;
      // Clicking the row that is already chosen changes nothing; any other row copies its name
      // into the choice.
      if (entry(static_cast<int>(i), name, selected) && !selected) picker.chosen = name;
    }
    ImGui::EndCombo();
  }

  // This nested scope greys only the refresh button, and only while a discovery is pending; the
  // outer scope still greys it during a submission.
  ImGui::BeginDisabled(picker.discovery.has_value());
  const std::string refresh(labels.refresh);
  // The click is also checked against `busy()`, so refresh is called only when the picker is idle;
  // its return value is not used here.
  if (ImGui::Button(refresh.c_str()) && !picker.busy()) picker.refresh(hook);
  frame.refresh_button = last_item_rect();
  ImGui::EndDisabled();

  label(labels.copies);
  ImGui::SameLine();
  // The value is capped at the maximum before the cast to int, so a large unsigned count never
  // turns negative, and it is clamped again before being stored.
  int copies = static_cast<int>(std::min<uint32_t>(picker.copies, kPickerMaxCopies));
  if (ImGui::DragInt("##copies", &copies, 1.0f, static_cast<int>(kPickerMinCopies), static_cast<int>(kPickerMaxCopies),
                     "%d", ImGuiSliderFlags_AlwaysClamp)) {
    picker.copies = static_cast<uint32_t>(std::clamp(copies, static_cast<int>(kPickerMinCopies),
                                                     static_cast<int>(kPickerMaxCopies)));
  }

  label(labels.two_sided);
  const std::array<std::pair<DuplexMode, std::string_view>, 4> modes = {{
      {DuplexMode::PrinterDefault, labels.printer_default},
      {DuplexMode::OneSided, labels.one_sided},
      {DuplexMode::LongEdge, labels.long_edge},
      {DuplexMode::ShortEdge, labels.short_edge},
  }};
  // If the picker's duplex value matches none of the four modes, the preview falls back to the
  // printer-default label.
  auto current = std::find_if(modes.begin(), modes.end(), [&](const auto& m) { return m.first == picker.duplex; });
  const std::string duplex_preview(current != modes.end() ? current->second : labels.printer_default);
  ImGui::SetNextItemWidth(width);
  const bool duplex_open = ImGui::BeginCombo("##duplex", duplex_preview.c_str());
  frame.duplex_combo_width = ImGui::GetItemRectSize().x;
  if (duplex_open) {
    for (size_t i = 0; i < modes.size(); ++i) {
      const bool selected = modes[i].first == picker.duplex;
      if (entry(static_cast<int>(i), modes[i].second, selected) && !selected) picker.duplex = modes[i].first;
    }
    ImGui::EndCombo();
  }

  const std::string grayscale(labels.grayscale);
  // The check box writes `picker.grayscale` directly, so a click takes effect in the frame it
  // lands.
  ImGui::Checkbox(grayscale.c_str(), &picker.grayscale);
  frame.grayscale_box = last_item_rect();

  // The disabled scope and the id scope are closed in the reverse order of opening.
  ImGui::EndDisabled();
  ImGui::PopID();
  return frame;
}

}  // namespace tabryn::print
