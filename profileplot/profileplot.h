#pragma once
// ProfilePlot: a drop's profile as it comes in, depth downwards against
// temperature (or sound speed) across, with labelled axes and a grid.
//
// Used by nembi's Drop mode (one point per DATA line of the drop) and meant
// for the live profile viewer. The owner adds points on the user-interface
// thread; the widget keeps them until clear() (the next drop) and paints
// itself from them. Axes grow to hold every point: depth from 0 to the
// larger of the expected maximum depth and the deepest point, the value
// across from the smallest to the largest value seen, on rounded ticks.
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

namespace profileplot {

// What the horizontal axis shows.
enum class ValueKind { Temperature, SoundSpeed };

// Rounded tick positions covering [lo, hi] with about `wanted` intervals.
struct Axis {
  double lo = 0, hi = 1, step = 1;
};
Axis niceAxis(double lo, double hi, int wanted);

class ProfilePlot : public QWidget {
 public:
  explicit ProfilePlot(QWidget* parent = nullptr);

  // One sample: depth in metres, value in degrees Celsius or metres a second.
  void addPoint(double depth, double value);
  void clear();
  // Depth the axis shows at least (the drop's maximum depth).
  void setExpectedDepth(double metres);
  void setValueKind(ValueKind kind);
  ValueKind valueKind() const { return kind_; }
  // x: value, y: depth, in the order added.
  const std::vector<QPointF>& points() const { return points_; }
  // The axis titles as painted.
  QString depthTitle() const;
  QString valueTitle() const;
  // The plot as a PNG file of the widget's present size; false when the
  // file cannot be written.
  bool savePng(const QString& path);

  QSize sizeHint() const override { return {480, 320}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QPointF> points_;
  double expectedDepth_ = 0;
  double minValue_ = 0, maxValue_ = 0, maxDepth_ = 0;
  ValueKind kind_ = ValueKind::Temperature;
};

}  // namespace profileplot
