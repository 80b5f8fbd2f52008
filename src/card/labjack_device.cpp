/*
 * Runs a LabJack over a Modbus link as the card's outputs. After open, start identifies the
 * device, picks the lines, forces the outputs safe and settles the watchdog; the later line writes
 * rely on the lines_ chosen there. The steps stop at the first failed transfer, and the error text
 * stays with the link until start or identify copies it into `why`.
 */
#include "card/labjack_device.h"

#include "card/modbus_link.h"

namespace tavelor {

bool LabJackDevice::open(ModbusLink &link, std::chrono::milliseconds reply) {
  return link.connect(endpoint_.host, endpoint_.port, reply);
}

bool LabJackDevice::start(ModbusLink &link, std::string *why, std::string *connected,
                          const Note &note) {
  int model = 0;
  if (!identify(link, &model, why))
    return false;
  // Must come before forceSafe and settleWatchdog, which both work on lines_.
  lines_ = chosenLines_.value_or(labjack::defaultLines(model));
  // The safe state first, before anything the program sent.
  if (!forceSafe(link, model) || !settleWatchdog(link, note)) {
    *why = link.error();
    return false;
  }
  *connected = "connected to the LabJack T" + std::to_string(model) + " at " + endpoint_.text();
  return true;
}

bool LabJackDevice::identify(ModbusLink &link, int *model, std::string *why) {
  std::uint16_t test[2] = {};
  std::uint16_t product[2] = {};
  if (!link.read(labjack::kTest, 2, test) || !link.read(labjack::kProductId, 2, product)) {
    *why = link.error();
    return false;
  }
  const labjack::Words productWords{product[0], product[1]};
  // Not ours to write: whatever else listens there keeps its registers.
  if (labjack::probeAnswer({test[0], test[1]}, productWords) != 0x1C) {
    *why = "the device there is not a LabJack T7 or T4";
    return false;
  }
  *model = labjack::productModel(productWords);
  return true;
}

// The DAC goes to 0 before the lines go low. On a T4 the chosen lines are first made digital, and
// a failure there leaves them unwritten.
bool LabJackDevice::forceSafe(ModbusLink &link, int model) {
  if (!link.write(labjack::dacWrite(0)))
    return false;
  if (model == 4 && !prepareT4Lines(link))
    return false;
  return send(link, labjack::linesLow(lines_));
}

bool LabJackDevice::writeDac(ModbusLink &link, std::uint16_t count) {
  return link.write(labjack::dacWrite(count));
}

bool LabJackDevice::writeLines(ModbusLink &link, std::uint8_t from, std::uint8_t to) {
  return send(link, labjack::lineWrites(from, to, lines_));
}

bool LabJackDevice::keepAlive(ModbusLink &link) {
  // The value read is not looked at: a completed read is all that counts.
  std::uint16_t test[2] = {};
  return link.read(labjack::kTest, 2, test);
}

// An empty result means that a read failed; a device that replies but is no T7 or T4 gives a byte
// other than 0x1C.
std::optional<std::uint8_t> LabJackDevice::probe(ModbusLink &link) {
  std::uint16_t test[2] = {};
  std::uint16_t product[2] = {};
  if (!link.read(labjack::kTest, 2, test) || !link.read(labjack::kProductId, 2, product))
    return std::nullopt;
  return labjack::probeAnswer({test[0], test[1]}, {product[0], product[1]});
}

std::chrono::milliseconds LabJackDevice::silenceLimit() const {
  return std::chrono::seconds(labjack::kWatchdogTimeoutS);
}

// Writes in list order and stops at the first failure, with the earlier writes already made. An
// empty list succeeds.
bool LabJackDevice::send(ModbusLink &link, const std::vector<labjack::RegisterWrite> &writes) {
  for (const labjack::RegisterWrite &write : writes)
    if (!link.write(write))
      return false;
  return true;
}

bool LabJackDevice::prepareT4Lines(ModbusLink &link) {
  std::uint16_t words[2] = {};
  if (!link.read(labjack::kDioAnalogEnable, 2, words))
    return false;
  const std::uint32_t analog = labjack::wordsUint32({words[0], words[1]});
  if ((analog & lines_.mask()) == 0)
    return true;
  const labjack::Words digital = labjack::uint32Words(analog & ~lines_.mask());
  return link.write({labjack::kDioAnalogEnable, {digital[0], digital[1]}});
}

bool LabJackDevice::settleWatchdog(ModbusLink &link, const Note &note) {
  // Zeroed first, because readWatchdog may fill only some of it.
  labjack::WatchdogBlock block{};
  if (!readWatchdog(link, block))
    return false;
  const std::vector<labjack::RegisterWrite> writes = labjack::watchdogWrites(block, lines_);
  // Nothing differs, so nothing is written and no note is given.
  if (writes.empty())
    return true;
  if (!send(link, writes))
    return false;
  note(where() + ": watchdog set to 0 V and the lines low after " +
       std::to_string(labjack::kWatchdogTimeoutS) + " s without the program");
  return true;
}

bool LabJackDevice::readWatchdog(ModbusLink &link, labjack::WatchdogBlock &block) {
  if (link.read(labjack::kWatchdogFirst, labjack::kWatchdogWords, block.data()))
    return true;
  // Only a refusal by the device is worth a second try in smaller reads; any other failure ends
  // here.
  if (!link.refused())
    return false;
  // Not every address in the block is documented, and a device may refuse the whole block for
  // one of them: then the settings the card needs, one at a time.  The rest stay 0 unread.
  for (const int offset : labjack::watchdog::kSettings) {
    const int address = labjack::kWatchdogFirst + offset;
    // Each setting is two words and lands at the offset it has in the whole block, so
    // watchdogWrites finds it in the same place either way. A refusal here ends the read, with the
    // address added to the error.
    if (!link.read(address, 2, block.data() + offset))
      return link.refused() ? link.fail("the device refuses its watchdog setting at " +
                                        std::to_string(address) + ": " + link.error())
                            : false;
  }
  return true;
}

} // namespace tavelor
