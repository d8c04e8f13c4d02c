#include "profileplot/profileplot.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace profileplot {

Axis niceAxis(double lo, double hi, int wanted) {
  if (!(hi > lo)) {  // one value (or none): a unit span around it
    lo = std::floor(lo) - (lo == std::floor(lo) ? 1 : 0);
    hi = lo + 2;
  }
  const double raw = (hi - lo) / std::max(wanted, 1);
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * magnitude;
    if (step >= raw) break;
  }
  return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

ProfilePlot::ProfilePlot(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void ProfilePlot::addPoint(double depth, double value) {
  if (!std::isfinite(depth) || !std::isfinite(value)) return;
  if (points_.empty()) {
    minValue_ = maxValue_ = value;
    maxDepth_ = depth;
  } else {
    minValue_ = std::min(minValue_, value);
    maxValue_ = std::max(maxValue_, value);
    maxDepth_ = std::max(maxDepth_, depth);
  }
  points_.emplace_back(value, depth);
  update();
}

void ProfilePlot::clear() {
  points_.clear();
  update();
}

void ProfilePlot::setExpectedDepth(double metres) {
  expectedDepth_ = std::isfinite(metres) ? std::max(0.0, metres) : 0;
  update();
}

void ProfilePlot::setValueKind(ValueKind kind) {
  kind_ = kind;
  update();
}

QString ProfilePlot::depthTitle() const { return QStringLiteral("Depth (m)"); }

QString ProfilePlot::valueTitle() const {
  return kind_ == ValueKind::Temperature ? QStringLiteral("Temperature (\u00B0C)") : QStringLiteral("Sound speed (m/s)");
}

bool ProfilePlot::savePng(const QString& path) { return grab().save(path, "PNG"); }

void ProfilePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = painter.fontMetrics();
  const int left = fm.horizontalAdvance(QStringLiteral("00000")) + fm.height() + 8;
  const int top = 2 * fm.height() + 8;
  const QRect area(left, top, std::max(10, width() - left - 16), std::max(10, height() - top - 10));

  const double deepest = std::max({expectedDepth_, points_.empty() ? 0.0 : maxDepth_, 1.0});
  const Axis depth = niceAxis(0, deepest, 8);
  const Axis value = points_.empty() ? (kind_ == ValueKind::Temperature ? niceAxis(0, 30, 6) : niceAxis(1450, 1550, 5))
                                     : niceAxis(minValue_, maxValue_, 6);
  auto px = [&](double v) { return area.left() + (v - value.lo) / (value.hi - value.lo) * area.width(); };
  auto py = [&](double z) { return area.top() + (z - depth.lo) / (depth.hi - depth.lo) * area.height(); };
  auto label = [](double v, double step) {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return QString::number(v, 'f', decimals);
  };

  // Grid, ticks and tick labels: value along the top, depth down the left.
  painter.setPen(QColor(225, 225, 225));
  for (double v = value.lo; v <= value.hi + value.step / 2; v += value.step)
    painter.drawLine(QPointF(px(v), area.top()), QPointF(px(v), area.bottom()));
  for (double z = depth.lo; z <= depth.hi + depth.step / 2; z += depth.step)
    painter.drawLine(QPointF(area.left(), py(z)), QPointF(area.right(), py(z)));
  painter.setPen(Qt::black);
  painter.drawRect(area);
  for (double v = value.lo; v <= value.hi + value.step / 2; v += value.step) {
    const QString t = label(v, value.step);
    painter.drawText(QPointF(px(v) - fm.horizontalAdvance(t) / 2.0, area.top() - 4), t);
  }
  for (double z = depth.lo; z <= depth.hi + depth.step / 2; z += depth.step) {
    const QString t = label(z, depth.step);
    painter.drawText(QPointF(area.left() - 4 - fm.horizontalAdvance(t), py(z) + fm.ascent() / 2.0), t);
  }
  // Axis titles.
  const QString vt = valueTitle();
  painter.drawText(QPointF(area.center().x() - fm.horizontalAdvance(vt) / 2.0, fm.ascent() + 2), vt);
  painter.save();
  painter.translate(fm.ascent() + 2, area.center().y() + fm.horizontalAdvance(depthTitle()) / 2.0);
  painter.rotate(-90);
  painter.drawText(QPointF(0, 0), depthTitle());
  painter.restore();

  if (points_.empty()) return;
  painter.setClipRect(area.adjusted(-1, -1, 1, 1));
  painter.setPen(QPen(QColor(0, 70, 160), 1.5));
  QPainterPath path;
  path.moveTo(px(points_.front().x()), py(points_.front().y()));
  for (const QPointF& p : points_) path.lineTo(px(p.x()), py(p.y()));
  painter.drawPath(path);
}

}  // namespace profileplot
