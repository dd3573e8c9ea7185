/*
 * Loads libcurl while the program runs and hands out a table of its functions, so that a missing
 * library fails only the callers that ask for it. CurlLibrary::load does the work on its first
 * call and gives that same result to later ones.
 */
#include "app/CurlLibrary.h"

#include <dlfcn.h>

#include <QString>

namespace nephelon {

namespace {

// dlsym gives an object pointer; the function's own type is restored here.
template <typename F>
bool bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

Result<const CurlLibrary*> loadOnce() {
  static constexpr const char* kLibrary = "libcurl.so.4";
  // RTLD_NOW resolves the library's symbols here, so an incomplete installation fails at loading
  // and not in the middle of a mail.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return Error(ErrorKind::NotFound,
                 QStringLiteral("The mail library could not be loaded: %1").arg(QString::fromLocal8Bit(dlerror())));
  }
  // Kept for the rest of the run: never closed, so never bound twice.
  static CurlLibrary curl;
  decltype(&curl_global_init) globalInit = nullptr;
  // The chain stops at the first function that is missing, so dlerror below still speaks of that
  // one.
  if (!bind(library, "curl_global_init", globalInit) || !bind(library, "curl_easy_init", curl.easyInit) ||
      !bind(library, "curl_easy_setopt", curl.easySetopt) || !bind(library, "curl_easy_perform", curl.easyPerform) ||
      !bind(library, "curl_easy_cleanup", curl.easyCleanup) ||
      !bind(library, "curl_easy_strerror", curl.easyStrerror) ||
      !bind(library, "curl_slist_append", curl.slistAppend) ||
      !bind(library, "curl_slist_free_all", curl.slistFreeAll)) {
    return Error(ErrorKind::NotFound, QStringLiteral("The mail library %1 lacks a function: %2")
                                          .arg(QLatin1String(kLibrary), QString::fromLocal8Bit(dlerror())));
  }
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Error(ErrorKind::Other, QStringLiteral("The mail library could not be initialised"));
  }
  return &curl;
}

}  // namespace

Result<const CurlLibrary*> CurlLibrary::load() {
  // A failure is kept as well: a library installed later is found only after a restart.
  static const Result<const CurlLibrary*> loaded = loadOnce();
  return loaded;
}

}  // namespace nephelon
