/*
 * Builds the run report as one HTML string. runReport writes the head and then has page append one
 * section for each run it is given; page passes the same string on to facts, method, actions and
 * lateSteps and puts the plot between them. Values from the record go through field, byOf or
 * details, which return finished HTML for row and eventRow to place as it stands. The two event
 * tables split on isCycleStep and share eventRow. No state is kept between calls beyond the
 * string.
 */
#include "record_report.h"

#include <cstdio>

#include "cycle/cycle_tick.h"
#include "markup_text.h"
#include "model/run_names.h"
#include "record_field_text.h"
#include "record_plot.h"
#include "station/record_events.h"

namespace tavelor {
namespace {

using F = RecordField;

// The page is a file on its own: nothing it holds may fetch or run anything.
constexpr const char *kHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'\">\n";

// The selectors match class names written further down (run, verification, failed, events,
// warning), so rename both together. Each section breaks the page after it except the last, which
// would otherwise print an empty page at the end.
constexpr const char *kStyle =
    "<style>\n"
    "body{font-family:sans-serif;font-size:12px;color:#222;margin:0}\n"
    "section.run{padding:16px 24px;break-after:page;page-break-after:always}\n"
    "section.run:last-child{break-after:auto;page-break-after:auto}\n"
    "h1{font-size:18px;margin:0 0 6px}h2{font-size:14px;margin:14px 0 4px}\n"
    "table{border-collapse:collapse}td,th{padding:2px 8px 2px 0;text-align:left;"
    "vertical-align:top}\n"
    "table.events td,table.events th{border-bottom:1px solid #ddd}\n"
    "th{font-weight:bold}.verification{padding:4px 8px;border:1px solid "
    "#888;display:inline-block}\n"
    ".verification.failed{border-color:#c0392b;color:#c0392b}.warning{color:#c0392b}\n"
    "svg{max-width:100%;height:auto}\n"
    "@media print{section.run{padding:0}}\n"
    "</style>\n";

// What the report shows of an event in its own columns, not among the details.
bool shownApart(const std::string &key) {
  // `prev`, the chain's link to the line before, is no reader's business on a page.
  for (const F field : {F::kT, F::kMs, F::kEvent, F::kBy, F::kPrev})
    if (key == recordFieldName(field))
      return true;
  return false;
}

// A result over 63 characters is cut by snprintf, not written past the buffer.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A text as it stands, any other value as JSON; nothing for a field the event lacks.
std::string field(const nlohmann::json &event, F key) {
  const auto it = event.find(std::string(recordFieldName(key)));
  // A null counts as a field the event lacks.
  if (it == event.end() || it->is_null())
    return {};
  // dump would put JSON quotes round a text, so strings are taken out directly; the number 5 gives
  // 5.
  return markupText(it->is_string() ? it->get<std::string>() : it->dump());
}

// Returns HTML, so the caller must not pass it through markupText again. A field that is missing,
// empty or not a string reads as not recorded.
std::string byOf(const nlohmann::json &event) {
  const std::string by = textField(event, F::kBy);
  return by.empty() ? "<span class=\"note\">not recorded</span>" : markupText(by);
}

// `valueHtml` is placed as it stands: whoever calls this must have put record text through
// markupText first. `name` and `cls` are not converted either, and an empty `cls` writes no class
// attribute.
void row(std::string &out, const std::string &name, const std::string &valueHtml,
         const std::string &cls = {}) {
  out += "<tr><th>" + name + "</th><td" + (cls.empty() ? "" : " class=\"" + cls + "\"") + ">" +
         valueHtml + "</td></tr>\n";
}

// Every field but the stamp, the kind and who caused it, as "key value" pairs in the line's
// order.
std::string details(const RecordLine &line) {
  const RecordFieldTexts texts(line.event, line.line);
  // The line is parsed again because nlohmann::json sorts its keys by name, while ordered_json
  // keeps the line's order. The false turns exceptions off: a line that does not parse yields a
  // value that is no object, and the details stay empty.
  const auto ordered = nlohmann::ordered_json::parse(line.line, nullptr, false);
  std::string out;
  if (!ordered.is_object())
    return out;
  for (const auto &item : ordered.items()) {
    const std::string &key = item.key();
    // The second parse gives only the order; the values come from the event already held.
    const auto value = line.event.find(key);
    if (shownApart(key) || value == line.event.end() || value->is_null())
      continue;
    out += (out.empty() ? "" : ", ") + markupText(key) + " " + markupText(texts.text(key, *value));
  }
  return out;
}

// Minutes since the run event: 90000 ms after it gives 1.5. A missing figure counts as 0 on either
// side.
double minuteOf(const RecordedRun &run, const nlohmann::json &event) {
  return (numberField(event, F::kMs).value_or(0) - numberField(run.run.event, F::kMs).value_or(0)) /
         60000.0;
}

// Speed and valve events count only with the cycle as their source; the same events from another
// source belong to the operator's table. A restart counts whatever its source. An event whose kind
// is empty is no cycle step, so actions lists it.
bool isCycleStep(const nlohmann::json &event) {
  const std::optional<EventKind> kind = eventKindNamed(textField(event, F::kEvent));
  return ((kind == EventKind::kSpeed || kind == EventKind::kValve) &&
          textField(event, F::kSource) == sourceName(RecordSource::kCycle)) ||
         kind == EventKind::kRestart;
}

void facts(std::string &out, const RecordedRun &run, const ReportContext &context) {
  out += "<table class=\"facts\">\n";
  // `start` is a reference, so the empty object needs a name and must live as long as it. With it,
  // field finds nothing and returns empty text when the run has no start event.
  const nlohmann::json none = nlohmann::json::object();
  const nlohmann::json &start = run.start ? run.start->event : none;
  row(out, "Station",
      run.start ? field(start, F::kHost) + ", folder " + field(start, F::kFolder)
                : "<span class=\"note\">the record holds no start of the program</span>");
  if (run.start) {
    row(out, "Program",
        field(start, F::kProgram) + " " + field(start, F::kVersion) + ", started at " +
            field(start, F::kT) + " as user " + field(start, F::kUser));
    row(out, "Card", field(start, F::kCard) + " at " + field(start, F::kAddressHex));
  }
  row(out, "Record", markupText(context.file));
  const nlohmann::json &runEvent = run.run.event;
  row(out, "Started", field(runEvent, F::kT), "started");
  row(out, "Started by", byOf(runEvent), "started-by");
  if (run.stop) {
    row(out, "Stopped",
        field(run.stop->event, F::kT) + " (" + field(run.stop->event, F::kHow) + ")", "stopped");
    row(out, "Stopped by", byOf(run.stop->event), "stopped-by");
  } else
    row(out, "Stopped",
        "<span class=\"warning\">no stop: the program ended without one or the record is cut; "
        "its cycles are not counted</span>",
        "stopped");
  // The summary adds cycles and volume only at a stop event, so a run without one shows 0 in both
  // rows.
  row(out, "Cycles completed", std::to_string(run.summary.cyclesCompleted), "cycles");
  // Only the run's own volume; what was pumped by hand is kept in handVolumeMl and is not added
  // here.
  row(out, "Volume", fixed(run.summary.volumeMl, 3) + " ml", "volume");
  if (run.summary.lost > 0)
    row(out, "Events lost",
        "<span class=\"warning\">" + std::to_string(run.summary.lost) +
            ": the figures miss what they said</span>");
  out += "</table>\n";
}

void method(std::string &out, const RecordedRun &run) {
  const nlohmann::json &e = run.run.event;
  out += "<h2>Method at Run</h2>\n<table class=\"method\">\n";
  row(out, "Number and name", field(e, F::kNumber) + " " + field(e, F::kName));
  // Each entry pairs a label with a field, and the field's name also becomes the class of the
  // cell.
  const struct {
    const char *name;
    F key;
  } texts[] = {{"Time of cycle [min]", F::kCycle},
               {"Valve 1", F::kValve1},
               {"Valve 2", F::kValve2},
               {"Speed", F::kSpeed},
               {"Pump", F::kPump},
               {"Description", F::kDescription}};
  for (const auto &t : texts)
    row(out, t.name, field(e, t.key), std::string(recordFieldName(t.key)));
  row(out, "Direction", field(e, F::kDirection));
  row(out, "Output mode", field(e, F::kMode), "mode");
  const RecordFieldTexts numbers(e, run.run.line);
  // A factor the event lacks gives empty text, so the row then shows the unit alone.
  const auto factor = [&](F key) {
    const auto it = e.find(std::string(recordFieldName(key)));
    return it == e.end() ? std::string() : markupText(numbers.text(it.key(), *it));
  };
  row(out, "Calibration",
      factor(F::kSpeedFactor) + " rpm/V, " + factor(F::kVolumeFactor) + " ml/min/V");
  out += "</table>\n";
}

// The five cells must keep the order of the headings that actions and lateSteps each write for
// themselves.
void eventRow(std::string &out, const RecordedRun &run, const RecordLine &line) {
  out += "<tr><td>" + field(line.event, F::kT) + "</td><td>" + fixed(minuteOf(run, line.event), 3) +
         "</td><td>" + field(line.event, F::kEvent) + "</td><td>" + byOf(line.event) + "</td><td>" +
         details(line) + "</td></tr>\n";
}

void actions(std::string &out, const RecordedRun &run) {
  out += "<h2>Operator actions, alarms and other events</h2>\n";
  // The rows are gathered first, so that a run with nothing to list gets the word none and not a
  // table of headings.
  std::string rows;
  for (const RecordLine &line : run.events)
    if (!isCycleStep(line.event))
      eventRow(rows, run, line);
  if (rows.empty()) {
    out += "<p class=\"actions none\">none</p>\n";
    return;
  }
  out += "<table class=\"events actions\">\n<tr><th>Time</th><th>Minute</th><th>Event</th>"
         "<th>By</th><th>Details</th></tr>\n" +
         rows + "</table>\n";
}

void lateSteps(std::string &out, const RecordedRun &run) {
  out += "<h2>Late steps</h2>\n";
  std::string rows;
  // Only steps that actions leaves out are looked at, so an event does not stand in both tables. A
  // step exactly kCycleTimerMs late is not listed, nor is one without a lateness, which counts as
  // 0.
  for (const RecordLine &line : run.events)
    if (isCycleStep(line.event) && numberField(line.event, F::kLateMs).value_or(0) > kCycleTimerMs)
      eventRow(rows, run, line);
  // This figure comes from the summary, which takes the lateness of any event of the run that
  // carries one, cycle step or not.
  const std::string largest =
      run.summary.largestLateMs ? fixed(*run.summary.largestLateMs, 1) + " ms" : "none";
  out += "<p>The largest lateness: <span class=\"largest-late\">" + largest +
         "</span>; steps later than " + std::to_string(kCycleTimerMs) +
         " ms (one heartbeat) are listed.</p>\n";
  if (!rows.empty())
    out += "<table class=\"events late\">\n<tr><th>Time</th><th>Minute</th><th>Event</th>"
           "<th>By</th><th>Details</th></tr>\n" +
           rows + "</table>\n";
}

// `runs` is the count in the whole record, not in this report: run 2 picked out of 5 is headed
// "Run 2 of 5" and keeps the id run-2.
void page(std::string &out, const RecordedRun &run, std::size_t runs,
          const ReportContext &context) {
  out += "<section class=\"run\" id=\"run-" + std::to_string(run.number) + "\">\n<h1>Run " +
         std::to_string(run.number) + " of " + std::to_string(runs) + ": " +
         field(run.run.event, F::kName) + "</h1>\n";
  const ReportVerification &v = context.verification;
  // `checked` is tested first, so `ok` has no meaning while it is false.
  out += std::string("<p class=\"verification ") +
         (!v.checked ? "unchecked"
          : v.ok     ? "ok"
                     : "failed") +
         "\">Chain and seals: " + markupText(v.text) + "</p>\n";
  // The count is for the whole record, so the same figure stands on each run's page.
  if (context.damaged > 0)
    out += "<p class=\"warning\">" + std::to_string(context.damaged) +
           " damaged lines of the record are left out.</p>\n";
  facts(out, run, context);
  method(out, run);
  out += "<h2>Plot</h2>\n" + runPlot(run);
  actions(out, run);
  lateSteps(out, run);
  out += "</section>\n";
}

} // namespace

std::string runReport(const std::vector<RecordedRun> &runs, const ReportContext &context) {
  std::string out = kHead;
  out += "<title>Run report: " + markupText(context.file) + "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n";
  for (const RecordedRun &run : runs)
    page(out, run, context.totalRuns, context);
  out += "</body>\n</html>\n";
  return out;
}

} // namespace tavelor
