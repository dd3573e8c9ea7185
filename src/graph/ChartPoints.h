#pragma once
// The points of a chart series, with the labels and colours some of them
// carry, kept as compactly as a graph of ten years of readings needs: a
// point is its two numbers, and a label (an hour's time, a day's date) is
// kept only for the points that have one.
//
// Copies share one store, which is copied at the first change made while
// another copy holds it: a drawing keeps the points it draws for as long as
// it needs them, whatever the model does meanwhile, at no cost.
//
// As points are added the store keeps the lowest and the highest point of
// each block of 32 points, of 256, of 2048 and of 16384, so that thinning a
// range of points to the pixel columns it is drawn in reads a few dozen
// values per column, not every point.

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nephelon {

struct ChartPoint {
  double x = 0;
  double value = 0;
};

struct PointLabel {
  std::size_t point = 0;  // the point's position in its series
  QString text;
};

class ChartPoints {
 public:
  using const_iterator = std::vector<ChartPoint>::const_iterator;

  ChartPoints();
  // Copies share; a move is a copy too, so no holder is ever left empty.
  ChartPoints(const ChartPoints&) = default;
  ChartPoints& operator=(const ChartPoints&) = default;
  ~ChartPoints() = default;

  void add(double x, double value);
  // A point with a label; an empty label is none.
  void add(double x, double value, QString label);
  // A point with a label and a colour of its own (a bar's, a spoke's).
  void add(double x, double value, QString label, qint32 colour);
  // Room for points to come, and for labels of as many of them.
  void reserve(std::size_t points, std::size_t labels = 0);
  // Gives back the room kept for points to come: a series read row by row
  // ends with up to twice the room it fills.
  void shrinkToFit();
  void clear();

  [[nodiscard]] std::size_t size() const { return state_->points.size(); }
  [[nodiscard]] bool empty() const { return state_->points.empty(); }
  [[nodiscard]] const ChartPoint& operator[](std::size_t i) const { return state_->points[i]; }
  [[nodiscard]] const ChartPoint& at(std::size_t i) const { return state_->points.at(i); }
  [[nodiscard]] const ChartPoint& front() const { return state_->points.front(); }
  [[nodiscard]] const ChartPoint& back() const { return state_->points.back(); }
  [[nodiscard]] const_iterator begin() const { return state_->points.begin(); }
  [[nodiscard]] const_iterator end() const { return state_->points.end(); }

  // The label of point i; empty when it has none.
  [[nodiscard]] QString label(std::size_t i) const;
  // The labelled points, in the order of their points.
  [[nodiscard]] const std::vector<PointLabel>& labels() const { return state_->labels; }
  // The colour of point i; 0 when it has none of its own.
  [[nodiscard]] qint32 colour(std::size_t i) const;
  // True while every point's x is at least the one before it.
  [[nodiscard]] bool sorted() const { return state_->sorted; }

  // The points to draw x from `from` to `to` across `columns` pixel columns:
  // every point there, when there are few enough to draw each (up to four a
  // column); else, for each column in turn, its first, lowest, highest and
  // last point in their order, so no peak is lost. The nearest point beyond
  // each end comes too, so the line runs on to the plot's edges. Points out
  // of x order are given whole.
  [[nodiscard]] std::vector<ChartPoint> thinned(double from, double to, int columns) const;

  // Points per block of each level of lowest and highest points kept, as
  // powers of two: 32, 256, 2048 and 16384 (a position's block is a shift
  // away, not a division, and thinning takes one for every block it reads).
  static constexpr std::array<unsigned, 4> kBlockShifts{5, 8, 11, 14};

 private:
  // The lowest and the highest point of a run of points, with their
  // positions.
  struct Extremes {
    ChartPoint low;
    ChartPoint high;
    std::uint32_t lowAt;
    std::uint32_t highAt;
  };
  struct State {
    std::vector<ChartPoint> points;
    std::vector<PointLabel> labels;
    std::vector<qint32> colours;  // empty, or up to each point that has one
    // The lowest and highest point of each block begun, kept whole, so a
    // column is thinned from one array read in order instead of points
    // fetched from afar.
    std::array<std::vector<Extremes>, kBlockShifts.size()> blocks;
    bool sorted = true;
  };

  // The store, copied first while another copy shares it.
  State& own();
  void append(State& s, double x, double value);
  // The position of the first point from begin before end whose x is x or
  // more; end if none is.
  [[nodiscard]] std::size_t firstFrom(double x, std::size_t begin, std::size_t end) const;
  // The lowest and the highest point in [first, last), the first of equals.
  [[nodiscard]] Extremes lowAndHigh(std::size_t first, std::size_t last) const;

  std::shared_ptr<State> state_;
};

}  // namespace nephelon
