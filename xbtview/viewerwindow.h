#pragma once
// xbtview's window: the profile plot of the drop coming in through sondrel
// and of the last drops kept for comparison, a toggle between temperature
// and sound speed, saved profiles opened, the plot exported as PNG or SVG,
// and a status line with the connection's state and the newest depth and
// value.
//
// Lives on the user-interface thread. It owns the watcher's link to
// sondrel (the client library's AsyncLink, which does the socket work and
// tries again after a loss; the window asks the read-only requests) and the drops (DropBook); frames are read with
// watchanswers.h and drawn with profileplot::ProfilePlot.
#include <QMainWindow>
#include <QString>
#include <string>

#include "profileplot/profileplot.h"
#include "xbtclient/asynclink.h"
#include "xbtclient/wiretexts.h"
#include "xbtview/dropbook.h"

class QAction;
class QLabel;

namespace xbtview {

class ViewerWindow : public QMainWindow {
 public:
  // `keep`: how many earlier drops stay on the plot.
  ViewerWindow(const QString& host, quint16 port, int keep, QWidget* parent = nullptr);

  // Connects (and keeps connecting) to sondrel.
  void start() { link_.start(); }
  profileplot::ProfilePlot* plot() const { return plot_; }
  const DropBook& drops() const { return book_; }
  const xbtclient::AsyncLink& link() const { return link_; }
  // The status line's two parts as shown.
  QString connectionText() const;
  QString dropText() const;

  void setValueKind(profileplot::ValueKind kind);
  // A profile written by xbtdrop (CSV or netCDF) kept beside the live drops;
  // false and a reason when it cannot be read.
  bool openProfile(const QString& path, QString* error);
  bool exportPng(const QString& path) { return plot_->savePng(path); }
  bool exportSvg(const QString& path) { return plot_->saveSvg(path); }

 private:
  // Connected: the three read-only requests, answered in this order to
  // this client only. A watcher never sends a continuation or a framework
  // message, so it never takes authority.
  void onConnected();
  void ask(const char* request) { link_.send(wire::kRqst, request); }
  void onFrame(const std::string& head, const std::string& body);
  // The plot from the book: every trace again (a new drop, a toggle, a file).
  void redraw();
  // The current drop's rows from `from` on, to the plot.
  void drawRows(std::size_t from);
  void showDropText();
  void askOpen();
  void askExport(bool svg);

  DropBook book_;
  xbtclient::AsyncLink link_;
  profileplot::ProfilePlot* plot_ = nullptr;
  QLabel* connection_ = nullptr;
  QLabel* dropLabel_ = nullptr;
  QAction* temperature_ = nullptr;
  QAction* soundSpeed_ = nullptr;
  std::size_t drawn_ = 0;  // rows of the current drop on the plot
};

}  // namespace xbtview
