/*
 * Stores a chart's points in a state that copies share until one of them is changed, and thins
 * them to what a given number of columns can show. Appending also keeps the low and high of fixed
 * blocks at several sizes. To thin a range, firstFrom finds where each column ends and lowAndHigh
 * combines those blocks, so a column's extremes come without reading all its points.
 */
#include "graph/ChartPoints.h"

#include <algorithm>
#include <utility>

namespace nephelon {

ChartPoints::ChartPoints() : state_(std::make_shared<State>()) {}

// Every change in place must go through here first: a state that is shared is copied, so the other
// holders keep their points.
ChartPoints::State& ChartPoints::own() {
  if (state_.use_count() > 1) state_ = std::make_shared<State>(*state_);
  return *state_;
}

void ChartPoints::append(State& s, double x, double value) {
  // Equal x values still count as sorted. Once lost, the flag is not regained by later points, and
  // thinned then stops thinning.
  if (!s.points.empty() && x < s.points.back().x) s.sorted = false;
  const std::size_t i = s.points.size();
  s.points.push_back({x, value});
  const auto at = static_cast<std::uint32_t>(i);
  const ChartPoint point{x, value};
  const auto keep = [&](unsigned shift, std::vector<Extremes>& blocks) {
    // An index that is a multiple of the block size opens a new block, with this point as both low
    // and high. Other points update the last block, so blocks stay complete up to the newest
    // point.
    if ((i & ((std::size_t{1} << shift) - 1)) == 0) {
      blocks.push_back({point, point, at, at});
      return;
    }
    Extremes& e = blocks.back();
    // The strict comparison keeps the earliest of equal values.
    if (value < e.low.value) {
      e.low = point;
      e.lowAt = at;
    }
    if (value > e.high.value) {
      e.high = point;
      e.highAt = at;
    }
  };
  for (std::size_t level = 0; level < kBlockShifts.size(); ++level) keep(kBlockShifts[level], s.blocks[level]);
}

void ChartPoints::add(double x, double value) { append(own(), x, value); }

void ChartPoints::add(double x, double value, QString label) {
  State& s = own();
  // Must run before append, while the size is still the new point's index. Indexes therefore rise,
  // as the binary search in label needs.
  if (!label.isEmpty()) s.labels.push_back({s.points.size(), std::move(label)});
  append(s, x, value);
}

void ChartPoints::add(double x, double value, QString label, qint32 colour) {
  State& s = own();
  // Fills in 0 for earlier points added without a colour: if the first colour comes with point 3,
  // entries 0 to 2 become 0. Later points without one leave the list short, which colour answers
  // with 0.
  s.colours.resize(s.points.size(), 0);
  s.colours.push_back(colour);
  if (!label.isEmpty()) s.labels.push_back({s.points.size(), std::move(label)});
  append(s, x, value);
}

void ChartPoints::reserve(std::size_t points, std::size_t labels) {
  State& s = own();
  s.points.reserve(points);
  s.labels.reserve(labels);
  for (std::size_t level = 0; level < kBlockShifts.size(); ++level) {
    // The extra one is room for a last block that is only partly filled.
    s.blocks[level].reserve((points >> kBlockShifts[level]) + 1);
  }
}

void ChartPoints::shrinkToFit() {
  State& s = own();
  s.points.shrink_to_fit();
  s.labels.shrink_to_fit();
  s.colours.shrink_to_fit();
  for (std::vector<Extremes>& level : s.blocks) level.shrink_to_fit();
}

// A new state instead of emptying the old one, which other copies may still hold.
void ChartPoints::clear() { state_ = std::make_shared<State>(); }

QString ChartPoints::label(std::size_t i) const {
  const std::vector<PointLabel>& labels = state_->labels;
  const auto at = std::lower_bound(labels.begin(), labels.end(), i,
                                   [](const PointLabel& l, std::size_t point) { return l.point < point; });
  return at != labels.end() && at->point == i ? at->text : QString();
}

qint32 ChartPoints::colour(std::size_t i) const { return i < state_->colours.size() ? state_->colours[i] : 0; }

// Covers first up to but not including last. The range must not be empty, because the point at
// first is read as the starting value. Among equal values the earliest position wins.
ChartPoints::Extremes ChartPoints::lowAndHigh(std::size_t first, std::size_t last) const {
  const State& s = *state_;
  const auto firstAt = static_cast<std::uint32_t>(first);
  Extremes found{s.points[first], s.points[first], firstAt, firstAt};
  const auto consider = [&](std::size_t i) {
    const ChartPoint& p = s.points[i];
    if (p.value < found.low.value) {
      found.low = p;
      found.lowAt = static_cast<std::uint32_t>(i);
    }
    if (p.value > found.high.value) {
      found.high = p;
      found.highAt = static_cast<std::uint32_t>(i);
    }
  };
  // Valid only when i starts a block of that level and the whole block lies inside the range.
  const auto block = [&](std::size_t level, std::size_t i) {
    const Extremes& e = s.blocks[level][i >> kBlockShifts[level]];
    if (e.low.value < found.low.value) {
      found.low = e.low;
      found.lowAt = e.lowAt;
    }
    if (e.high.value > found.high.value) {
      found.high = e.high;
      found.highAt = e.highAt;
    }
  };
  const auto size = [](std::size_t level) { return std::size_t{1} << kBlockShifts[level]; };
  const auto startsBlock = [&](std::size_t i, std::size_t level) { return (i & (size(level) - 1)) == 0; };
  // Up: points to the first block's start, blocks of each level to the
  // next level's; then the largest blocks that fit; and down again to the
  // points at the end. Each level reads fewer than eight of its blocks.
  const std::size_t top = kBlockShifts.size() - 1;
  // With block sizes of 8 and 64, say, the range 5 to 150 reads points 5 to 7, small blocks from 8
  // to 63, one large block from 64, small blocks at 128 and 136, then points 144 to 149.
  std::size_t i = first;
  for (; i < last && !startsBlock(i, 0); ++i) consider(i);
  for (std::size_t level = 0; level < top; ++level) {
    for (; i + size(level) <= last && !startsBlock(i, level + 1); i += size(level)) block(level, i);
  }
  for (std::size_t level = top + 1; level-- > 0;) {
    for (; i + size(level) <= last; i += size(level)) block(level, i);
  }
  for (; i < last; ++i) consider(i);
  return found;
}

// Gives the first index in begin to end whose x is not below the given x, or end if there is none.
// The points must be sorted by x.
std::size_t ChartPoints::firstFrom(double x, std::size_t begin, std::size_t end) const {
  // Readings come at a steady interval, so the place is first guessed from
  // the x of both ends, then found galloping out from the guess: a few
  // probes, near one another, instead of a search over the whole range.
  const std::vector<ChartPoint>& points = state_->points;
  if (begin >= end || !(points[begin].x < x)) return begin;
  if (!(points[end - 1].x >= x)) return end;
  const double span = points[end - 1].x - points[begin].x;
  const double share = span > 0 ? (x - points[begin].x) / span : 0;
  std::size_t guess =
      begin + std::min(end - 1 - begin, static_cast<std::size_t>(share * static_cast<double>(end - 1 - begin)));
  // Now points[low].x < x <= points[high].x, narrowed from the guess.
  std::size_t low = begin;
  std::size_t high = end - 1;
  std::size_t step = 1;
  // The step doubles until the place is enclosed. For points at 0, 1, 2 up to 100 and x = 40, the
  // guess is 40; point 39 is already below x, so only 39 is left to search.
  if (points[guess].x < x) {
    low = guess;
    while (low + step < high && points[low + step].x < x) {
      low += step;
      step *= 2;
    }
    high = std::min(high, low + step);
  } else {
    high = guess;
    while (high > low + step && points[high - step].x >= x) {
      high -= step;
      step *= 2;
    }
    low = std::max(low, high > step ? high - step : 0);
  }
  // high itself is left out of the search: its x is known to be large enough, so it is the answer
  // when everything before it is below x.
  const auto at = std::lower_bound(points.begin() + static_cast<std::ptrdiff_t>(low),
                                   points.begin() + static_cast<std::ptrdiff_t>(high), x,
                                   [](const ChartPoint& p, double edge) { return p.x < edge; });
  return static_cast<std::size_t>(at - points.begin());
}

// Points exactly at from and to belong to the range. Unsorted points, no columns or an empty range
// give back all points unthinned.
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
  // The neighbour just outside each end is kept, so that a line runs on to the edge of the view.
  if (first > 0) out.push_back(points[first - 1]);
  const auto columnCount = static_cast<std::size_t>(columns);
  // Thinning keeps up to four points a column, so with 600 columns a range of up to 2400 points is
  // copied whole.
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
      if (c < columnCount) end = firstFrom(from + width * static_cast<double>(c), begin, last);
      if (end == begin) continue;
      const Extremes e = lowAndHigh(begin, end);
      const bool lowFirst = e.lowAt <= e.highAt;
      // In their order, each once: the extremes come from the blocks' own
      // copies, the ends lie beside the points the search just read.
      const std::pair<std::size_t, ChartPoint> picks[4] = {{begin, points[begin]},
                                                           {lowFirst ? e.lowAt : e.highAt, lowFirst ? e.low : e.high},
                                                           {lowFirst ? e.highAt : e.lowAt, lowFirst ? e.high : e.low},
                                                           {end - 1, points[end - 1]}};
      // Serves as "none" because every pick lies before last. Picks are in rising order, so
      // comparing with the previous one finds all repeats: a flat column of several points yields
      // just its first and last.
      std::size_t previous = last;  // none
      for (const auto& [at, point] : picks) {
        if (at == previous) continue;
        out.push_back(point);
        previous = at;
      }
      begin = end;
    }
  }
  if (last < points.size()) out.push_back(points[last]);
  return out;
}

}  // namespace nephelon
