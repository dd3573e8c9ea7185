#pragma once
// A shared library opened when first needed rather than linked, so that no
// command starts by loading it (and what it links): the library, and every
// function the caller will bind, checked at once.
//
//   static const char* const kFunctions[] = {"x_init", "x_run"};
//   static const RuntimeLibrary lib = RuntimeLibrary::open("libx.so.1", kFunctions);
//   if (!lib.why.empty()) ...;  // what was missing
//   auto run = lib.function<int (*)(int)>("x_run");
//
// Plain data once opened; open it once (a function-local static) and read
// it from any thread. Nothing throws.

#include <span>
#include <string>

namespace nephelon {

struct RuntimeLibrary {
  void* handle = nullptr;
  std::string why;  // empty when the library and every function were found

  [[nodiscard]] static RuntimeLibrary open(const char* soname, std::span<const char* const> functions);
  // name's function; null without the library.
  [[nodiscard]] void* symbol(const char* name) const;
  template <typename F>
  [[nodiscard]] F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }
};

}  // namespace nephelon
