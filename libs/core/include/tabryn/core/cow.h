// Copy-on-write for shared records: a writer gets its own copy only when the record is shared.
#pragma once

#include <memory>

namespace tabryn {

// Makes `p` the only owner of its object, cloning it when others share it, and returns it for writing.
template <class T>
T& make_mut(std::shared_ptr<T>& p) {
  if (!p) {
    p = std::make_shared<T>();
  } else if (p.use_count() > 1) {
    p = std::make_shared<T>(*p);
  }
  return *p;
}

template <class T>
T& make_mut(std::shared_ptr<const T>& p) {
  if (!p) {
    auto fresh = std::make_shared<T>();
    T& ref = *fresh;
    p = std::move(fresh);
    return ref;
  }
  if (p.use_count() > 1) {
    auto fresh = std::make_shared<T>(*p);
    T& ref = *fresh;
    p = std::move(fresh);
    return ref;
  }
  return const_cast<T&>(*p);
}

}  // namespace tabryn
