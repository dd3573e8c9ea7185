#include "graph/ChartPoints.h"

#include <algorithm>
#include <utility>

namespace nephelon {

ChartPoints::ChartPoints() : state_(std::make_shared<State>()) {}

ChartPoints::State& ChartPoints::own() {
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  return *state_;
}

void ChartPoints::append(State& s, double x, double value) {
  if (!s.points.empty() && x < s.points.back().x) s.sorted = false;
  const std::size_t i = s.points.size();
  s.points.push_back({x, value});
  if (i % kBlock == 0) {
    s.blockLow.push_back(static_cast<std::uint32_t>(i));
    s.blockHigh.push_back(static_cast<std::uint32_t>(i));
    return;
  }
  if (value < s.points[s.blockLow.back()].value) s.blockLow.back() = static_cast<std::uint32_t>(i);
  if (value > s.points[s.blockHigh.back()].value) s.blockHigh.back() = static_cast<std::uint32_t>(i);
}

void ChartPoints::add(double x, double value) { append(own(), x, value); }

void ChartPoints::add(double x, double value, QString label) {
  State& s = own();
  if (!label.isEmpty()) s.labels.push_back({s.points.size(), std::move(label)});
  append(s, x, value);
}

void ChartPoints::add(double x, double value, QString label, qint32 colour) {
  State& s = own();
  s.colours.resize(s.points.size(), 0);
  s.colours.push_back(colour);
  if (!label.isEmpty()) s.labels.push_back({s.points.size(), std::move(label)});
  append(s, x, value);
}

void ChartPoints::reserve(std::size_t points) {
  State& s = own();
  s.points.reserve(points);
  s.blockLow.reserve(points / kBlock + 1);
  s.blockHigh.reserve(points / kBlock + 1);
}

void ChartPoints::shrinkToFit() {
  State& s = own();
  s.points.shrink_to_fit();
  s.labels.shrink_to_fit();
  s.colours.shrink_to_fit();
  s.blockLow.shrink_to_fit();
  s.blockHigh.shrink_to_fit();
}

void ChartPoints::clear() { state_ = std::make_shared<State>(); }

QString ChartPoints::label(std::size_t i) const {
  const std::vector<PointLabel>& labels = state_->labels;
  const auto at = std::lower_bound(labels.begin(), labels.end(), i,
                                   [](const PointLabel& l, std::size_t point) { return l.point < point; });
  return at != labels.end() && at->point == i ? at->text : QString();
}

qint32 ChartPoints::colour(std::size_t i) const { return i < state_->colours.size() ? state_->colours[i] : 0; }

std::pair<std::size_t, std::size_t> ChartPoints::lowAndHigh(std::size_t first, std::size_t last) const {
  const State& s = *state_;
  std::size_t low = first;
  std::size_t high = first;
  const auto consider = [&](std::size_t i) {
    if (s.points[i].value < s.points[low].value) low = i;
    if (s.points[i].value > s.points[high].value) high = i;
  };
  std::size_t i = first;
  for (; i < last && i % kBlock != 0; ++i) consider(i);
  // Whole blocks by what was kept of them.
  for (; i + kBlock <= last; i += kBlock) {
    consider(s.blockLow[i / kBlock]);
    consider(s.blockHigh[i / kBlock]);
  }
  for (; i < last; ++i) consider(i);
  return {low, high};
}

std::vector<ChartPoint> ChartPoints::thinned(double from, double to, int columns) const {
  const std::vector<ChartPoint>& points = state_->points;
  if (!state_->sorted || columns <= 0 || !(to > from)) return points;
  const auto byX = [](const ChartPoint& p, double x) { return p.x < x; };
  const auto xBefore = [](double x, const ChartPoint& p) { return x < p.x; };
  const std::size_t first =
      static_cast<std::size_t>(std::lower_bound(points.begin(), points.end(), from, byX) - points.begin());
  const std::size_t last =
      static_cast<std::size_t>(std::upper_bound(points.begin(), points.end(), to, xBefore) - points.begin());
  std::vector<ChartPoint> out;
  if (first > 0) out.push_back(points[first - 1]);
  const auto columnCount = static_cast<std::size_t>(columns);
  if (last - first <= 4 * columnCount) {
    out.insert(out.end(), points.begin() + static_cast<std::ptrdiff_t>(first),
               points.begin() + static_cast<std::ptrdiff_t>(last));
  } else {
    out.reserve(4 * columnCount + 2);
    const double width = (to - from) / columns;
    std::size_t begin = first;
    for (std::size_t c = 1; c <= columnCount && begin < last; ++c) {
      // The column's points: those before its right edge (the last column
      // takes the rest, so rounding loses none).
      std::size_t end = last;
      if (c < columnCount) {
        const double edge = from + width * static_cast<double>(c);
        end = static_cast<std::size_t>(std::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(begin),
                                                        points.begin() + static_cast<std::ptrdiff_t>(last), edge, byX) -
                                       points.begin());
      }
      if (end == begin) continue;
      const auto [low, high] = lowAndHigh(begin, end);
      std::size_t picks[4] = {begin, std::min(low, high), std::max(low, high), end - 1};
      std::size_t previous = last;  // none
      for (const std::size_t p : picks) {
        if (p == previous) continue;
        out.push_back(points[p]);
        previous = p;
      }
      begin = end;
    }
  }
  if (last < points.size()) out.push_back(points[last]);
  return out;
}

}  // namespace nephelon
