// FNV-1a, 64 bits (Fowler, Noll and Vo): the FMU's GUID hashes its
// variables with it, and a serialised state carries it as its checksum. Not
// a cryptographic hash: it finds damage (a flipped bit, an edited field, a
// truncation), not a forgery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pond::fmu {

class Fnv64 {
 public:
  static constexpr std::uint64_t OFFSET_BASIS = 0xcbf29ce484222325ULL;
  constexpr explicit Fnv64(std::uint64_t basis = OFFSET_BASIS) : h_(basis) {}
  // A text, then a NUL as separator, so that "ab"+"c" and "a"+"bc" differ.
  constexpr void add(std::string_view text) {
    for (char c : text) step(static_cast<unsigned char>(c));
    step(0);
  }
  // The eight bytes of x, least significant first.
  constexpr void add(std::uint64_t x) {
    for (int i = 0; i < 8; ++i) step(static_cast<unsigned char>(x >> (8 * i)));
  }
  void add_bytes(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) step(p[i]);
  }
  constexpr std::uint64_t value() const { return h_; }

 private:
  constexpr void step(unsigned char c) {
    h_ ^= c;
    h_ *= 0x100000001b3ULL;
  }
  std::uint64_t h_;
};

}  // namespace pond::fmu
