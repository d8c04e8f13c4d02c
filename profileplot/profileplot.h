#pragma once
// ProfilePlot: drops' profiles, depth downwards against temperature (or
// sound speed) across, with labelled axes, a grid and a legend.
//
// Used by nembi's Drop mode (one point per DATA line of the drop) and by the
// live profile viewer xbtview (the drop coming in plus the last drops kept
// for comparison). The owner adds points on the user-interface thread; the
// widget keeps them until clear() (the next drop) and paints itself from
// them.
//
// The current trace is the one addPoint() grows; kept traces, handed over
// whole, are drawn fainter beneath it. Axes grow to hold every point of
// every trace: depth from 0 to the larger of the expected maximum depth and
// the deepest point, the value across from the smallest to the largest
// value seen, on rounded ticks. A legend names the traces that have a label;
// a marker with its text shows the current trace's last point when asked.
#include <QPointF>
#include <QString>
#include <QWidget>
#include <vector>

class QPainter;

namespace profileplot {

// What the horizontal axis shows.
enum class ValueKind { Temperature, SoundSpeed };

// Rounded tick positions covering [lo, hi] with about `wanted` intervals.
struct Axis {
  double lo = 0, hi = 1, step = 1;
};
Axis niceAxis(double lo, double hi, int wanted);

// A whole profile to draw: x value, y depth; its legend text.
struct Trace {
  QString label;
  std::vector<QPointF> points;
};

class ProfilePlot : public QWidget {
 public:
  explicit ProfilePlot(QWidget* parent = nullptr);

  // One sample of the current trace: depth in metres, value in degrees
  // Celsius or metres a second. A value that cannot be drawn is left out.
  void addPoint(double depth, double value);
  // Empties the current trace (the kept ones stay).
  void clear();
  // Depth the axis shows at least (the drop's maximum depth).
  void setExpectedDepth(double metres);
  double expectedDepth() const { return expectedDepth_; }
  void setValueKind(ValueKind kind);
  ValueKind valueKind() const { return kind_; }
  // The current trace: x value, y depth, in the order added.
  const std::vector<QPointF>& points() const { return points_; }
  // The current trace's legend text; empty: no legend entry.
  void setCurrentLabel(const QString& label);
  const QString& currentLabel() const { return currentLabel_; }
  // Earlier profiles drawn fainter, oldest first; replaces those given before.
  void setKeptTraces(std::vector<Trace> traces);
  const std::vector<Trace>& keptTraces() const { return kept_; }
  // A marker on the current trace's last point, labelled with its depth and value.
  void setMarkerShown(bool shown);
  // "<depth> m  <value> <unit>" of the marker as painted; empty when no marker is drawn.
  QString markerText() const;
  // The axis titles as painted.
  QString depthTitle() const;
  QString valueTitle() const;
  // The plot as a PNG (pixels) or SVG (vectors) file of the widget's present
  // size; false when the file cannot be written.
  bool savePng(const QString& path);
  bool saveSvg(const QString& path);

  QSize sizeHint() const override { return {480, 320}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Everything the widget shows, on any painter (the screen, an SVG file).
  void paintPlot(QPainter& painter, const QSize& size) const;

  // The values and depths some points span; `any` false: no point yet.
  struct Extent {
    bool any = false;
    double minValue = 0, maxValue = 0, maxDepth = 0;
    void add(double value, double depth);
    void add(const Extent& other);
  };

  std::vector<QPointF> points_;
  std::vector<Trace> kept_;
  QString currentLabel_;
  double expectedDepth_ = 0;
  Extent extent_, keptExtent_;  // of the current trace, of the kept ones
  bool marker_ = false;
  ValueKind kind_ = ValueKind::Temperature;
};

}  // namespace profileplot
