#include "profileplot/profileplot.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

namespace profileplot {

namespace {

const QColor kCurrentColour(0, 70, 160);
// Kept traces, newest first: distinct hues, drawn light.
const QColor kKeptColours[] = {QColor(200, 90, 20), QColor(30, 140, 60), QColor(150, 60, 160), QColor(120, 120, 120),
                               QColor(170, 140, 20)};

QColor keptColour(std::size_t fromNewest) {
  QColor c = kKeptColours[fromNewest % std::size(kKeptColours)];
  c.setAlpha(130);
  return c;
}

}  // namespace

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

void ProfilePlot::Extent::add(double value, double depth) {
  if (!any) {
    any = true;
    minValue = maxValue = value;
    maxDepth = depth;
    return;
  }
  minValue = std::min(minValue, value);
  maxValue = std::max(maxValue, value);
  maxDepth = std::max(maxDepth, depth);
}

void ProfilePlot::Extent::add(const Extent& other) {
  if (!other.any) return;
  add(other.minValue, other.maxDepth);
  add(other.maxValue, other.maxDepth);
}

void ProfilePlot::addPoint(double depth, double value) {
  if (!std::isfinite(depth) || !std::isfinite(value)) return;
  extent_.add(value, depth);
  points_.emplace_back(value, depth);
  update();
}

void ProfilePlot::clear() {
  points_.clear();
  extent_ = {};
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

void ProfilePlot::setCurrentLabel(const QString& label) {
  currentLabel_ = label;
  update();
}

void ProfilePlot::setKeptTraces(std::vector<Trace> traces) {
  kept_ = std::move(traces);
  keptExtent_ = {};
  for (Trace& t : kept_) {
    std::erase_if(t.points, [](const QPointF& p) { return !std::isfinite(p.x()) || !std::isfinite(p.y()); });
    for (const QPointF& p : t.points) keptExtent_.add(p.x(), p.y());
  }
  update();
}

void ProfilePlot::setMarkerShown(bool shown) {
  marker_ = shown;
  update();
}

QString ProfilePlot::markerText() const {
  if (!marker_ || points_.empty()) return {};
  const QPointF& p = points_.back();
  return kind_ == ValueKind::Temperature
             ? QStringLiteral("%1 m  %2 \u00B0C").arg(p.y(), 0, 'f', 1).arg(p.x(), 0, 'f', 3)
             : QStringLiteral("%1 m  %2 m/s").arg(p.y(), 0, 'f', 1).arg(p.x(), 0, 'f', 2);
}

QString ProfilePlot::depthTitle() const { return QStringLiteral("Depth (m)"); }

QString ProfilePlot::valueTitle() const {
  return kind_ == ValueKind::Temperature ? QStringLiteral("Temperature (\u00B0C)") : QStringLiteral("Sound speed (m/s)");
}

bool ProfilePlot::savePng(const QString& path) { return grab().save(path, "PNG"); }

bool ProfilePlot::saveSvg(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QSvgGenerator svg;
  svg.setOutputDevice(&file);
  svg.setSize(size());
  svg.setViewBox(QRect(QPoint(0, 0), size()));
  svg.setResolution(logicalDpiX());
  svg.setTitle(valueTitle() + QStringLiteral(" against depth"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  painter.setFont(font());
  paintPlot(painter, size());
  if (!painter.end()) return false;
  file.close();
  return file.error() == QFileDevice::NoError;
}

void ProfilePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintPlot(painter, size());
}

void ProfilePlot::paintPlot(QPainter& painter, const QSize& size) const {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = painter.fontMetrics();
  const int left = fm.horizontalAdvance(QStringLiteral("00000")) + fm.height() + 8;
  const int top = 2 * fm.height() + 8;
  const QRect area(left, top, std::max(10, size.width() - left - 16), std::max(10, size.height() - top - 10));

  Extent all = extent_;
  all.add(keptExtent_);
  const bool any = all.any;
  double deepest = all.maxDepth;
  // A drop ends on the first line at or below its depth: a last point a
  // little deeper keeps the axis at the depth asked for.
  if (expectedDepth_ > 0 && deepest <= expectedDepth_ * 1.01) deepest = expectedDepth_;
  const Axis depth = niceAxis(0, std::max({expectedDepth_, deepest, 1.0}), 8);
  const Axis value = !any ? (kind_ == ValueKind::Temperature ? niceAxis(0, 30, 6) : niceAxis(1450, 1550, 5))
                          : niceAxis(all.minValue, all.maxValue, 6);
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

  if (!any) return;
  painter.save();
  painter.setClipRect(area.adjusted(-1, -1, 1, 1));
  auto drawTrace = [&](const std::vector<QPointF>& points, const QPen& pen) {
    if (points.empty()) return;
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(px(points.front().x()), py(points.front().y()));
    for (const QPointF& p : points) path.lineTo(px(p.x()), py(p.y()));
    painter.drawPath(path);
  };
  for (std::size_t i = 0; i < kept_.size(); ++i) drawTrace(kept_[i].points, QPen(keptColour(kept_.size() - 1 - i), 1.2));
  drawTrace(points_, QPen(kCurrentColour, 1.5));

  // The marker on the newest point, its text beside it inside the area.
  const QString mark = markerText();
  if (!mark.isEmpty()) {
    const QPointF at(px(points_.back().x()), py(points_.back().y()));
    painter.setPen(QPen(kCurrentColour, 1.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, 4, 4);
    const int w = fm.horizontalAdvance(mark) + 8;
    QRectF box(at.x() + 8, at.y() - fm.height() - 4, w, fm.height() + 4);
    if (box.right() > area.right()) box.moveRight(at.x() - 8);
    if (box.top() < area.top()) box.moveTop(at.y() + 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 220));
    painter.drawRect(box);
    painter.setPen(kCurrentColour);
    painter.drawText(box, Qt::AlignCenter, mark);
  }
  painter.restore();

  // The legend, lower right (where a falling temperature leaves room): the
  // current trace first, then the kept ones from the newest.
  std::vector<std::pair<QString, QPen>> entries;
  if (!currentLabel_.isEmpty()) entries.emplace_back(currentLabel_, QPen(kCurrentColour, 2));
  for (std::size_t i = kept_.size(); i-- > 0;)
    if (!kept_[i].label.isEmpty()) entries.emplace_back(kept_[i].label, QPen(keptColour(kept_.size() - 1 - i), 2));
  if (entries.empty()) return;
  int textWidth = 0;
  for (const auto& e : entries) textWidth = std::max(textWidth, fm.horizontalAdvance(e.first));
  const int line = fm.height() + 2;
  const QRect box(area.right() - textWidth - 40, area.bottom() - static_cast<int>(entries.size()) * line - 10,
                  textWidth + 32, static_cast<int>(entries.size()) * line + 6);
  painter.setPen(QColor(180, 180, 180));
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawRect(box);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int y = box.top() + 3 + static_cast<int>(i) * line;
    painter.setPen(entries[i].second);
    painter.drawLine(box.left() + 6, y + line / 2, box.left() + 22, y + line / 2);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(box.left() + 28, y + fm.ascent() + 1), entries[i].first);
  }
}

}  // namespace profileplot
