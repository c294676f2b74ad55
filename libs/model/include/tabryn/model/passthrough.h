// Package content that a file reader keeps without modelling it, so that its writer can put it back
// on save. The model only holds it (shared, immutable while shared) and never looks inside; the
// package layer derives its own record from this base.
#pragma once

#include <memory>

namespace tabryn {

class Passthrough {
 public:
  virtual ~Passthrough() = default;
};

using PassthroughRef = std::shared_ptr<const Passthrough>;

}  // namespace tabryn
