// The name a thread gives itself for the log ("control", "control-conn", ...). The system's own
// thread names are cut at 15 bytes, so the full name is kept here.
#pragma once

#include <string>
#include <string_view>

namespace tabryn::core {

inline thread_local std::string g_thread_name;

inline void set_thread_name(std::string_view name) { g_thread_name = std::string(name); }
inline const std::string& thread_name() noexcept { return g_thread_name; }

}  // namespace tabryn::core
