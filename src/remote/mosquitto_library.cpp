/*
 * Binds libmosquitto at run time: dlopen and dlsym fill a table of function pointers, which one
 * static object keeps for the process. The first loadMosquitto makes the only attempt; a failure
 * is kept too, so later calls give the same reason without trying again.
 */
#include "remote/mosquitto_library.h"

#include <dlfcn.h>

#ifndef TAVELOR_MOSQUITTO_SONAME
#define TAVELOR_MOSQUITTO_SONAME "libmosquitto.so.1"
#endif

namespace tavelor {

bool resolveMosquitto(const char *soname, MosquittoLibrary &calls, std::string &why) {
  // RTLD_NOW makes unresolved symbols fail here, not in the middle of a later call.
  void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char *error = dlerror();
    why = std::string("MQTT: cannot load ") + soname + " (" + (error ? error : "unknown error") +
          "); install libmosquitto1";
    return false;
  }
// `#name` is both the field and the symbol looked up. After a false return, fields found earlier
// may point into an unmapped library.
#define TAVELOR_MOSQUITTO_RESOLVE(name)                                                            \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(handle, #name));                       \
  if (!calls.name) {                                                                               \
    why = std::string("MQTT: ") + soname + " has no " #name;                                       \
    dlclose(handle);                                                                               \
    return false;                                                                                  \
  }
  TAVELOR_MOSQUITTO_CALLS(TAVELOR_MOSQUITTO_RESOLVE)
#undef TAVELOR_MOSQUITTO_RESOLVE
  return true;
}

namespace {

struct Loaded {
  MosquittoLibrary calls;
  const MosquittoLibrary *library = nullptr;
  std::string why;

  Loaded() {
    if (!resolveMosquitto(TAVELOR_MOSQUITTO_SONAME, calls, why))
      return;
    calls.mosquitto_lib_init();
    // Set last: non-null means resolved and initialised, which the destructor relies on.
    library = &calls;
  }
  // The network threads are joined by then; the library itself stays mapped.
  ~Loaded() {
    if (library)
      calls.mosquitto_lib_cleanup();
  }
};

Loaded &loaded() {
  // Built on first use, by one thread even when several arrive together.
  static Loaded instance;
  return instance;
}

} // namespace

const MosquittoLibrary *loadMosquitto(std::string &why) {
  Loaded &l = loaded();
  if (!l.library)
    why = l.why;
  return l.library;
}

const MosquittoLibrary &mosquittoCalls() { return *loaded().library; }

} // namespace tavelor
