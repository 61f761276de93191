// Message formatting for the kernel and the driver: "{}" in a pattern is
// replaced by the next argument. Numbers are written as the shortest text
// that reads back to the same value (1, 0.1, -2.5, 1e-310), which is what a
// user should see of a parameter value. Internal to kernel/; kept free of
// other libraries so that the kernel builds with any toolchain.
#pragma once

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace trndll::text {

inline void append(std::string& out, std::string_view s) { out += s; }
inline void append(std::string& out, const char* s) { out += s; }
inline void append(std::string& out, const std::string& s) { out += s; }

template <class Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
void append(std::string& out, Number x) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  out.append(buffer.data(), result.ptr);
}

inline void append(std::string& out, bool) = delete;  // say what a flag means instead

// The pattern with each "{}" replaced by the next argument; "{}" beyond the
// arguments stay as they are.
template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  const auto next = [&](const auto& arg) {
    const std::size_t at = pattern.find("{}");
    if (at == std::string_view::npos) return;
    out.append(pattern.substr(0, at));
    append(out, arg);
    pattern.remove_prefix(at + 2);
  };
  (next(args), ...);
  out.append(pattern);
  return out;
}

}  // namespace trndll::text
