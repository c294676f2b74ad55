// The per-thread format cache. It takes no lock: each thread has its own, created on first use.
#include "tabryn/numfmt/format_cache.h"

#include <string>
#include <unordered_map>

namespace tabryn::numfmt {

namespace {

struct CodeHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Trivially destructible, so it stays readable while the thread's other objects are destroyed.
thread_local bool t_cache_destroyed = false;

struct FormatCache {
  std::unordered_map<std::string, NumberFormatPtr, CodeHash, std::equal_to<>> map;
  bool in_use = false;
  ~FormatCache() { t_cache_destroyed = true; }
};

FormatCache& thread_cache() {
  thread_local FormatCache cache;
  return cache;
}

}  // namespace

NumberFormatPtr compile_cached(std::string_view code) {
  if (code.size() > kMaxCachedCodeBytes || t_cache_destroyed) return compile(code);
  FormatCache& cache = thread_cache();
  if (cache.in_use) return compile(code);
  cache.in_use = true;
  struct Release {
    bool& mark;
    ~Release() { mark = false; }
  } release{cache.in_use};
  if (auto it = cache.map.find(code); it != cache.map.end()) return it->second;
  NumberFormatPtr f = compile(code);
  if (cache.map.size() >= kMaxCacheEntries) cache.map.clear();
  cache.map.emplace(std::string(code), f);
  return f;
}

}  // namespace tabryn::numfmt
