#include "sondrel/counttimedlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CCountTimeDlg::CCountTimeDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("143"));
  setWindowTitle(QStringLiteral("Time stamp"));

  auto* text = new QLabel(QStringLiteral("Time variable in data output refers to:"));
  text->setAlignment(Qt::AlignCenter);
  m_pSample = new QCheckBox(QString::fromLatin1(kSample));
  m_pSample->setObjectName(QStringLiteral("1002"));
  m_pProcess = new QCheckBox(QString::fromLatin1(kProcess));
  m_pProcess->setObjectName(QStringLiteral("1005"));
  connect(m_pSample, &QCheckBox::clicked, this, [this] { OnSample(); });
  connect(m_pProcess, &QCheckBox::clicked, this, [this] { OnProcess(); });

  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("2"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* boxes = new QVBoxLayout;
  boxes->setContentsMargins(24, 0, 0, 0);
  boxes->addWidget(m_pSample);
  boxes->addWidget(m_pProcess);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);  // Cancel on the left, OK on the right
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(boxes);
  layout->addSpacing(8);
  layout->addLayout(buttons);
}

void CCountTimeDlg::showEvent(QShowEvent* event) {
  m_pSample->setChecked(m_nSample != 0);
  m_pProcess->setChecked(m_nSample == 0);
  QDialog::showEvent(event);
}

void CCountTimeDlg::OnSample() {
  m_pSample->setChecked(true);
  m_pProcess->setChecked(false);
  m_nSample = 1;
}

void CCountTimeDlg::OnProcess() {
  m_pSample->setChecked(false);
  m_pProcess->setChecked(true);
  m_nSample = 0;
}
