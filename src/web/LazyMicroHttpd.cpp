// The MHD_* functions the web page's server calls, each forwarding to its
// namesake in libmicrohttpd.so.12, opened at the first server start. They are
// hidden, so the library's own calls never land here. Without the library
// the server's start fails first (openMicroHttpd), so the forwarders are only
// reached with it; what each gives without it is still a failure value.

#include "web/LazyMicroHttpd.h"

// What microhttpd.h includes comes first, so that only its own
// declarations are made hidden.
#include <cstdarg>
#include "core/RuntimeLibrary.h"

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>

#pragma GCC visibility push(hidden)
#include <microhttpd.h>
#pragma GCC visibility pop

namespace {

const char* const kFunctions[] = {
    "MHD_start_daemon_va",
    "MHD_quiesce_daemon",
    "MHD_stop_daemon",
    "MHD_create_response_from_buffer",
    "MHD_create_response_from_buffer_with_free_callback_cls",
    "MHD_create_response_from_callback",
    "MHD_add_response_header",
    "MHD_queue_response",
    "MHD_destroy_response",
    "MHD_suspend_connection",
    "MHD_resume_connection",
    "MHD_lookup_connection_value",
    "MHD_get_connection_values",
    "MHD_get_connection_info",
};

const nephelon::RuntimeLibrary& loaded() {
  static const nephelon::RuntimeLibrary once = nephelon::RuntimeLibrary::open("libmicrohttpd.so.12", kFunctions);
  return once;
}

template <typename F>
F bound(const char* name) {
  return loaded().function<F>(name);
}

}  // namespace

namespace nephelon {

Status openMicroHttpd() {
  const nephelon::RuntimeLibrary& l = loaded();
  if (l.why.empty()) return success();
  return Error(
      ErrorKind::NotFound,
      QStringLiteral("the web page's server library could not be loaded: %1").arg(QString::fromStdString(l.why)));
}

}  // namespace nephelon

#define NEPHELON_MHD(name) static const auto real = bound<decltype(&::name)>(#name)

extern "C" {

// The variadic start hands its options on through the library's va_list form.
struct MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port, MHD_AcceptPolicyCallback apc, void* apc_cls,
                                    MHD_AccessHandlerCallback dh, void* dh_cls, ...) {
  NEPHELON_MHD(MHD_start_daemon_va);
  if (real == nullptr) return nullptr;
  va_list options;
  va_start(options, dh_cls);
  struct MHD_Daemon* daemon = real(flags, port, apc, apc_cls, dh, dh_cls, options);
  va_end(options);
  return daemon;
}
MHD_socket MHD_quiesce_daemon(struct MHD_Daemon* daemon) {
  NEPHELON_MHD(MHD_quiesce_daemon);
  return real != nullptr ? real(daemon) : MHD_INVALID_SOCKET;
}
void MHD_stop_daemon(struct MHD_Daemon* daemon) {
  NEPHELON_MHD(MHD_stop_daemon);
  if (real != nullptr) real(daemon);
}
struct MHD_Response* MHD_create_response_from_buffer(size_t size, void* buffer, enum MHD_ResponseMemoryMode mode) {
  NEPHELON_MHD(MHD_create_response_from_buffer);
  return real != nullptr ? real(size, buffer, mode) : nullptr;
}
struct MHD_Response* MHD_create_response_from_buffer_with_free_callback_cls(size_t size, void* buffer,
                                                                            MHD_ContentReaderFreeCallback crfc,
                                                                            void* crfc_cls) {
  NEPHELON_MHD(MHD_create_response_from_buffer_with_free_callback_cls);
  return real != nullptr ? real(size, buffer, crfc, crfc_cls) : nullptr;
}
struct MHD_Response* MHD_create_response_from_callback(uint64_t size, size_t block_size, MHD_ContentReaderCallback crc,
                                                       void* crc_cls, MHD_ContentReaderFreeCallback crfc) {
  NEPHELON_MHD(MHD_create_response_from_callback);
  return real != nullptr ? real(size, block_size, crc, crc_cls, crfc) : nullptr;
}
enum MHD_Result MHD_add_response_header(struct MHD_Response* response, const char* header, const char* content) {
  NEPHELON_MHD(MHD_add_response_header);
  return real != nullptr ? real(response, header, content) : MHD_NO;
}
enum MHD_Result MHD_queue_response(struct MHD_Connection* connection, unsigned int status_code,
                                   struct MHD_Response* response) {
  NEPHELON_MHD(MHD_queue_response);
  return real != nullptr ? real(connection, status_code, response) : MHD_NO;
}
void MHD_destroy_response(struct MHD_Response* response) {
  NEPHELON_MHD(MHD_destroy_response);
  if (real != nullptr) real(response);
}
void MHD_suspend_connection(struct MHD_Connection* connection) {
  NEPHELON_MHD(MHD_suspend_connection);
  if (real != nullptr) real(connection);
}
void MHD_resume_connection(struct MHD_Connection* connection) {
  NEPHELON_MHD(MHD_resume_connection);
  if (real != nullptr) real(connection);
}
const char* MHD_lookup_connection_value(struct MHD_Connection* connection, enum MHD_ValueKind kind, const char* key) {
  NEPHELON_MHD(MHD_lookup_connection_value);
  return real != nullptr ? real(connection, kind, key) : nullptr;
}
int MHD_get_connection_values(struct MHD_Connection* connection, enum MHD_ValueKind kind, MHD_KeyValueIterator iterator,
                              void* iterator_cls) {
  NEPHELON_MHD(MHD_get_connection_values);
  return real != nullptr ? real(connection, kind, iterator, iterator_cls) : -1;
}
// The server asks only what takes no further argument (the socket).
const union MHD_ConnectionInfo* MHD_get_connection_info(struct MHD_Connection* connection,
                                                        enum MHD_ConnectionInfoType info_type, ...) {
  NEPHELON_MHD(MHD_get_connection_info);
  return real != nullptr ? real(connection, info_type) : nullptr;
}

}  // extern "C"
