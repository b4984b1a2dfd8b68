// The boot timeline (`boot --timeline`) read back as a picture: well-formed SVG, each lane's
// contents inside its band, the axes labelled in the panel's own time, the steps and marks where
// the boot's logs put them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ToolProcess.h"

namespace lvdsdxe {
namespace {

using testing::ReadText;

// One element of the picture: its tag, attributes and the text inside it (or its title).
struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  std::string text;

  double Number(const std::string& name) const { return std::stod(attributes.at(name)); }
};

struct Lane {
  Element name;
  Element band;
  std::vector<Element> bars, bar_labels, marks;
};

struct Panel {
  std::string title;
  std::vector<Lane> lanes;
  std::vector<Element> tick_labels;
};

// "12.345 µs" and the like, in microseconds.
double Microseconds(const std::string& duration) {
  static const std::map<std::string, double> kUnits = {{"ns", 1e-3}, {"µs", 1}, {"ms", 1e3}, {"s", 1e6}};
  std::istringstream in(duration);
  double value = 0;
  std::string unit;
  in >> value >> unit;
  return value * kUnits.at(unit);
}

class ToolTimeline : public testing::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    const auto path = dir_ / "boot.svg";
    report_ = Run({"boot", "--json", "--log", "spi,uefi", "--timeline", path.string()}).Json();
    svg_ = ReadText(path);
    const std::regex element(R"re(^<(\w+) ([^>]*?)/?>(?:<title>([^<]*)</title>|([^<]*))?)re");
    const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
    std::istringstream lines(svg_);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
      if (!std::regex_search(line, m, element)) continue;
      Element e{m[1], {}, m[3].matched ? m[3].str() : m[4].str()};
      const std::string attributes = m[2];
      for (auto it = std::sregex_iterator(attributes.begin(), attributes.end(), attribute); it != std::sregex_iterator(); ++it) {
        e.attributes[(*it)[1]] = (*it)[2];
      }
      const auto has = [&](const char* name, const char* value) {
        return e.attributes.contains(name) && e.attributes.at(name) == value;
      };
      if (e.tag == "text" && has("font-weight", "bold")) {
        panels_.push_back({e.text, {}, {}});
      } else if (panels_.empty()) {
        continue;
      } else if (e.tag == "text" && has("x", "10")) {
        panels_.back().lanes.push_back({e, {}, {}, {}, {}});
      } else if (e.tag == "rect" && has("fill", "#f4f4f4")) {
        panels_.back().lanes.back().band = e;
      } else if (e.tag == "rect") {
        panels_.back().lanes.back().bars.push_back(e);
      } else if (e.tag == "text" && has("fill", "white")) {
        panels_.back().lanes.back().bar_labels.push_back(e);
      } else if (e.tag == "line" && !has("stroke", "#999")) {
        panels_.back().lanes.back().marks.push_back(e);
      } else if (e.tag == "text" && has("text-anchor", "middle")) {
        panels_.back().tick_labels.push_back(e);
      }
    }
  }

  // The start and end of a start-up step as the whole panel's bar titles it, in microseconds.
  std::pair<double, double> Step(const std::string& label) const {
    for (const Element& bar : panels_.at(0).lanes.at(0).bars) {
      if (bar.text.starts_with(label + ": ")) {
        const std::string range = bar.text.substr(label.size() + 2);
        const size_t to = range.find(" to ");
        return {Microseconds(range.substr(0, to)), Microseconds(range.substr(to + 4))};
      }
    }
    ADD_FAILURE() << "no step " << label;
    return {0, 0};
  }

  nlohmann::json report_;
  std::string svg_;
  std::vector<Panel> panels_;
};

TEST_F(ToolTimeline, IsWellFormedEveryElementClosedByItsOwnName) {
  const std::regex tag(R"re(<(/?)(\w+)[^>]*?(/?)>)re");
  std::vector<std::string> open;
  for (auto it = std::sregex_iterator(svg_.begin(), svg_.end(), tag); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    if (!m[3].str().empty()) continue;  // <.../>
    if (m[1].str().empty()) {
      open.push_back(m[2]);
    } else {
      ASSERT_FALSE(open.empty()) << "</" << m[2] << "> closes nothing";
      ASSERT_EQ(open.back(), m[2]) << "at " << m.position();
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty());
  EXPECT_TRUE(svg_.starts_with("<svg ") && svg_.ends_with("</svg>\n"));
}

// Each lane's name sits on its band, the bands do not overlap, every bar and mark is centred in
// its band, and a bar's label stays inside the bar, 3 px clear of its left edge.
TEST_F(ToolTimeline, EachLanesContentsLieInsideItsBand) {
  ASSERT_EQ(panels_.size(), 2u);
  for (const Panel& panel : panels_) {
    ASSERT_EQ(panel.lanes.size(), 5u) << panel.title;
    double previous_bottom = 0;
    for (const Lane& lane : panel.lanes) {
      const double top = lane.band.Number("y"), bottom = top + lane.band.Number("height");
      EXPECT_GE(top, previous_bottom) << lane.name.text;
      previous_bottom = bottom;
      EXPECT_GT(lane.name.Number("y"), top) << lane.name.text;
      EXPECT_LE(lane.name.Number("y"), bottom) << lane.name.text;
      for (const Element& bar : lane.bars) {
        const double bar_top = bar.Number("y"), bar_bottom = bar_top + bar.Number("height");
        EXPECT_GT(bar_top, top) << bar.text;
        EXPECT_DOUBLE_EQ(bar_top - top, bottom - bar_bottom) << bar.text;
      }
      for (const Element& mark : lane.marks) {
        EXPECT_GT(mark.Number("y1"), top) << mark.text;
        EXPECT_DOUBLE_EQ(mark.Number("y1") - top, bottom - mark.Number("y2")) << mark.text;
      }
      for (const Element& label : lane.bar_labels) {
        bool inside = false;
        for (const Element& bar : lane.bars) {
          const double x = label.Number("x"), left = bar.Number("x");
          inside |= bar.text.starts_with(label.text + ": ") && x >= left + 3 && x < left + bar.Number("width") &&
                    label.Number("y") > bar.Number("y") && label.Number("y") <= bar.Number("y") + bar.Number("height");
        }
        EXPECT_TRUE(inside) << label.text;
      }
    }
  }
  const std::vector<std::string> names = {"start-up steps", "SPI commands", "CMOS writes", "NVRAM store", "service calls"};
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(panels_[0].lanes[i].name.text, names[i]);
}

// The whole boot, then a zoom that ends a little after the store read begins; each panel's tick
// labels read its own time at their place on the axis (1010 px from x 170).
TEST_F(ToolTimeline, EachPanelsAxisIsLabelledInItsOwnTime) {
  ASSERT_EQ(panels_.size(), 2u);
  double read_us = -1;
  for (const auto& call : report_["service_calls"]) {
    if (call["member"] == "FLASH_SERVICE_PROTOCOL.Read") read_us = call["time_us"].get<double>();
  }
  ASSERT_GT(read_us, 0);
  const double whole_us = report_["simulated_us"].get<double>();
  const std::string zoom_prefix = "Up to the store read: the first ";
  ASSERT_TRUE(panels_[1].title.starts_with(zoom_prefix)) << panels_[1].title;
  const double zoom_us = Microseconds(panels_[1].title.substr(zoom_prefix.size()));
  EXPECT_GT(zoom_us, read_us);
  EXPECT_LT(zoom_us, 2 * read_us);
  for (const auto& [panel, span_us] : {std::pair{&panels_[0], whole_us}, std::pair{&panels_[1], zoom_us}}) {
    ASSERT_GE(panel->tick_labels.size(), 2u) << panel->title;
    for (const Element& tick : panel->tick_labels) {
      const double expected_x = 170 + std::stod(tick.text) * 1000 / span_us * 1010;
      EXPECT_NEAR(tick.Number("x"), expected_x, 1.0) << panel->title << ": tick " << tick.text;
    }
  }
}

// The start-up step of the SPI flash library covers the library's own commands, and every
// service call is marked once in the whole boot.
TEST_F(ToolTimeline, StepsAndMarksStandWhereTheLogsPutThem) {
  ASSERT_EQ(panels_.size(), 2u);
  const auto [spi_from, spi_to] = Step("SPI flash start-up");
  size_t library_commands = 0;
  for (const auto& command : report_["spi_commands"]) {
    if (command["path"] != "controller") continue;
    ++library_commands;
    EXPECT_GE(command["time_us"].get<double>(), spi_from - 0.001);
    EXPECT_LE(command["time_us"].get<double>(), spi_to + 0.001);
  }
  EXPECT_GT(library_commands, 0u);
  const Lane& calls = panels_[0].lanes.at(4);
  ASSERT_EQ(calls.marks.size(), report_["service_calls"].size());
  for (size_t i = 0; i < calls.marks.size(); ++i) {
    const auto& call = report_["service_calls"][i];
    const std::string shown = call["member"].get<std::string>() + "(" + call["arguments"].get<std::string>() + ") -&gt; ";
    EXPECT_NE(calls.marks[i].text.find(shown), std::string::npos) << calls.marks[i].text;
  }
}

}  // namespace
}  // namespace lvdsdxe
