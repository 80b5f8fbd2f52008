#pragma once
// A drawing in SVG, element by element, with its numbers to a tenth of a pixel.  Everything it
// draws is in the document itself: no script, no font or picture from elsewhere.  Texts and
// classes pass through markupText.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelor {

class SvgWriter {
public:
  // An <svg> element of `width` x `height` pixels; `standalone` makes it an XML document of
  // its own, else it is written to stand inside a page.
  SvgWriter(double width, double height, bool standalone);

  void line(double x1, double y1, double x2, double y2, std::string_view cls);
  void rect(double x, double y, double width, double height, std::string_view cls);
  // A line through `points` in order.
  void polyline(const std::vector<std::pair<double, double>> &points, std::string_view cls);
  // `anchor`: "start", "middle" or "end".
  void text(double x, double y, std::string_view text, std::string_view cls,
            std::string_view anchor = "start");
  // Turned a quarter left about its place: an axis's name.
  void verticalText(double x, double y, std::string_view text, std::string_view cls);
  // A group of elements, moved down by `dy` pixels.
  void openGroup(std::string_view cls, double dy = 0);
  void closeGroup();
  // The element's own styles, written once at its head.
  void style(std::string_view css);

  // The document, closed.
  std::string finish();

private:
  std::string out_;
};

// A number as the drawing writes it: to a tenth, without a trailing ".0".
std::string svgNumber(double value);

} // namespace tavelor
