#pragma once
// libcurl, loaded the first time a mail is sent rather than with the
// program: every command would otherwise start by mapping curl and the two
// dozen libraries it brings (TLS, Kerberos, LDAP, SSH, HTTP/2), though only
// an error mail needs them. The functions the mailer calls, bound from the
// library the development package links against (libcurl.so.4).
//
// Loaded once and kept, with curl's global state set up, until the program
// ends; load() is to be called on the program's main thread.

#include "core/Result.h"

#include <curl/curl.h>

namespace nephelon {

struct CurlLibrary {
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  // The library, or why it cannot be had (not installed, or curl's global
  // set-up failed); the same answer every time.
  [[nodiscard]] static Result<const CurlLibrary*> load();
};

}  // namespace nephelon
