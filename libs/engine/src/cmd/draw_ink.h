// Ink strokes as text: the point lists the drawing commands store in an Ink shape, and the guess of
// which regular shape a closed stroke was meant to be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tabryn/model/drawing.h"

namespace tabryn::ink {

// Points a stroke may carry; later ones are dropped.
inline constexpr size_t kMaxStrokePoints = 20'000;

// The [x, y] members of a JSON array with finite numbers, in order; other entries are skipped.
std::vector<std::pair<double, double>> points_from_json(const nlohmann::json& array);
// "x,y;x,y" with one decimal each, relative to `origin`.
std::string format_points(const std::vector<std::pair<double, double>>& points, std::pair<double, double> origin);
// The pairs of a point list; unreadable pieces are skipped.
std::vector<std::pair<float, float>> parse_points(std::string_view text);
// Rectangle, Ellipse, Triangle or Line for a stroke inside a w by h box.
ShapeKind classify_stroke(const std::vector<std::pair<float, float>>& points, float w, float h);

}  // namespace tabryn::ink
