/*
 * Translates the card's DAC counts, control bits and line names into the device's register words,
 * and reads its identification back. Floats pass through a 32-bit integer, so one pair of
 * functions fixes the word order for both kinds of value. One table of banks serves line names in
 * both directions. Output changes come out as a list of register writes, built from the lines
 * sorted by address so that neighbours can share a request.
 */
#include "card/labjack_registers.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <utility>

namespace tavelor::labjack {

Words float32Words(float value) { return uint32Words(std::bit_cast<std::uint32_t>(value)); }

float wordsFloat32(Words words) { return std::bit_cast<float>(wordsUint32(words)); }

// 0x00112233 becomes {0x0011, 0x2233}.
Words uint32Words(std::uint32_t value) {
  return {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value & 0xFFFF)};
}

std::uint32_t wordsUint32(Words words) {
  return (static_cast<std::uint32_t>(words[0]) << 16) | words[1];
}

// Worked out in double and rounded to float once at the end: 0 gives 0 V, 2048 about 2.5006 V and
// 4095 exactly 5 V.
float dacVolts(std::uint16_t count) {
  return static_cast<float>(static_cast<double>(count) * 5.0 / 4095.0);
}

int productModel(Words productWords) {
  // Exact comparison is enough, since 7 and 4 have exact float forms; a NaN equals neither and
  // gives 0.
  const float id = wordsFloat32(productWords);
  if (id == 7.0f)
    return 7;
  if (id == 4.0f)
    return 4;
  return 0;
}

std::uint8_t probeAnswer(Words testWords, Words productWords) {
  const bool ours = wordsUint32(testWords) == kTestValue && productModel(productWords) != 0;
  return ours ? 0x1C : 0xFF;
}

std::uint32_t Lines::mask() const {
  std::uint32_t bits = 0;
  for (const int line : dio)
    bits |= std::uint32_t{1} << line;
  return bits;
}

Lines defaultLines(int model) {
  if (model == 4)
    return Lines{{4, 5, 6, 7}};
  return Lines{{0, 1, 2, 3}};
}

namespace {

struct Bank {
  std::string_view prefix;
  int first;
  int count;
};

// DIO covers the same lines as the other banks and has to stay last: lineName takes the first bank
// that fits, so 20 reads MIO0 and not DIO20.
constexpr std::array<Bank, 5> kBanks{
    {{"FIO", 0, 8}, {"EIO", 8, 8}, {"CIO", 16, 4}, {"MIO", 20, 3}, {"DIO", 0, kDioLines}}};

} // namespace

std::optional<int> lineNumber(std::string_view name) {
  // Three letters and one or two digits; the substr and digit indexing below rely on this.
  if (name.size() < 4 || name.size() > 5)
    return std::nullopt;
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string_view digits = std::string_view(upper).substr(3);
  // A leading zero is refused, so each line has one spelling per bank: FIO7 passes, FIO07 does
  // not.
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      (digits.size() == 2 && digits[0] == '0'))
    return std::nullopt;
  const int index = digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + digits[1] - '0';
  for (const Bank &bank : kBanks)
    if (std::string_view(upper).substr(0, 3) == bank.prefix && index < bank.count)
      return bank.first + index;
  return std::nullopt;
}

std::string lineName(int dio) {
  for (const Bank &bank : kBanks)
    if (dio >= bank.first && dio < bank.first + bank.count)
      return std::string(bank.prefix) + std::to_string(dio - bank.first);
  return "DIO" + std::to_string(dio);
}

std::optional<Lines> parseLines(std::string_view text, std::string *error) {
  auto fail = [error](std::string why) -> std::optional<Lines> {
    if (error)
      *error = std::move(why);
    return std::nullopt;
  };
  Lines lines;
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', at);
    // The first three names must be followed by a comma and the fourth must not, which catches
    // both too few and too many names.
    if ((comma == std::string_view::npos) != (i == 3))
      return fail("--card-lines needs four lines, D,R,V1,V2");
    const std::string_view name =
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    const std::optional<int> dio = lineNumber(name);
    if (!dio)
      return fail("not a digital line: \"" + std::string(name) + "\"");
    // Compared by number, so FIO0 and DIO0 count as the same line.
    for (int j = 0; j < i; ++j)
      if (lines.dio[static_cast<std::size_t>(j)] == *dio)
        return fail("a line named twice: " + lineName(*dio));
    lines.dio[static_cast<std::size_t>(i)] = *dio;
    // After the fourth name comma is npos and this wraps to 0, but the loop ends before it is
    // used.
    at = comma + 1;
  }
  return lines;
}

namespace {

// Writes the lines picked by `changed`, each at the level its bit has in `to`.  A run of
// neighbouring registers that all belong to the four lines is one request.
std::vector<RegisterWrite> writeLines(std::uint8_t changed, std::uint8_t to, const Lines &lines) {
  struct Line {
    int address;
    std::uint16_t level;
    bool changed;
  };
  std::array<Line, 4> sorted{};
  for (std::size_t bit = 0; bit < 4; ++bit)
    sorted[bit] = {kDioFirst + lines.dio[bit], static_cast<std::uint16_t>((to >> bit) & 1u),
                   ((changed >> bit) & 1u) != 0};
  std::sort(sorted.begin(), sorted.end(),
            [](const Line &a, const Line &b) { return a.address < b.address; });

  std::vector<RegisterWrite> writes;
  std::size_t last = 0; // the line that ends the open request
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (!sorted[k].changed)
      continue;
    const bool adjoins =
        !writes.empty() && sorted[k].address - sorted[last].address == static_cast<int>(k - last);
    if (adjoins) {
      for (std::size_t between = last + 1; between <= k; ++between)
        writes.back().values.push_back(sorted[between].level);
    } else {
      writes.push_back({sorted[k].address, {sorted[k].level}});
    }
    last = k;
  }
  return writes;
}

} // namespace

std::vector<RegisterWrite> lineWrites(std::uint8_t from, std::uint8_t to, const Lines &lines) {
  // XOR leaves the bits that differ, and only the four line bits count: 0x01 to 0x0D gives 0x0C,
  // the two valves.
  return writeLines(static_cast<std::uint8_t>((from ^ to) & 0x0F), to, lines);
}

std::vector<RegisterWrite> linesLow(const Lines &lines) { return writeLines(0x0F, 0, lines); }

RegisterWrite dacWrite(std::uint16_t count) {
  const Words words = float32Words(dacVolts(count));
  return {kDac0, {words[0], words[1]}};
}

} // namespace tavelor::labjack
