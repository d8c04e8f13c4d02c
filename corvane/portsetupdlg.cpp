#include "corvane/portsetupdlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows `text` when the list holds it, else nothing (a drop-down list shows
// only its items).
void select(QComboBox* list, const QString& text) { list->setCurrentIndex(list->findText(text, Qt::MatchExactly)); }

}  // namespace

void CInstrumentOptionsDlg::PortList::showPopup() {
  if (onOpening) onOpening();
  QComboBox::showPopup();
}

CInstrumentOptionsDlg::CInstrumentOptionsDlg(std::function<QString(const QString&)> portAvailable, QWidget* parent)
    : QDialog(parent), m_portAvailable(std::move(portAvailable)) {
  setObjectName(QStringLiteral("142"));
  setWindowTitle(QStringLiteral("Communciations Port Setup"));

  m_pPort = new PortList;
  m_pPort->setObjectName(QStringLiteral("1005"));
  for (int n = 1; n <= 6; ++n) m_pPort->addItem(QStringLiteral("COM%1").arg(n));
  m_pPort->onOpening = [this] { OnListOpening(); };
  connect(m_pPort, &QComboBox::activated, this, [this] { OnPortChosen(); });
  m_pBaud = new QComboBox;
  m_pBaud->setObjectName(QStringLiteral("1003"));
  m_pBaud->addItems({QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200")});
  m_pInfo = new QLabel(QStringLiteral("NO communication port open"));
  m_pInfo->setObjectName(QStringLiteral("1006"));
  m_pInfo->setAlignment(Qt::AlignCenter);
  m_pInfo->setMinimumHeight(m_pInfo->fontMetrics().lineSpacing() * 6);

  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("2"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CInstrumentOptionsDlg::accept);

  auto* fields = new QFormLayout;
  fields->addRow(new QLabel(QStringLiteral("Port")), m_pPort);
  fields->addRow(new QLabel(QStringLiteral("Baud Rate")), m_pBaud);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(m_pInfo);
  layout->addLayout(buttons);
}

void CInstrumentOptionsDlg::UpdateData(bool save) {
  if (save) {
    m_strBaud = m_pBaud->currentText();
    m_strPort = m_pPort->currentText();
    m_strInfo = m_pInfo->text();
  } else {
    select(m_pBaud, m_strBaud);
    select(m_pPort, m_strPort);
    m_pInfo->setText(m_strInfo);
  }
}

void CInstrumentOptionsDlg::showEvent(QShowEvent* event) {
  if (!m_bInitialised) {
    m_bInitialised = true;
    UpdateData(false);
  }
  QDialog::showEvent(event);
}

void CInstrumentOptionsDlg::accept() {
  UpdateData(true);
  QDialog::accept();
}

void CInstrumentOptionsDlg::OnListOpening() {
  // The listed ports replace the items; the port text stays chosen when it
  // is one of them.
  m_pPort->clear();
  for (const std::string& name : m_PortNames) m_pPort->addItem(QString::fromStdString(name));
  UpdateData(false);
}

void CInstrumentOptionsDlg::OnPortChosen() {
  const QString chosen = m_pPort->currentText();
  if (chosen == m_strOpenPort) return;
  m_strPort = chosen;
  if (m_portAvailable) m_strInfo = m_portAvailable(chosen);
  UpdateData(false);
}
