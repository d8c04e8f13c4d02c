#include "xbtview/viewerwindow.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <cmath>
#include <limits>

#include "xbtprofile/profilefile.h"
#include "xbtview/soundspeed.h"
#include "xbtview/watchanswers.h"

namespace xbtview {

namespace {

using profileplot::ValueKind;

// A row's value as the plot shows it; NaN (left out) when it cannot be
// shown that way: a sound-velocity probe measures no temperature.
double shownValue(const Drop& drop, const xbtprofile::Row& row, ValueKind kind) {
  if (row.notMeasured) return std::numeric_limits<double>::quiet_NaN();
  if (drop.soundVelocity) return kind == ValueKind::SoundSpeed ? row.value : std::numeric_limits<double>::quiet_NaN();
  return kind == ValueKind::Temperature ? row.value : soundSpeed(row.value, row.depth);
}

profileplot::Trace traceOf(const Drop& drop, ValueKind kind) {
  profileplot::Trace t;
  t.label = drop.title;
  for (const xbtprofile::Row& row : drop.rows) {
    const double v = shownValue(drop, row, kind);
    if (std::isfinite(v)) t.points.emplace_back(v, row.depth);
  }
  return t;
}

}  // namespace

ViewerWindow::ViewerWindow(const QString& host, quint16 port, int keep, QWidget* parent)
    : QMainWindow(parent), book_(keep), link_(xbtclient::ServerKind::Sondrel, host, port) {
  // sondrel restarting: try again after 1 s, then every 2 s.
  link_.setRetry(1000, 2000);
  setWindowTitle(QStringLiteral("xbtview: XBT drops from sondrel at %1:%2").arg(host).arg(port));
  plot_ = new profileplot::ProfilePlot(this);
  plot_->setObjectName(QStringLiteral("plot"));
  plot_->setMarkerShown(true);
  setCentralWidget(plot_);

  QToolBar* tools = addToolBar(QStringLiteral("View"));
  tools->setMovable(false);
  auto* kinds = new QActionGroup(this);
  temperature_ = tools->addAction(QStringLiteral("Temperature"));
  soundSpeed_ = tools->addAction(QStringLiteral("Sound speed"));
  for (QAction* a : {temperature_, soundSpeed_}) {
    a->setCheckable(true);
    kinds->addAction(a);
  }
  temperature_->setChecked(true);
  soundSpeed_->setToolTip(QStringLiteral("Temperature probes: Mackenzie (1981) at salinity 35"));
  connect(temperature_, &QAction::triggered, this, [this] { setValueKind(ValueKind::Temperature); });
  connect(soundSpeed_, &QAction::triggered, this, [this] { setValueKind(ValueKind::SoundSpeed); });
  tools->addSeparator();
  connect(tools->addAction(QStringLiteral("Open profile\u2026")), &QAction::triggered, this, &ViewerWindow::askOpen);
  connect(tools->addAction(QStringLiteral("Export PNG\u2026")), &QAction::triggered, this, [this] { askExport(false); });
  connect(tools->addAction(QStringLiteral("Export SVG\u2026")), &QAction::triggered, this, [this] { askExport(true); });

  connection_ = new QLabel(this);
  connection_->setObjectName(QStringLiteral("connection"));
  dropLabel_ = new QLabel(this);
  dropLabel_->setObjectName(QStringLiteral("drop"));
  statusBar()->addWidget(dropLabel_, 1);
  statusBar()->addPermanentWidget(connection_);
  connection_->setText(link_.stateText());
  connect(&link_, &xbtclient::AsyncLink::stateChanged, this, [this] { connection_->setText(link_.stateText()); });
  connect(&link_, &xbtclient::AsyncLink::connected, this, &ViewerWindow::onConnected);
  connect(&link_, &xbtclient::AsyncLink::frameReceived, this, &ViewerWindow::onFrame);
  showDropText();
  resize(760, 620);
}

QString ViewerWindow::connectionText() const { return connection_->text(); }

QString ViewerWindow::dropText() const { return dropLabel_->text(); }

void ViewerWindow::setValueKind(ValueKind kind) {
  (kind == ValueKind::Temperature ? temperature_ : soundSpeed_)->setChecked(true);
  if (plot_->valueKind() == kind) return;
  plot_->setValueKind(kind);
  redraw();
}

void ViewerWindow::onConnected() {
  ask(kAskData);
  ask(kAskConfiguration);
  ask(kAskCoefficients);
}

void ViewerWindow::onFrame(const std::string& head, const std::string& body) {
  const WatchAnswer answer = readWatchAnswer(head, body);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  switch (answer.kind) {
    case AnswerKind::DataLines:
    case AnswerKind::RecoveredData: {
      const DropBook::Added added = answer.kind == AnswerKind::DataLines ? book_.addLive(body, now) : book_.addRecovered(body, now);
      if (added.started || drawn_ == 0 || added.reordered) {
        if (added.started && answer.kind == AnswerKind::DataLines) {
          // A drop another client set up: what for.
          ask(kAskConfiguration);
          ask(kAskCoefficients);
        }
        redraw();
      } else {
        drawRows(drawn_);
      }
      break;
    }
    case AnswerKind::Configuration:
      if (book_.setProbe(answer.probe)) {
        if (book_.current()->soundVelocity) setValueKind(ValueKind::SoundSpeed);
        redraw();
      }
      break;
    case AnswerKind::Coefficients:
      if (book_.setMaxDepth(answer.maxDepth)) plot_->setExpectedDepth(answer.maxDepth);
      break;
    case AnswerKind::SystemReset:
      book_.endCurrent();
      break;
    case AnswerKind::NoData:
    case AnswerKind::Shutdown:
    case AnswerKind::Other:
      break;
  }
  showDropText();
}

void ViewerWindow::redraw() {
  const ValueKind kind = plot_->valueKind();
  std::vector<profileplot::Trace> kept;
  double deepest = 0;
  for (const Drop& d : book_.kept()) {
    kept.push_back(traceOf(d, kind));
    deepest = std::max(deepest, d.maxDepth);
  }
  plot_->setKeptTraces(std::move(kept));
  plot_->clear();
  drawn_ = 0;
  const Drop* current = book_.current();
  plot_->setCurrentLabel(current ? current->title + QStringLiteral(" (newest)") : QString());
  plot_->setExpectedDepth(current ? current->maxDepth : deepest);
  drawRows(0);
}

void ViewerWindow::drawRows(std::size_t from) {
  const Drop* current = book_.current();
  if (!current) return;
  for (std::size_t i = from; i < current->rows.size(); ++i) {
    const xbtprofile::Row& row = current->rows[i];
    plot_->addPoint(row.depth, shownValue(*current, row, plot_->valueKind()));
  }
  drawn_ = current->rows.size();
}

void ViewerWindow::showDropText() {
  const Drop* d = book_.current();
  if (!d || d->rows.empty()) {
    dropLabel_->setText(book_.kept().empty() ? QStringLiteral("Waiting for a drop") : QStringLiteral("No drop running"));
    return;
  }
  const xbtprofile::Row& last = d->rows.back();
  const QString value = d->soundVelocity ? QStringLiteral("%1 m/s").arg(last.value, 0, 'f', 2)
                                         : QStringLiteral("%1 \u00B0C").arg(last.value, 0, 'f', 3);
  QString text = QStringLiteral("%1: %2 m, %3, %4 lines").arg(d->title).arg(last.depth, 0, 'f', 1).arg(value).arg(d->rows.size());
  if (d->maxDepth > 0) text += QStringLiteral(" (to %1 m)").arg(d->maxDepth, 0, 'f', 0);
  if (last.notMeasured) text += QStringLiteral(", not measured");
  if (d->ended) text += QStringLiteral(", ended");
  dropLabel_->setText(text);
}

bool ViewerWindow::openProfile(const QString& path, QString* error) {
  xbtprofile::SavedProfile p;
  if (!xbtprofile::readProfile(path, &p, error)) return false;
  const bool soundVelocity = p.profile.SoundVelocity();
  Drop d;
  d.probe = p.meta.probe;
  d.soundVelocity = soundVelocity;
  d.maxDepth = p.meta.maxDepth;
  d.firstSeenUtc = p.meta.launchUtc;
  d.title = QFileInfo(path).fileName();
  // The file's rows as they are: a row not measured is kept, not plotted.
  d.rows = p.profile.Rows();
  book_.keepProfile(std::move(d));
  if (soundVelocity && plot_->valueKind() == ValueKind::Temperature && !book_.current()) setValueKind(ValueKind::SoundSpeed);
  redraw();
  showDropText();
  return true;
}

void ViewerWindow::askOpen() {
  const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open a saved profile"), QString(),
                                                    QStringLiteral("XBT profiles (*.csv *.nc);;All files (*)"));
  if (path.isEmpty()) return;
  QString error;
  if (!openProfile(path, &error)) QMessageBox::warning(this, QStringLiteral("xbtview"), error);
}

void ViewerWindow::askExport(bool svg) {
  const QString path = QFileDialog::getSaveFileName(this, svg ? QStringLiteral("Export the plot as SVG") : QStringLiteral("Export the plot as PNG"),
                                                    svg ? QStringLiteral("profile.svg") : QStringLiteral("profile.png"),
                                                    svg ? QStringLiteral("SVG (*.svg)") : QStringLiteral("PNG (*.png)"));
  if (path.isEmpty()) return;
  if (!(svg ? exportSvg(path) : exportPng(path)))
    QMessageBox::warning(this, QStringLiteral("xbtview"), QStringLiteral("Could not write %1").arg(path));
}

}  // namespace xbtview
