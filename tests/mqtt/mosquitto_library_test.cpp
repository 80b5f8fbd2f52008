#include "remote/mosquitto_library.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelor {
namespace {

TEST(MosquittoLibrary, AMissingLibraryOrCallIsOneLineThatSaysWhat) {
  struct Case {
    const char *soname;
    std::string whyStart;
    std::string whyEnd;
  } cases[] = {
      {"libtavelor-absent.so.0", "MQTT: cannot load libtavelor-absent.so.0 (",
       "); install libmosquitto1"},
      {"libc.so.6", "MQTT: libc.so.6 has no mosquitto_lib_init", ""},
  };
  for (const Case &c : cases) {
    MosquittoLibrary calls;
    std::string why;
    EXPECT_FALSE(resolveMosquitto(c.soname, calls, why)) << c.soname;
    EXPECT_EQ(why.rfind(c.whyStart, 0), 0u) << why;
    EXPECT_TRUE(why.size() >= c.whyEnd.size() &&
                why.compare(why.size() - c.whyEnd.size(), c.whyEnd.size(), c.whyEnd) == 0)
        << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

TEST(MosquittoLibrary, TheInstalledLibraryHasEveryCall) {
  std::string why;
  const MosquittoLibrary *library = loadMosquitto(why);
  ASSERT_NE(library, nullptr) << why;
  EXPECT_EQ(why, "");
#define TAVELOR_EXPECT_CALL(name) EXPECT_NE(library->name, nullptr) << #name;
  TAVELOR_MOSQUITTO_CALLS(TAVELOR_EXPECT_CALL)
#undef TAVELOR_EXPECT_CALL
  EXPECT_EQ(&mosquittoCalls(), library);
}

} // namespace
} // namespace tavelor
