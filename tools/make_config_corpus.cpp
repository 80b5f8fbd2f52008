// Writes the configuration files that the tool's tests read (tests/tools/corpus): files as
// the program makes them, through the core's own operations, and files damaged on purpose.
//   make_config_corpus FOLDER
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "model/config_image_io.h"
#include "model/method_table.h"
#include "model/number_text.h"
#include "model/records.h"

using namespace tavelor;

namespace {

std::string folder;

void writeBytes(const std::string &name, const void *data, std::size_t size) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  if (!out)
    std::fprintf(stderr, "cannot write %s\n", name.c_str());
}

void writeImage(const std::string &name, const ConfigImage &image) {
  const ConfigImageBytes bytes = imageBytes(image);
  writeBytes(name, bytes.data(), bytes.size());
}

// What "Config write" stores: the working method goes into its slot first.
void writeSaved(const std::string &name, ControllerRecords records) {
  MethodTable &table = records.image.table;
  table.methods[table.currentIndex] = records.workingMethod;
  records.image.settings = records.liveSettings;
  writeImage(name, records.image);
}

Real6 real(const char *text) { return textToReal(text).value; }

// A fixed sequence, so that the files come out the same every time.
struct Noise {
  std::uint32_t state;
  std::uint8_t next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// Three methods with everything an operator can set: both directions, all modes, line
// breaks and 8-bit characters, and the leftovers a shorter text leaves behind its zero.
ControllerRecords threeMethods() {
  ControllerRecords r;
  buildDefaults(r);
  r.workingMethod.cycleText.assign("12.5");
  r.workingMethod.cycleText.assign("3");
  r.workingMethod.speedText.assign("2.5,1,4.75");
  r.workingMethod.pumpText.assign("0.5,1.5");
  insertMethodSlot(r, "Flush");
  r.workingMethod.direction.set(kRight);
  r.workingMethod.outputMode.set(kModePumpSpeed);
  r.workingMethod.description.assign("Rinse the column\r\nthen wait");
  r.workingMethod.speedText.assign("120,60");
  insertMethodSlot(r, "L\xF6sung 5 \xB5l");
  r.workingMethod.outputMode.set(kModeVolume);
  r.workingMethod.valve1Text.assign("0.25, 0.5 ,1");
  selectMethodSlot(r, 1);
  r.liveSettings.port.set(0x282);
  r.liveSettings.speedFactor = real("0.1");
  r.liveSettings.volumeFactor = real("2.5");
  return r;
}

ControllerRecords tenMethods() {
  ControllerRecords r;
  buildDefaults(r);
  const std::string hundred(100, '7');
  for (int i = 1; i < kMethodSlots; ++i) {
    r.workingMethod.description.assign(hundred);
    r.workingMethod.valve2Text.assign(std::to_string(i) + ".5");
    insertMethodSlot(r, std::string(20, static_cast<char>('A' + i)));
  }
  r.liveSettings.speedFactor = real("1234.5678");
  r.liveSettings.volumeFactor = real("1E-5");
  return r;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_config_corpus FOLDER\n");
    return 2;
  }
  folder = argv[1];

  ControllerRecords defaults;
  buildDefaults(defaults);
  writeSaved("defaults.ini", defaults);

  const ControllerRecords three = threeMethods();
  writeSaved("three_methods.ini", three);
  writeSaved("ten_methods.ini", tenMethods());

  // Deleting leaves the old top slot's bytes behind as a free slot.
  ControllerRecords deleted = tenMethods();
  deleteMethodByNumber(deleted, "0");
  deleteMethodByNumber(deleted, "4");
  writeSaved("after_deletes.ini", deleted);

  ConfigImage image = three.image;
  const ConfigImageBytes bytes = imageBytes(image);
  writeBytes("short.ini", bytes.data(), 6000);
  std::string longer(reinterpret_cast<const char *>(bytes.data()), bytes.size());
  longer += std::string(100, 'x');
  writeBytes("long.ini", longer.data(), longer.size());

  image = three.image;
  image.table.lastIndex = 12;
  image.table.currentIndex = 11;
  writeImage("indexes_beyond_table.ini", image);

  image = three.image;
  image.table.currentIndex = 2;
  image.table.lastIndex = 1;
  writeImage("current_above_last.ini", image);

  image = three.image;
  image.table.methods[1].speedText.b.fill('9');
  image.table.names[2].b.fill('N');
  writeImage("unterminated_texts.ini", image);

  image = three.image;
  image.table.methods[0].direction.set(static_cast<Direction>(205));
  image.table.methods[1].outputMode.set(static_cast<OutputMode>(-1));
  image.table.methods[2].outputMode.set(static_cast<OutputMode>(300));
  writeImage("odd_codes.ini", image);

  image = three.image;
  image.settings.speedFactor = Real6{};
  image.settings.volumeFactor = real("-2.5");
  writeImage("zero_factor.ini", image);

  // An exponent byte of 0 is zero whatever the other five bytes hold.
  image = three.image;
  image.settings.speedFactor = Real6::fromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
  writeImage("stray_zero_factor.ini", image);

  Noise noise{0x5eed};
  image = three.image;
  for (int slot = image.table.lastIndex + 1; slot < kMethodSlots; ++slot) {
    auto *raw =
        reinterpret_cast<std::uint8_t *>(&image.table.methods[static_cast<std::size_t>(slot)]);
    for (std::size_t i = 0; i < sizeof(MethodRecord); ++i)
      raw[i] = noise.next();
    for (char &c : image.table.names[static_cast<std::size_t>(slot)].b)
      c = static_cast<char>(noise.next());
  }
  writeImage("random_free_slots.ini", image);

  ConfigImageBytes random{};
  for (std::uint8_t &b : random)
    b = noise.next();
  writeBytes("random_bytes.ini", random.data(), random.size());
  return 0;
}
