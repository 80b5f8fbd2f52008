/*
 * Checks how a listen address is read, which option combinations are accepted, and which base URL
 * results. parseHttpAddress() supplies the address that checkWebOptions() then judges together
 * with the certificate files.
 */
#include <gtest/gtest.h>

#include "web/web_options.h"

namespace tavelor {
namespace {

TEST(WebOptions, AddressesReadAsLoopbackOrNotAndWrongOnesAreRefused) {
  const struct {
    const char *text;
    const char *host; // nullptr: refused
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080, true},
      {"127.5.6.7:1", "127.5.6.7", 1, true},
      {"localhost:80", "127.0.0.1", 80, true},
      {":9000", "127.0.0.1", 9000, true},
      {"9000", "127.0.0.1", 9000, true},
      {"[::1]:0", "::1", 0, true},
      {"0.0.0.0:8080", "0.0.0.0", 8080, false},
      {"192.168.1.20:8080", "192.168.1.20", 8080, false},
      {"[::]:8080", "::", 8080, false},
      {"::1:8080", nullptr, 0, false},
      {"example.org:8080", nullptr, 0, false},
      {"127.0.0.1:65536", nullptr, 0, false},
      {"127.0.0.1:-1", nullptr, 0, false},
      {"127.0.0.1:", nullptr, 0, false},
      {"[::1]8080", nullptr, 0, false},
      {"", nullptr, 0, false},
  };
  for (const auto &c : cases) {
    const HttpAddressParse parsed = parseHttpAddress(c.text);
    if (!c.host) {
      EXPECT_FALSE(parsed.address) << c.text;
      EXPECT_FALSE(parsed.error.empty()) << c.text;
      continue;
    }
    // Must stop the test here, as the next lines dereference the address.
    ASSERT_TRUE(parsed.address) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.address->host, c.host) << c.text;
    EXPECT_EQ(parsed.address->port, c.port) << c.text;
    EXPECT_EQ(parsed.address->loopback, c.loopback) << c.text;
  }
}

// The token travels in the address and the cookie: off loopback only over HTTPS.
TEST(WebOptions, ANonLoopbackAddressNeedsACertificateAndItsKey) {
  WebOptions web;
  // With no address and no certificate there is nothing to object to.
  EXPECT_EQ(checkWebOptions(web), "");
  web.address = parseHttpAddress("0.0.0.0:8080").address;
  EXPECT_NE(checkWebOptions(web).find("needs --http-cert and --http-key"), std::string::npos);
  web.certFile = "cert.pem";
  EXPECT_EQ(checkWebOptions(web), "--http-cert and --http-key go together");
  web.keyFile = "key.pem";
  EXPECT_EQ(checkWebOptions(web), "");
  // The port is passed in separately because the address may hold 0; below, [::1]:0 with 4242
  // gives a URL ending in :4242/.
  EXPECT_EQ(webBaseUrl(web, 8080), "https://0.0.0.0:8080/");
  web.address.reset();
  EXPECT_EQ(checkWebOptions(web), "--http-cert and --http-key need --http");
  web = WebOptions{parseHttpAddress("[::1]:0").address, {}, {}};
  EXPECT_EQ(checkWebOptions(web), "");
  EXPECT_EQ(webBaseUrl(web, 4242), "http://[::1]:4242/");
}

} // namespace
} // namespace tavelor
