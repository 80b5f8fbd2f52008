#pragma once
// libmosquitto, loaded when the first MQTT bridge starts rather than with the program: a run
// without --mqtt maps neither it nor the TLS library it brings along.
#include <mosquitto.h>

#include <string>

namespace tavelor {

#define TAVELOR_MOSQUITTO_CALLS(X)                                                                 \
  X(mosquitto_lib_init)                                                                            \
  X(mosquitto_lib_cleanup)                                                                         \
  X(mosquitto_strerror)                                                                            \
  X(mosquitto_connack_string)                                                                      \
  X(mosquitto_reason_string)                                                                       \
  X(mosquitto_property_read_string)                                                                \
  X(mosquitto_property_read_binary)                                                                \
  X(mosquitto_property_read_string_pair)                                                           \
  X(mosquitto_property_add_binary)                                                                 \
  X(mosquitto_property_free_all)                                                                   \
  X(mosquitto_new)                                                                                 \
  X(mosquitto_destroy)                                                                             \
  X(mosquitto_int_option)                                                                          \
  X(mosquitto_connect_v5_callback_set)                                                             \
  X(mosquitto_disconnect_v5_callback_set)                                                          \
  X(mosquitto_publish_v5_callback_set)                                                             \
  X(mosquitto_message_v5_callback_set)                                                             \
  X(mosquitto_subscribe_v5_callback_set)                                                           \
  X(mosquitto_threaded_set)                                                                        \
  X(mosquitto_will_set)                                                                            \
  X(mosquitto_username_pw_set)                                                                     \
  X(mosquitto_tls_set)                                                                             \
  X(mosquitto_connect_async)                                                                       \
  X(mosquitto_reconnect_async)                                                                     \
  X(mosquitto_loop)                                                                                \
  X(mosquitto_disconnect)                                                                          \
  X(mosquitto_publish_v5)                                                                          \
  X(mosquitto_subscribe_v5)                                                                        \
  X(mosquitto_pub_topic_check)

// The library's calls the bridge makes, each under its own name.
struct MosquittoLibrary {
#define TAVELOR_MOSQUITTO_FIELD(name) decltype(&::name) name = nullptr;
  TAVELOR_MOSQUITTO_CALLS(TAVELOR_MOSQUITTO_FIELD)
#undef TAVELOR_MOSQUITTO_FIELD
};

// Opens the library by `soname` and finds every call in it (the handle stays open), or says in
// one line in `why` what is missing.
bool resolveMosquitto(const char *soname, MosquittoLibrary &calls, std::string &why);

// Loads and initialises the library once for the process (it stays until the process ends).
// Null, with `why` set to one line, when it cannot be loaded or lacks a call.
const MosquittoLibrary *loadMosquitto(std::string &why);

// The library loaded by loadMosquitto; only after it has succeeded.
const MosquittoLibrary &mosquittoCalls();

} // namespace tavelor
