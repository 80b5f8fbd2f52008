// With a key the station seals its record where a run's figures are final: after the run's
// stop and after the exit, each seal signed over the chain up to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cycle/controller_fixture.h"
#include "model/record_chain.h"
#include "model/seal_key.h"
#include "station/station.h"

namespace tavelor {
namespace {

// Runs one short simulated run with a sealing key loaded, then reads the record back from disk and
// checks each seal with the public half of that key. The station is built in the afterLoad hook,
// which therefore has to be set before start(). The run, the stop and the finish are driven
// through the controller, and the station is destroyed before the lines are read.
class StationSealTest : public testing::ControllerTest {
protected:
  // Joins the lines of all files in the folder. Directory order is unspecified, so an index here
  // equals a line number only while there is a single record file.
  std::vector<std::string> recordLines() const {
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("records"))) {
      std::ifstream in(entry.path());
      for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    }
    return lines;
  }
  std::unique_ptr<Station> station;
};

TEST_F(StationSealTest, TheRecordIsSealedAfterTheStopAndAfterTheExit) {
  const std::string priv = dir.file("k.pem"), pub = dir.file("k.pub.pem");
  ASSERT_EQ(generateSealKeys(priv, pub), std::nullopt);
  std::ifstream pubIn(pub);
  const std::optional<SealPublicKey> checker =
      SealPublicKey::fromPem(std::string(std::istreambuf_iterator<char>(pubIn), {}));
  ASSERT_TRUE(checker);
  afterLoad = [&](const LoadOutcome &loaded) {
    StationOptions options{"tavelor-sim", "test", "simulated", {}, nullptr};
    options.recordKey = loadSealKey(priv).key;
    station = std::make_unique<Station>(*controller, std::move(options));
    station->recordStart(loaded);
  };
  start();
  controller->menuCommand(id::kRun);
  clock.advance(1000);
  controller->menuCommand(id::kStop);
  controller->finish();
  // Taken before the reset, because the path comes from the station's own record. The name is part
  // of each signed message.
  const std::string name(recordBaseName(station->record().path()));
  station.reset();

  const std::vector<std::string> lines = recordLines();
  std::vector<std::string> before; // the event each seal follows
  // Starts at 1 because each seal is compared with the line before it.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find("\"event\":\"seal\"") == std::string::npos)
      continue;
    const std::string &kind = lines[i - 1];
    // The 9 skips "event": and the opening quote of its value; four characters are enough because
    // both stop and exit have four.
    before.push_back(kind.substr(kind.find("\"event\":") + 9, 4));
    const std::size_t at = lines[i].find("\"signature\":\"") + 13;
    EXPECT_NE(lines[i].find(",\"line\":" + std::to_string(i + 1) + ","), std::string::npos)
        << lines[i];
    EXPECT_TRUE(checker->verifiesHex(sealMessage(name, i + 1, *chainedPrev(lines[i])),
                                     lines[i].substr(at, kSealSignatureHexDigits)))
        << lines[i];
  }
  EXPECT_EQ(before, (std::vector<std::string>{"stop", "exit"}));
  EXPECT_NE(lines.back().find("\"event\":\"seal\""), std::string::npos) << "nothing after it";
}

} // namespace
} // namespace tavelor
