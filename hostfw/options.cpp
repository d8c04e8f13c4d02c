#include "hostfw/options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr char kServerTestMode[] = "Server Test Mode";
constexpr char kControllerTestMode[] = "Controller Test Mode";
constexpr char kFormatLabel[] = "Choose a server message format";

}  // namespace

COptions::COptions(hostfw::OptionsLayout layout, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("140"));
  setWindowTitle(QStringLiteral("Options"));
  const bool grouped = layout == hostfw::OptionsLayout::Grouped;

  m_pServerTestMode = new QCheckBox(grouped ? QString::fromLatin1(kServerTestMode) : QString());
  m_pServerTestMode->setObjectName(QStringLiteral("1000"));
  m_pControllerTestMode = new QCheckBox(grouped ? QString::fromLatin1(kControllerTestMode) : QString());
  m_pControllerTestMode->setObjectName(QStringLiteral("1008"));
  m_pFormat = new QComboBox;
  m_pFormat->setObjectName(QStringLiteral("1009"));
  m_pFormat->addItems({QStringLiteral("ASCII"), QStringLiteral("Binary")});  // sorted
  connect(m_pServerTestMode, &QCheckBox::clicked, this, [this] { OnTestModeClicked(); });
  connect(m_pControllerTestMode, &QCheckBox::clicked, this, [this] { OnTestModeClicked(); });
  connect(m_pFormat, &QComboBox::activated, this, [this] { OnFormatChosen(); });

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &COptions::accept);
  if (grouped) {
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("2"));
    connect(cancel, &QPushButton::clicked, this, &COptions::reject);
  }

  m_pProgramArea = new QVBoxLayout;
  auto* layoutAll = new QVBoxLayout(this);
  if (grouped) {
    auto* data = new QGroupBox(QStringLiteral("Data"));
    auto* dataLayout = new QVBoxLayout(data);
    dataLayout->addWidget(new QLabel(QString::fromLatin1(kFormatLabel)));
    dataLayout->addWidget(m_pFormat);
    auto* diagnostics = new QGroupBox(QStringLiteral("Diagnostics"));
    auto* diagnosticsLayout = new QVBoxLayout(diagnostics);
    diagnosticsLayout->addWidget(m_pServerTestMode);
    diagnosticsLayout->addWidget(m_pControllerTestMode);
    layoutAll->addLayout(m_pProgramArea);
    layoutAll->addWidget(data);
    layoutAll->addWidget(diagnostics);
  } else {
    auto* grid = new QGridLayout;
    // Each box on its own, its label beside it.
    grid->addWidget(m_pServerTestMode, 0, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QString::fromLatin1(kServerTestMode)), 0, 1);
    grid->addWidget(m_pControllerTestMode, 1, 0, Qt::AlignLeft);
    grid->addWidget(new QLabel(QString::fromLatin1(kControllerTestMode)), 1, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(QString::fromLatin1(kFormatLabel)), 2, 0, 1, 2);
    grid->addWidget(m_pFormat, 3, 0, 1, 2);
    layoutAll->addLayout(grid);
    layoutAll->addLayout(m_pProgramArea);
  }
  layoutAll->addWidget(buttons);
}

void COptions::AddDataExchange(std::function<void(bool save)> exchange) { m_exchanges.push_back(std::move(exchange)); }

void COptions::UpdateData(bool save) {
  if (save) {
    m_bServerTestMode = m_pServerTestMode->isChecked() ? 1 : 0;
    m_bControllerTestMode = m_pControllerTestMode->isChecked() ? 1 : 0;
    m_strMsgFormat = m_pFormat->currentText();
  } else {
    m_pServerTestMode->setChecked(m_bServerTestMode != 0);
    m_pControllerTestMode->setChecked(m_bControllerTestMode != 0);
    const int index = m_pFormat->findText(m_strMsgFormat, Qt::MatchFixedString);  // without regard to case
    if (index >= 0) m_pFormat->setCurrentIndex(index);
  }
  for (const auto& exchange : m_exchanges) exchange(save);
}

void COptions::showEvent(QShowEvent* event) {
  if (!m_bInitialised) {
    m_bInitialised = true;
    UpdateData(false);
  }
  QDialog::showEvent(event);
}

void COptions::accept() {
  UpdateData(true);
  QDialog::accept();
}

void COptions::OnTestModeClicked() {
  // Checking or unchecking a test mode reads every control and puts the
  // format back to ASCII.
  UpdateData(true);
  m_strMsgFormat = QStringLiteral("ASCII");
  UpdateData(false);
}

void COptions::OnFormatChosen() {
  if (m_bServerTestMode == 1 || m_bControllerTestMode == 1) {
    // Held at ASCII: the choice is undone.
    m_strMsgFormat = QStringLiteral("ASCII");
    UpdateData(false);
    return;
  }
  UpdateData(true);
}
