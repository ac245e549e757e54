// libcurl, opened at the first HTTP request and kept for the process's life: programs and the
// PKCS#11 module that make no request (a host listing objects) never map it and the many
// libraries it brings. curl_global_init runs once, right after the library is opened.
#pragma once

// The calls go through a table of pointers; libcurl's type-checking macros would take the
// pointers' names for the functions they wrap.
#if defined(CURLINC_CURL_H) && !defined(CURL_DISABLE_TYPECHECK)
#error "TZeltaCurlLibrary.h must come before <curl/curl.h>"
#endif
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "TZeltaSharedLibrary.h"

#define TZELTA_CURL_FUNCTIONS(X)                                                                           \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_getinfo)      \
  X(curl_easy_cleanup) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) X(curl_mime_init) \
  X(curl_mime_addpart) X(curl_mime_name) X(curl_mime_data) X(curl_mime_free) X(curl_multi_init)           \
  X(curl_multi_add_handle) X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll)            \
  X(curl_multi_wakeup) X(curl_multi_info_read) X(curl_multi_cleanup)

struct TZeltaCurlLibrary {
  void* Handle;
  TZELTA_CURL_FUNCTIONS(TZELTA_LIBRARY_POINTER)
  CURLcode GlobalInitResult;  // of the one curl_global_init
};

// The process's libcurl; null (the cause logged once) when it cannot be opened or lacks a
// function. Thread-safe.
const TZeltaCurlLibrary* TZeltaCurlLibrary_Get();

// Opens the library of that name into *library and finds every function, without the global
// initialisation; false (logged, nothing left open) when either fails. Tests use it to see a
// missing or unusable library refused.
bool TZeltaCurlLibrary_Open(const char* soname, TZeltaCurlLibrary* library);
