#include "model/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavelor {
namespace {

using Image = std::array<std::uint8_t, kConfigImageSize>;

Image imageBytes(const ConfigImage &image) {
  Image bytes{};
  std::memcpy(bytes.data(), &image, bytes.size());
  return bytes;
}

std::string textAt(const Image &bytes, std::size_t offset) {
  return std::string(reinterpret_cast<const char *>(bytes.data() + offset));
}

std::uint16_t wordAt(const Image &bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

ControllerRecords filledWithGarbage() {
  ControllerRecords records;
  std::memset(static_cast<void *>(&records), 0xA5, sizeof records);
  return records;
}

TEST(BuildDefaults, EverySlotHoldsTheStandardMethodAtItsFileOffsets) {
  ControllerRecords records = filledWithGarbage();
  buildDefaults(records);
  const Image bytes = imageBytes(records.image);

  for (std::size_t slot = 0; slot < kMethodSlots; ++slot) {
    SCOPED_TRACE(slot);
    const std::size_t base = 610 * slot;
    EXPECT_EQ(wordAt(bytes, base + 0), 206);
    EXPECT_EQ(wordAt(bytes, base + 2), 301);
    EXPECT_EQ(textAt(bytes, base + 4), "2");
    EXPECT_EQ(textAt(bytes, base + 105), "0.1");
    EXPECT_EQ(textAt(bytes, base + 206), "0.1");
    EXPECT_EQ(textAt(bytes, base + 307), "");
    EXPECT_EQ(textAt(bytes, base + 408), "1.5");
    EXPECT_EQ(textAt(bytes, base + 509), "Standard");
    // The earlier contents leave no trace behind the texts.
    EXPECT_EQ(bytes[base + 4 + 2], 0);
    EXPECT_EQ(bytes[base + 509 + 100], 0);
  }
  for (std::size_t i = 0; i < 210; ++i) {
    const char expected = i < 8 ? "Standard"[i] : '\0';
    EXPECT_EQ(bytes[6100 + i], static_cast<std::uint8_t>(expected)) << "names byte " << i;
  }
  EXPECT_EQ(bytes[6310], 0); // lastIndex
  EXPECT_EQ(bytes[6311], 0); // currentIndex
  EXPECT_EQ(wordAt(bytes, 6312), 0x23A);
  const std::array<std::uint8_t, 6> one{0x81, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(bytes.data() + 6314, one.data(), 6));
  EXPECT_EQ(0, std::memcmp(bytes.data() + 6320, one.data(), 6));
}

TEST(BuildDefaults, WorkingMethodAndLiveSettingsMatchTheTable) {
  ControllerRecords records = filledWithGarbage();
  buildDefaults(records);
  const MethodTable &table = records.image.table;
  EXPECT_EQ(0, std::memcmp(&records.workingMethod, &table.methods[0], sizeof(MethodRecord)));
  EXPECT_EQ(0, std::memcmp(&records.liveSettings, &records.image.settings, sizeof(DeviceSettings)));
  EXPECT_EQ(records.liveSettings.port.get(), kDefaultPort);
  EXPECT_EQ(table.names[0].view(), "Standard");
  EXPECT_EQ(table.names[1].view(), "");
}

TEST(TextField, LongestTextFillsItsFieldWithTheZero) {
  MethodRecord method{};
  method.description.b.fill('x');
  const std::string text(100, 'a');
  method.description.assign(text);
  EXPECT_EQ(method.description.view(), text);
  EXPECT_EQ(method.description.b[100], '\0');

  MethodName name{};
  name.assign("12345678901234567890");
  EXPECT_EQ(name.view(), "12345678901234567890");
  EXPECT_EQ(name.b[20], '\0');

  // One character more than fits is cut, never written past the field.
  name.assign("123456789012345678901");
  EXPECT_EQ(name.view(), "12345678901234567890");
}

TEST(TextField, FieldWithoutZeroReadsAsItsFirstCharacters) {
  MethodName name{};
  name.b.fill('n');
  EXPECT_EQ(name.view(), std::string(20, 'n'));
}

} // namespace
} // namespace tavelor
