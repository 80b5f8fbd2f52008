#include "cycle/event_list.h"

#include <string>

#include "model/number_text.h"

namespace tavelor {

namespace {

constexpr std::size_t kMaxTokenLength = 20;

// Drops the entries at i and behind it one place towards the front until the entry that
// moved into place i rises above its predecessor or is 0; at least one removal.
void removeUntilRising(EventList &list, std::size_t i) {
  const Real6 zero;
  do {
    for (std::size_t j = i; j + 1 < kEventListSize; ++j)
      list[j] = list[j + 1];
    list[kEventListSize - 1] = zero;
  } while (!(list[i] > list[i - 1]) && !(list[i] == zero));
}

} // namespace

void parseEventList(std::string_view text, bool increasingOnly, EventList &list) {
  list.fill(Real6());
  const std::size_t end = text.find('\0');
  if (end != std::string_view::npos)
    text = text.substr(0, end);

  // Blanks go everywhere, also between the digits of a number.
  std::string copy;
  copy.reserve(text.size());
  for (const char c : text)
    if (c != ' ')
      copy.push_back(c);
  if (copy.empty())
    return;

  std::string_view rest(copy);
  std::size_t k = 0;
  for (bool last = false; !last && k < kEventListSize;) {
    const std::size_t comma = rest.find(',');
    std::string_view token = rest;
    if (comma == std::string_view::npos) {
      last = true;
    } else {
      token = rest.substr(0, comma);
      rest.remove_prefix(comma + 1);
    }
    if (token.size() > kMaxTokenLength)
      token = token.substr(0, kMaxTokenLength);
    // A token that is not a number as a whole converts to 0.
    list[k++] = textToReal(token.data(), token.size()).value;
  }

  if (!increasingOnly)
    return;
  for (std::size_t i = 1; i < kEventListSize; ++i)
    if (!(list[i] > list[i - 1]))
      removeUntilRising(list, i);
}

} // namespace tavelor
