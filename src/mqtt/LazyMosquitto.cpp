// The mosquitto_* functions the MQTT client calls, each forwarding to its
// namesake in libmosquitto.so.1, opened at the first client. They are
// hidden, so the library's own calls never land here. Without the library
// the client's start fails first (openMosquitto), so the forwarders are only
// reached with it; what each gives without it is still a failure value.

#include "mqtt/LazyMosquitto.h"

// What mosquitto.h includes comes first, so that only its own declarations
// are made hidden.
#include "core/RuntimeLibrary.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma GCC visibility push(hidden)
#include <mosquitto.h>
#pragma GCC visibility pop

namespace {

// Every name looked up in the library, in one list, so that openMosquitto can report an absent
// function before a client exists. A forwarder added below needs its name here too.
// mosquitto_lib_init has no forwarder: loaded() calls it directly.
const char* const kFunctions[] = {
    "mosquitto_lib_init",
    "mosquitto_new",
    "mosquitto_destroy",
    "mosquitto_will_set",
    "mosquitto_username_pw_set",
    "mosquitto_tls_set",
    "mosquitto_connect_async",
    "mosquitto_disconnect",
    "mosquitto_publish",
    "mosquitto_subscribe",
    "mosquitto_loop_start",
    "mosquitto_loop_stop",
    "mosquitto_reconnect_delay_set",
    "mosquitto_connect_callback_set",
    "mosquitto_disconnect_callback_set",
    "mosquitto_publish_callback_set",
    "mosquitto_message_callback_set",
    "mosquitto_subscribe_callback_set",
    "mosquitto_log_callback_set",
    "mosquitto_strerror",
    "mosquitto_connack_string",
};

// The one library object of the process, made by the first call from whichever thread comes first.
// Initialisation of a local static is thread-safe in C++, so other threads wait until the library
// is open and initialised. A failed opening is kept as well: there is no second attempt.
const nephelon::RuntimeLibrary& loaded() {
  static const nephelon::RuntimeLibrary once = [] {
    // An empty why is the sign of success, here and in openMosquitto; otherwise it holds the
    // reason, and mosquitto_lib_init must not be called.
    nephelon::RuntimeLibrary l = nephelon::RuntimeLibrary::open("libmosquitto.so.1", kFunctions);
    // Once for the process, before any client; never undone, as the
    // library stays mapped to the end.
    if (l.why.empty()) l.function<int (*)()>("mosquitto_lib_init")();
    return l;
  }();
  return once;
}

// F is the full pointer type of the function, which the caller must get right, since a lookup by
// name cannot check it. The macro below takes it from mosquitto.h for that reason.
template <typename F>
F bound(const char* name) {
  return loaded().function<F>(name);
}

}  // namespace

namespace nephelon {

// Called by MqttClient::start before any mosquitto_* function, so that an absent library is told
// with its reason rather than as a null client.
Status openMosquitto() {
  const nephelon::RuntimeLibrary& l = loaded();
  if (l.why.empty()) return success();
  return Error(ErrorKind::NotFound,
               QStringLiteral("the MQTT library could not be loaded: %1").arg(QString::fromStdString(l.why)));
}

}  // namespace nephelon

// Declares real, the library's function of the same name, looked up at the first call of each
// forwarder and kept in its static. The name serves twice: NEPHELON_MOSQ(mosquitto_destroy) looks
// up the text "mosquitto_destroy" and gives it the type mosquitto.h declares, so a forwarder with
// wrong arguments does not compile.
#define NEPHELON_MOSQ(name) static const auto real = bound<decltype(&::name)>(#name)

extern "C" {

// obj comes back as the void* argument of every callback; MqttClient passes itself. Null is the
// failure value, which start turns into an error.
struct mosquitto* mosquitto_new(const char* id, bool clean_session, void* obj) {
  NEPHELON_MOSQ(mosquitto_new);
  return real != nullptr ? real(id, clean_session, obj) : nullptr;
}
void mosquitto_destroy(struct mosquitto* mosq) {
  NEPHELON_MOSQ(mosquitto_destroy);
  if (real != nullptr) real(mosq);
}
// The int forwarders give MOSQ_ERR_NOT_SUPPORTED when real is null. It differs from
// MOSQ_ERR_SUCCESS, so a caller that checks the result takes the usual failure path.
int mosquitto_will_set(struct mosquitto* mosq, const char* topic, int payloadlen, const void* payload, int qos,
                       bool retain) {
  NEPHELON_MOSQ(mosquitto_will_set);
  return real != nullptr ? real(mosq, topic, payloadlen, payload, qos, retain) : MOSQ_ERR_NOT_SUPPORTED;
}
int mosquitto_username_pw_set(struct mosquitto* mosq, const char* username, const char* password) {
  NEPHELON_MOSQ(mosquitto_username_pw_set);
  return real != nullptr ? real(mosq, username, password) : MOSQ_ERR_NOT_SUPPORTED;
}
// start checks this result and gives up on a failure, so a connection meant to be encrypted does
// not go on without its TLS set-up.
int mosquitto_tls_set(struct mosquitto* mosq, const char* cafile, const char* capath, const char* certfile,
                      const char* keyfile, int (*pw_callback)(char* buf, int size, int rwflag, void* userdata)) {
  NEPHELON_MOSQ(mosquitto_tls_set);
  return real != nullptr ? real(mosq, cafile, capath, certfile, keyfile, pw_callback) : MOSQ_ERR_NOT_SUPPORTED;
}
// A failure here does not end start: its text goes out through linkDown once the library's thread
// runs.
int mosquitto_connect_async(struct mosquitto* mosq, const char* host, int port, int keepalive) {
  NEPHELON_MOSQ(mosquitto_connect_async);
  return real != nullptr ? real(mosq, host, port, keepalive) : MOSQ_ERR_NOT_SUPPORTED;
}
int mosquitto_disconnect(struct mosquitto* mosq) {
  NEPHELON_MOSQ(mosquitto_disconnect);
  return real != nullptr ? real(mosq) : MOSQ_ERR_NOT_SUPPORTED;
}
// mid is left unwritten when real is null; MqttClient::publish returns on the failure before it
// uses the id.
int mosquitto_publish(struct mosquitto* mosq, int* mid, const char* topic, int payloadlen, const void* payload, int qos,
                      bool retain) {
  NEPHELON_MOSQ(mosquitto_publish);
  return real != nullptr ? real(mosq, mid, topic, payloadlen, payload, qos, retain) : MOSQ_ERR_NOT_SUPPORTED;
}
int mosquitto_subscribe(struct mosquitto* mosq, int* mid, const char* sub, int qos) {
  NEPHELON_MOSQ(mosquitto_subscribe);
  return real != nullptr ? real(mosq, mid, sub, qos) : MOSQ_ERR_NOT_SUPPORTED;
}
int mosquitto_loop_start(struct mosquitto* mosq) {
  NEPHELON_MOSQ(mosquitto_loop_start);
  return real != nullptr ? real(mosq) : MOSQ_ERR_NOT_SUPPORTED;
}
// With force the thread is cancelled; without it the call waits for the thread to end, which needs
// a mosquitto_disconnect first.
int mosquitto_loop_stop(struct mosquitto* mosq, bool force) {
  NEPHELON_MOSQ(mosquitto_loop_stop);
  return real != nullptr ? real(mosq, force) : MOSQ_ERR_NOT_SUPPORTED;
}
int mosquitto_reconnect_delay_set(struct mosquitto* mosq, unsigned int reconnect_delay,
                                  unsigned int reconnect_delay_max, bool reconnect_exponential_backoff) {
  NEPHELON_MOSQ(mosquitto_reconnect_delay_set);
  return real != nullptr ? real(mosq, reconnect_delay, reconnect_delay_max, reconnect_exponential_backoff)
                         : MOSQ_ERR_NOT_SUPPORTED;
}
// The callback setters return nothing, so without the library they do nothing and the callback is
// not called.
void mosquitto_connect_callback_set(struct mosquitto* mosq, void (*on_connect)(struct mosquitto*, void*, int)) {
  NEPHELON_MOSQ(mosquitto_connect_callback_set);
  if (real != nullptr) real(mosq, on_connect);
}
void mosquitto_disconnect_callback_set(struct mosquitto* mosq, void (*on_disconnect)(struct mosquitto*, void*, int)) {
  NEPHELON_MOSQ(mosquitto_disconnect_callback_set);
  if (real != nullptr) real(mosq, on_disconnect);
}
void mosquitto_publish_callback_set(struct mosquitto* mosq, void (*on_publish)(struct mosquitto*, void*, int)) {
  NEPHELON_MOSQ(mosquitto_publish_callback_set);
  if (real != nullptr) real(mosq, on_publish);
}
void mosquitto_message_callback_set(struct mosquitto* mosq,
                                    void (*on_message)(struct mosquitto*, void*, const struct mosquitto_message*)) {
  NEPHELON_MOSQ(mosquitto_message_callback_set);
  if (real != nullptr) real(mosq, on_message);
}
void mosquitto_subscribe_callback_set(struct mosquitto* mosq,
                                      void (*on_subscribe)(struct mosquitto*, void*, int, int, const int*)) {
  NEPHELON_MOSQ(mosquitto_subscribe_callback_set);
  if (real != nullptr) real(mosq, on_subscribe);
}
void mosquitto_log_callback_set(struct mosquitto* mosq, void (*on_log)(struct mosquitto*, void*, int, const char*)) {
  NEPHELON_MOSQ(mosquitto_log_callback_set);
  if (real != nullptr) real(mosq, on_log);
}
// The fallback is a string literal, so the pointer stays valid and, like the library's own texts,
// must not be freed.
const char* mosquitto_strerror(int mosq_errno) {
  NEPHELON_MOSQ(mosquitto_strerror);
  return real != nullptr ? real(mosq_errno) : "the MQTT library is missing";
}
// For the broker's answer to a connection request, a different set of numbers from the error codes
// mosquitto_strerror takes.
const char* mosquitto_connack_string(int connack_code) {
  NEPHELON_MOSQ(mosquitto_connack_string);
  return real != nullptr ? real(connack_code) : "the MQTT library is missing";
}

}  // extern "C"
