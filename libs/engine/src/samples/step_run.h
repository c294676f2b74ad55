// The builders' step list runner: every step runs, and the result is whether all of them succeeded.
#pragma once

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "tabryn/engine/sample.h"

namespace tabryn::sample {

class StepRun {
 public:
  explicit StepRun(Engine& engine) : engine_(engine) {}

  void operator()(std::string_view id, nlohmann::json params) {
    ok_ = run_step(engine_, id, std::move(params)) && ok_;
  }
  bool ok() const noexcept { return ok_; }

 private:
  Engine& engine_;
  bool ok_ = true;
};

// A row of a "values" block; explicit, because a braced list of two texts would read as an object member.
template <class... T>
nlohmann::json row(T&&... cells) {
  return nlohmann::json::array({nlohmann::json(std::forward<T>(cells))...});
}

}  // namespace tabryn::sample
