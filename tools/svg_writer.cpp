/*
 * Builds an SVG drawing as one growing string: the constructor opens the root element, each call
 * appends its markup in the order drawn, and finish() closes the root and gives the string away.
 * Coordinates pass through svgNumber. Nothing tracks nesting, so the caller has to pair each
 * openGroup with a closeGroup before finish().
 */
#include "svg_writer.h"

#include <cmath>
#include <cstdio>

#include "markup_text.h"

namespace tavelor {

// Rounds to one decimal and drops a zero one: 12.34 gives "12.3" and 12.04 gives "12". A small
// negative such as -0.04 prints as "-0.0", is cut to "-0" and ends as "0". NaN and infinities
// become 0, as they are no SVG numbers.
std::string svgNumber(double value) {
  if (!std::isfinite(value))
    value = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string s = text;
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
    s.resize(s.size() - 2);
  return s == "-0" ? "0" : s;
}

SvgWriter::SvgWriter(double width, double height, bool standalone) {
  if (standalone)
    out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + svgNumber(width) + "\" height=\"" +
          svgNumber(height) + "\" viewBox=\"0 0 " + svgNumber(width) + ' ' + svgNumber(height) +
          "\">\n";
}

void SvgWriter::line(double x1, double y1, double x2, double y2, std::string_view cls) {
  out_ += "<line class=\"" + markupText(cls) + "\" x1=\"" + svgNumber(x1) + "\" y1=\"" +
          svgNumber(y1) + "\" x2=\"" + svgNumber(x2) + "\" y2=\"" + svgNumber(y2) + "\"/>\n";
}

void SvgWriter::rect(double x, double y, double width, double height, std::string_view cls) {
  out_ += "<rect class=\"" + markupText(cls) + "\" x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) +
          "\" width=\"" + svgNumber(width) + "\" height=\"" + svgNumber(height) + "\"/>\n";
}

void SvgWriter::polyline(const std::vector<std::pair<double, double>> &points,
                         std::string_view cls) {
  // No points, no element at all.
  if (points.empty())
    return;
  out_ += "<polyline class=\"" + markupText(cls) + "\" points=\"";
  for (std::size_t i = 0; i < points.size(); ++i)
    out_ += (i ? " " : "") + svgNumber(points[i].first) + ',' + svgNumber(points[i].second);
  out_ += "\"/>\n";
}

void SvgWriter::text(double x, double y, std::string_view text, std::string_view cls,
                     std::string_view anchor) {
  out_ += "<text class=\"" + markupText(cls) + "\" x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) +
          "\" text-anchor=\"" + markupText(anchor) + "\">" + markupText(text) + "</text>\n";
}

// The rotation names x and y as its centre, so the text turns in place instead of about the
// drawing's origin.
void SvgWriter::verticalText(double x, double y, std::string_view text, std::string_view cls) {
  out_ += "<text class=\"" + markupText(cls) + "\" x=\"" + svgNumber(x) + "\" y=\"" + svgNumber(y) +
          "\" text-anchor=\"middle\" transform=\"rotate(-90 " + svgNumber(x) + ' ' + svgNumber(y) +
          ")\">" + markupText(text) + "</text>\n";
}

void SvgWriter::openGroup(std::string_view cls, double dy) {
  out_ += "<g class=\"" + markupText(cls) + '"';
  if (dy != 0)
    out_ += " transform=\"translate(0 " + svgNumber(dy) + ")\"";
  out_ += ">\n";
}

void SvgWriter::closeGroup() { out_ += "</g>\n"; }

void SvgWriter::style(std::string_view css) {
  out_ += "<style>";
  out_ += markupText(css);
  out_ += "</style>\n";
}

// Call it once and last: the text is moved out, so the writer is not to be used afterwards.
std::string SvgWriter::finish() {
  out_ += "</svg>\n";
  return std::move(out_);
}

} // namespace tavelor
