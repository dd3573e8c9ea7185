/*
 * Loads the library and looks up the required names in order, keeping the first failure as text.
 */
#include "core/RuntimeLibrary.h"

#include <dlfcn.h>

namespace nephelon {

RuntimeLibrary RuntimeLibrary::open(const char* soname, std::span<const char* const> functions) {
  RuntimeLibrary l;
  l.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (l.handle == nullptr) {
    const char* error = dlerror();
    l.why = error != nullptr ? error : soname;
    return l;
  }
  for (const char* name : functions) {
    if (dlsym(l.handle, name) == nullptr) {
      // The handle stays set, so symbol() still works for names that exist; only why tells of the
      // gap.
      l.why = std::string(soname) + " has no " + name;
      break;
    }
  }
  return l;
}

void* RuntimeLibrary::symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }

}  // namespace nephelon
