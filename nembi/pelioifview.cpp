#include "nembi/pelioifview.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "nembi/logtrim.h"
#include "profileplot/profileplot.h"

namespace {

template <class T>
T* make(QWidget* parent, int id, const QString& caption, const QRect& at) {
  auto* w = new T(parent);
  w->setObjectName(QString::number(id));
  if constexpr (std::is_same_v<T, QGroupBox>)
    w->setTitle(caption);
  else if constexpr (!std::is_same_v<T, QPlainTextEdit>)
    w->setText(caption);
  w->setGeometry(at);
  return w;
}

// A label shows a CR as a line break, as the form's texts do.
QString shown(const QString& text) {
  QString s = text;
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

}  // namespace

CPelioIFView::CPelioIFView(QWidget* parent, const char* library) : QWidget(parent), m_link(library) {
  setObjectName(QStringLiteral("101"));
  buildForm();
  m_timers.setTimerHandler([this](unsigned id) { onTimer(id); });
}

CPelioIFView::~CPelioIFView() { m_timers.killAllTimers(); }

void CPelioIFView::buildForm() {
  // IP management.
  m_g1037 = make<QGroupBox>(this, 1037, {}, {10, 5, 760, 255});
  m_t1029 = make<QLabel>(this, 1029, QStringLiteral("Bandu IP address configuration"), {20, 20, 740, 50});
  m_t1029->setAlignment(Qt::AlignCenter);
  m_t1028 = make<QLabel>(this, 1028, QStringLiteral("Bandu IP address configuration"), {20, 75, 740, 70});
  m_t1028->setAlignment(Qt::AlignCenter);
  m_t1028->setWordWrap(true);
  m_statusText = m_t1028->text();
  m_r1033 = make<QRadioButton>(this, 1033, QStringLiteral("DHCP"), {60, 155, 120, 24});
  m_r1036 = make<QRadioButton>(this, 1036, QStringLiteral("Static IP"), {60, 185, 120, 24});
  m_r1033->setAutoExclusive(false);
  m_r1036->setAutoExclusive(false);
  m_t1042 = make<QLabel>(this, 1042, QStringLiteral("DHCP IP address = "), {200, 155, 400, 24});
  m_e1041 = make<QLineEdit>(this, 1041, {}, {200, 185, 180, 24});
  m_b1023 = make<QPushButton>(this, 1023, QStringLiteral("Custom Run"), {480, 220, 120, 30});
  m_b1025 = make<QPushButton>(this, 1025, QStringLiteral("&Next"), {620, 220, 120, 30});
  m_r1033->hide();
  m_r1036->hide();
  connect(m_b1025, &QPushButton::clicked, this, [this] { OnNext(); });
  connect(m_b1023, &QPushButton::clicked, this, [this] { OnCustomRun(); });
  connect(m_r1033, &QRadioButton::clicked, this, [this] { onDhcpClicked(); });
  connect(m_r1036, &QRadioButton::clicked, this, [this] { onStaticClicked(); });
  connect(m_e1041, &QLineEdit::textChanged, this, [this] { onAddressChanged(); });

  // Drop.
  m_g1038 = make<QGroupBox>(this, 1038, QStringLiteral("Do a drop"), {10, 5, 760, 315});
  m_b1019 = make<QPushButton>(this, 1019, QStringLiteral("Start new drop"), {25, 35, 150, 30});
  m_b1020 = make<QPushButton>(this, 1020, QStringLiteral("Stop"), {25, 75, 150, 30});
  m_t1021 = make<QLabel>(this, 1021, {}, {25, 120, 200, 30});
  m_t1021->setAlignment(Qt::AlignCenter);
  m_savePlot = new QPushButton(QStringLiteral("Save plot as PNG..."), this);
  m_savePlot->setObjectName(QStringLiteral("savePlot"));
  m_savePlot->setGeometry(25, 165, 150, 30);
  m_plot = new profileplot::ProfilePlot(this);
  m_plot->setObjectName(QStringLiteral("plot"));
  m_plot->setGeometry(240, 22, 520, 290);
  connect(m_b1019, &QPushButton::clicked, this, [this] { startNewDrop(); });
  connect(m_b1020, &QPushButton::clicked, this, [this] { stopDrop(); });
  connect(m_savePlot, &QPushButton::clicked, this, [this] { savePlotAs(); });
  m_t1022 = make<QLabel>(this, 1022, {}, {20, 324, 600, 22});

  // Functions.
  m_g1039 = make<QGroupBox>(this, 1039, QStringLiteral("Pelio Bandu Functions"), {10, 5, 760, 315});
  const std::vector<std::pair<int, const char*>> buttons = {
      {1005, "P0queryPelio()"}, {1027, "P0queryBusb()"}, {1024, "P0queryBnet()"},   {1006, "P1config(.....)"},
      {1007, "P2preloadChk()"}, {1008, "P3insertChk()"}, {1009, "P4prelaunchChk()"}, {1010, "P5launch()"},
      {1001, "RQSTcoeffi()"},   {1002, "RQSTconfig()"},  {1003, "RQSThardware()"},   {1004, "RQSTdata()"},
      {1011, "ReadMsg()"},      {1012, "Start ReadMsg()"}, {1013, "Abort()"}};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const int column = static_cast<int>(i) / 5, row = static_cast<int>(i) % 5;
    const int id = buttons[i].first;
    m_bench[id] = make<QPushButton>(this, id, QString::fromLatin1(buttons[i].second),
                                    {40 + column * 245, 35 + row * 55, 210, 34});
    connect(m_bench[id], &QPushButton::clicked, this, [this, id] { onBenchButton(id); });
  }

  m_g1040 = make<QGroupBox>(this, 1040, QStringLiteral("Custom Run"), {0, 0, 10, 10});
  m_g1040->hide();

  m_log1000 = make<QPlainTextEdit>(this, 1000, {}, {0, 350, 760, 300});
  m_log1000->setReadOnly(true);
  m_log1000->setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CPelioIFView::OnInitialUpdate() {
  m_t1028->setFont(QFont(QStringLiteral("Arial"), 10));
  m_t1021->setFont(QFont(QStringLiteral("Arial"), 10));
  m_t1029->setFont(QFont(QStringLiteral("Arial"), 12));
  setStatus(QStringLiteral("Begin"));
  m_coeffA = 6.691;
  m_coeffB = 0.00225;
  m_maxDepth = 760.0;
  m_probeType = nembi::probeIndex(QStringLiteral("DEEPBLUE"));
  m_deviceLocation = 1;
  m_plot->setExpectedDepth(m_maxDepth);
  m_link.LoadPelioLib();
  OnIpManagement();
  m_b1025->setEnabled(false);
  m_state = 0;
  m_statusCommand = 2;
}

void CPelioIFView::setStatus(const QString& text) {
  m_statusText = text;
  m_t1028->setText(shown(text));
}

void CPelioIFView::setStatusCentred(bool centred) {
  m_t1028->setAlignment(centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
}

QString CPelioIFView::TitleText() const { return m_t1029->text(); }
QString CPelioIFView::DropStatus() const { return m_t1021->text(); }
QString CPelioIFView::DataLine() const { return m_t1022->text(); }

void CPelioIFView::AddToLog(const QString& text) {
  if (text.isEmpty()) return;
  const qsizetype before = m_log.size();
  const qsizetype added = text.size() + 2 > nembi::kLogLimit ? 25 : text.size() + 2;
  nembi::appendLogLine(&m_log, text);
  // The box shows line breaks (a CR alone inside a logged command too);
  // after a trim it is filled anew.
  if (m_log.size() != before + added) {
    QString all = shown(m_log);
    if (all.endsWith(QLatin1Char('\n'))) all.chop(1);
    m_log1000->setPlainText(all);
  } else {
    QString line = shown(m_log.mid(before));
    if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
    m_log1000->appendPlainText(line);
  }
  m_log1000->verticalScrollBar()->setValue(m_log1000->verticalScrollBar()->maximum());
}

void CPelioIFView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_log1000->setGeometry(0, 350, std::max(0, width() - 20), std::max(0, height() - 370));
}

void CPelioIFView::resizeMain(int width, int height) {
  if (QWidget* main = window(); main != this) main->resize(width, height);
}

void CPelioIFView::setWizardInputsVisible(bool visible) {
  m_e1041->setVisible(visible);
  m_t1042->setVisible(visible);
  m_r1033->setVisible(visible);
  m_r1036->setVisible(visible);
}

void CPelioIFView::setWizardInputsEnabled(bool enabled) {
  m_e1041->setEnabled(enabled);
  m_t1042->setEnabled(enabled);
  m_r1033->setEnabled(enabled);
  m_r1036->setEnabled(enabled);
}

void CPelioIFView::setBenchVisible(bool visible) {
  m_g1039->setVisible(visible);
  for (auto& [id, button] : m_bench) button->setVisible(visible);
}

void CPelioIFView::setWizardVisible(bool visible) {
  m_g1037->setVisible(visible);
  m_t1028->setVisible(visible);
  m_t1029->setVisible(visible);
  m_b1023->setVisible(visible);
  m_b1025->setVisible(visible);
  if (!visible) setWizardInputsVisible(false);
}

void CPelioIFView::OnIpManagement() {
  m_g1038->hide();
  m_b1019->hide();
  m_b1020->hide();
  m_t1021->hide();
  m_plot->hide();
  m_savePlot->hide();
  setBenchVisible(false);
  m_log1000->hide();
  setWizardInputsVisible(false);
  m_g1037->show();
  m_t1028->show();
  m_t1029->show();
  m_b1023->setText(QStringLiteral("Start"));
  m_b1023->show();
  m_b1025->show();
  resizeMain(780, 360);
}

void CPelioIFView::OnDrop() {
  m_g1038->show();
  m_b1019->show();
  m_b1020->show();
  m_t1021->show();
  m_plot->show();
  m_savePlot->show();
  m_log1000->show();
  setBenchVisible(false);
  setWizardVisible(false);
  resizeMain(781, 750);
  resizeMain(780, 750);
}

void CPelioIFView::OnFunctions() {
  m_g1038->hide();
  m_b1019->hide();
  m_b1020->hide();
  m_t1021->hide();
  m_plot->hide();
  m_savePlot->hide();
  setBenchVisible(true);
  m_log1000->show();
  setWizardVisible(false);
  resizeMain(781, 750);
  resizeMain(780, 750);
}

void CPelioIFView::OnExit() {
  stopTimer(&m_waitTimer);
  stopTimer(&m_probeTimer);
  stopTimer(&m_stepTimer);
  stopTimer(&m_statusTimer);
  stopTimer(&m_applyTimer);
  m_link.Close();
  m_link.Release();
}

void CPelioIFView::stopTimer(unsigned* timer) {
  if (*timer) m_timers.killTimer(*timer);
  if (*timer == kTimerStatus) m_statusTimer = 0;
  if (timer == &m_statusTimer && m_stepTimer == kTimerStatus) m_stepTimer = 0;
  *timer = 0;
}

void CPelioIFView::onTimer(unsigned id) {
  switch (id) {
    case kTimerRead:
      // One window timer serves both: reading first, then the drop.
      if (m_readTimer == kTimerRead) onReadTick();
      if (m_dropTimer == kTimerRead) onDropTick();
      break;
    case kTimerProbe: onProbeTimer(); break;
    case kTimerMenu: onMenuTimer(); break;
    case kTimerWait: onWaitTimer(); break;
    case kTimerStatus: onStatusTimer(); break;
    case kTimerApply: onApplyTimer(); break;
    default: break;
  }
}
