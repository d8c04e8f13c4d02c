#include "hostfw/consoledlg.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <vector>

#include "hostfw/ctrllink.h"

namespace hostfw {

void ReadConsoleValues(ConsoleValues& values, bool full) {
  CCtrlLink link;
  values.port = link.GetPortNo();
  values.clients = link.GetNoOfClients();
  values.pending = link.GetPendingCount();
  if (full) values.hostName = QString::fromLatin1(link.GetHostName().c_str());
  values.clientList.clear();
  // From the first client until it comes round again (or the walk fails,
  // or the list changed under it).
  std::vector<int> seen;
  bool first = true;
  while (link.StatusStep(first) == 1 && link.m_nClientId > 0) {
    if (std::find(seen.begin(), seen.end(), link.m_nClientId) != seen.end()) break;
    seen.push_back(link.m_nClientId);
    values.clientList +=
        ClientListLine(link.m_nClientId, link.m_tConnect, link.m_nFramesReceived, link.m_nFramesSent);
    first = false;
  }
}

QString ClientListLine(int id, std::int64_t connectTime, int framesFrom, int framesTo) {
  char time[32] = "";
  const std::time_t t = static_cast<std::time_t>(connectTime);
  std::tm local{};
  if (localtime_r(&t, &local)) std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return QString::asprintf("client %2d\t%10s\t%10d\t\t\t%7d\r\n", id, time, framesFrom, framesTo);
}

QStringList ConsoleValueLines(const ConsoleValues& values) {
  QStringList lines;
  lines << QStringLiteral("Host name = ") + values.hostName
        << QString::asprintf("Server Socket Port Number = %5d", values.port)
        << QString::asprintf("Number of clients = %5d", values.clients)
        << QString::asprintf("Number of pending messages = %5d", values.pending)
        << QString::fromLatin1(kClientListHeader);
  for (const QString& line : values.clientList.split(QLatin1String("\r\n"), Qt::SkipEmptyParts)) lines << line;
  return lines;
}

int HideAfterFromText(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && !text[i].isDigit()) ++i;
  if (i == text.size()) return 120;
  long value = 0;
  for (; i < text.size() && text[i].isDigit(); ++i) value = std::min(value * 10 + text[i].digitValue(), 1000000L);
  return static_cast<int>(value);
}

}  // namespace hostfw

namespace {

// A combo box that tells when its list opens and closes.
class ListCombo : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onOpened;
  std::function<void()> onClosed;

  void showPopup() override {
    if (onOpened) onOpened();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (onClosed) onClosed();
  }
};

QLabel* ValueLabel(const char* id) {
  auto* label = new QLabel;
  label->setObjectName(QLatin1String(id));
  label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return label;
}

}  // namespace

CConsoleDlg::CConsoleDlg(const QString& caption, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("136"));
  setWindowTitle(caption);

  auto* combo = new ListCombo;
  combo->setObjectName(QStringLiteral("1001"));
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems({QStringLiteral("5 sec"), QStringLiteral("10 sec"), QStringLiteral("20 sec"), QStringLiteral("never")});
  combo->onOpened = [this] { OnListOpened(); };
  combo->onClosed = [this] { OnListClosed(); };
  connect(combo, &QComboBox::activated, this, [this] { m_bChosen = true; });
  connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { UpdateData(true); });
  m_pHideAfter = combo;

  m_pHostName = ValueLabel("1013");
  m_pPort = ValueLabel("1004");
  m_pClients = ValueLabel("1005");
  m_pPending = ValueLabel("1006");

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Hide Window After"), m_pHideAfter);
  form->addRow(QStringLiteral("Host name = "), m_pHostName);
  form->addRow(QStringLiteral("Server Socket Port Number = "), m_pPort);
  form->addRow(QStringLiteral("Number of clients = "), m_pClients);
  form->addRow(QStringLiteral("Number of pending messages = "), m_pPending);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  m_pHeader = new QLineEdit;
  m_pHeader->setObjectName(QStringLiteral("1002"));
  m_pHeader->setReadOnly(true);
  m_pHeader->setFont(fixed);
  m_pClientList = new QPlainTextEdit;
  m_pClientList->setObjectName(QStringLiteral("1003"));
  m_pClientList->setReadOnly(true);
  m_pClientList->setFont(fixed);
  m_pClientList->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* group = new QGroupBox(QStringLiteral("Client List"));
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(m_pHeader);
  groupLayout->addWidget(m_pClientList);

  auto* close = new QPushButton(QStringLiteral("&Console Close"));
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, [this] { CloseConsole(); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(560, 380);

  m_timer.setTimerHandler([this](unsigned id) {
    if (id == kTimerRefresh && m_nRefreshState == kRefreshOnTimer) Refresh(false);
  });
}

CConsoleDlg::~CConsoleDlg() { m_timer.killAllTimers(); }

void CConsoleDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_bOpened) return;
  m_bOpened = true;
  Refresh(true);
  m_timer.setTimer(kTimerRefresh, 500);
}

void CConsoleDlg::done(int result) {
  m_timer.killTimer(kTimerRefresh);
  QDialog::done(result);
}

void CConsoleDlg::Refresh(bool full) {
  hostfw::ConsoleValues values;
  hostfw::ReadConsoleValues(values, full);
  m_nPort = values.port;
  m_nClients = values.clients;
  m_nPending = values.pending;
  if (full) {
    m_strHostName = values.hostName;
    m_strHeader = QString::fromLatin1(hostfw::kClientListHeader);
    m_nRefreshState = kRefreshOnTimer;
  }
  m_strClientList = values.clientList;
  UpdateData(false);
}

void CConsoleDlg::UpdateData(bool save) {
  if (save) {
    m_strHideAfter = m_pHideAfter->currentText();
    return;
  }
  if (m_pHideAfter->currentText() != m_strHideAfter) {
    // A text that is one of the items selects it, so that the box does not
    // take the text for a new choice later.
    const int item = m_pHideAfter->findText(m_strHideAfter);
    if (item >= 0) m_pHideAfter->setCurrentIndex(item);
    m_pHideAfter->setEditText(m_strHideAfter);
  }
  m_pHostName->setText(m_strHostName);
  m_pPort->setText(QString::asprintf("%5d", m_nPort));
  m_pClients->setText(QString::asprintf("%5d", m_nClients));
  m_pPending->setText(QString::asprintf("%5d", m_nPending));
  m_pHeader->setText(m_strHeader);
  QString list = m_strClientList;
  list.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (list.endsWith(QLatin1Char('\n'))) list.chop(1);
  if (m_pClientList->toPlainText() != list) m_pClientList->setPlainText(list);
}

void CConsoleDlg::CloseConsole() {
  UpdateData(true);
  accept();
}

void CConsoleDlg::OnListOpened() {
  // The refresh must not overwrite the user's choice.
  m_nRefreshState = kRefreshPaused;
  m_bChosen = false;
}

void CConsoleDlg::OnListClosed() {
  // A choice from the list is reported after the list has closed: decide
  // once that has happened.
  QMetaObject::invokeMethod(this, [this] { AfterListClosed(); }, Qt::QueuedConnection);
}

void CConsoleDlg::AfterListClosed() {
  if (m_bChosen) return;  // a choice leaves the refresh paused until the console closes
  UpdateData(true);
  m_nRefreshState = kRefreshOnTimer;
}
