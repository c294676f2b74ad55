// Drawing the printer picker with the immediate-mode GUI toolkit, once per frame, into the caller's
// current layout. The toolkit's headers stay out of this one.
#pragma once

#include <cstdint>

#include "tabryn/print/printer_picker.h"

namespace tabryn::print {

// Both combo boxes take the width available in the layout, within these bounds (points).
inline constexpr float kPickerComboMinWidth = 32.0f;
inline constexpr float kPickerComboMaxWidth = 230.0f;

// Where the picker's controls landed this frame, for the owner's layout (and tests).
struct PickerRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct PickerFrame {
  float printer_combo_width = 0;
  float duplex_combo_width = 0;
  bool disabled = false;  // a submission is in flight: every control is greyed and inert
  PickerRect refresh_button;
  PickerRect grayscale_box;
};

// One frame of the picker: the first showing starts a discovery through `hook`, both channels are
// polled (asking `repaint` for another frame while work is in flight), then, inside an id scope made
// from `id_salt`: the printer label and combo box, the refresh button (disabled while a discovery
// runs), copies 1..999, the two-sided label and combo box, and the grayscale check box. Everything is
// disabled while a submission runs. The labels are borrowed for this call only.
PickerFrame show_picker(PrinterPicker& picker, uint64_t id_salt, const DiscoveryHook& hook,
                        const PrinterPickerLabels& labels, const RepaintAfter& repaint);

}  // namespace tabryn::print
