/*
 * Turns a start time's text into one instant or an error line. parseFields checks the shape and
 * the ranges; with an offset the rest is plain arithmetic. Without one, localInstant asks the C
 * library twice, for standard and for summer time, and the two answers show whether that local
 * time exists once, twice or not at all.
 */
#include "station/queue_time.h"

#include <ctime>
#include <optional>

namespace tavelor {
namespace {

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::optional<int> offsetMinutes; // east of UTC
};

// The length is tested first, so a short text fails without a read past its end. Signs and spaces
// fail as well.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &value) {
  if (at + count > text.size())
    return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// YYYY-MM-DDTHH:MM[:SS][Z|+HH:MM|+HHMM|-...]; a space may stand for the T.
std::optional<Fields> parseFields(std::string_view text) {
  Fields f;
  // The test for 16 characters, the length of "2027-03-28T02:30", stands before the fixed
  // positions are indexed and must stay there.
  if (!digits(text, 0, 4, f.year) || text.size() < 16 || text[4] != '-' ||
      !digits(text, 5, 2, f.month) || text[7] != '-' || !digits(text, 8, 2, f.day) ||
      (text[10] != 'T' && text[10] != ' ') || !digits(text, 11, 2, f.hour) || text[13] != ':' ||
      !digits(text, 14, 2, f.minute))
    return std::nullopt;
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2, f.second))
      return std::nullopt;
    at += 3;
  }
  if (at < text.size()) {
    const char sign = text[at];
    int oh = 0, om = 0;
    if (sign == 'Z' && at + 1 == text.size()) {
      f.offsetMinutes = 0;
    } else if ((sign == '+' || sign == '-') && digits(text, at + 1, 2, oh) &&
               ((at + 6 == text.size() && text[at + 3] == ':' && digits(text, at + 4, 2, om)) ||
                (at + 5 == text.size() && digits(text, at + 3, 2, om)))) {
      if (oh > 23 || om > 59)
        return std::nullopt;
      // The sign covers hours and minutes alike: "-05:30" gives -(5 * 60 + 30) = -330.
      f.offsetMinutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
      return std::nullopt;
    }
  }
  // The month is checked before daysInMonth is called, which uses it to index a table of twelve.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > daysInMonth(f.year, f.month) ||
      f.hour > 23 || f.minute > 59 || f.second > 59)
    return std::nullopt;
  return f;
}

std::tm tmOf(const Fields &f, int isDst) {
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = isDst;
  return tm;
}

// The instant that shows `f` on the local clock with daylight saving `isDst`, if there is one.
std::optional<std::time_t> localInstant(const Fields &f, int isDst) {
  std::tm tm = tmOf(f, isDst);
  // mktime shifts a time that does not exist, or a wrong daylight-saving flag, to a nearby valid
  // one instead of failing. The result is therefore turned back into local time and must show just
  // what was asked.
  const std::time_t t = std::mktime(&tm);
  std::tm back{};
  if (t == static_cast<std::time_t>(-1) || !localtime_r(&t, &back))
    return std::nullopt;
  const std::tm want = tmOf(f, isDst);
  if (back.tm_year != want.tm_year || back.tm_mon != want.tm_mon || back.tm_mday != want.tm_mday ||
      back.tm_hour != want.tm_hour || back.tm_min != want.tm_min || back.tm_sec != want.tm_sec ||
      back.tm_isdst != isDst)
    return std::nullopt;
  return t;
}

} // namespace

StartTime resolveStartTime(std::string_view text) {
  StartTime start;
  const std::optional<Fields> f = parseFields(text);
  if (!f) {
    start.error = "start_at \"" + std::string(text) +
                  "\" is not a time like 2027-03-28T02:30 or 2027-03-28T02:30:00+01:00";
    return start;
  }
  if (f->offsetMinutes) {
    using namespace std::chrono;
    const sys_days day = year{f->year} / f->month / f->day;
    // The offset is taken away to reach UTC: 02:30 at +01:00 is 150 - 60 = 90 minutes, so 01:30.
    start.instant =
        time_point_cast<system_clock::duration>(day + hours{f->hour} + minutes{f->minute} +
                                                seconds{f->second} - minutes{*f->offsetMinutes});
    return start;
  }
  // localtime_r need not read TZ again by itself.
  tzset();
  const std::optional<std::time_t> standard = localInstant(*f, 0);
  const std::optional<std::time_t> summer = localInstant(*f, 1);
  // When the hour from 02:00 to 03:00 is repeated, 02:30 is found with both flags, an hour apart;
  // on an ordinary day only one of them matches.
  if (standard && summer && *standard != *summer) {
    start.error = "start_at \"" + std::string(text) +
                  "\" happens twice here (the clock goes back): give its offset";
    return start;
  }
  if (!standard && !summer) {
    start.error =
        "start_at \"" + std::string(text) + "\" does not happen here (the clock skips it)";
    return start;
  }
  start.instant = std::chrono::system_clock::from_time_t(standard ? *standard : *summer);
  return start;
}

} // namespace tavelor
