#include "colpex/setupdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

CColpexSetup::CColpexSetup(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("130"));
  setWindowTitle(QStringLiteral("Colpex Setup"));
  m_pPortBase = new QSpinBox(this);
  m_pPortBase->setObjectName(QStringLiteral("1003"));
  m_pPortBase->setRange(700, 65535);
  m_pHandle = new QLineEdit(this);
  m_pHandle->setObjectName(QStringLiteral("1000"));
  m_pHandle->setMaxLength(50);
  m_pServer = new QLineEdit(this);
  m_pServer->setObjectName(QStringLiteral("1002"));
  m_pServer->setMaxLength(255);
  m_pChannel = new QSpinBox(this);
  m_pChannel->setObjectName(QStringLiteral("1001"));
  m_pChannel->setRange(0, 99);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Port Base"), m_pPortBase);
  form->addRow(QStringLiteral("Handle"), m_pHandle);
  form->addRow(QStringLiteral("Server"), m_pServer);
  form->addRow(QStringLiteral("Channel"), m_pChannel);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  ToControls();
}

void CColpexSetup::ToControls() {
  m_pPortBase->setValue(m_nPortBase);
  m_pHandle->setText(m_strHandle);
  m_pServer->setText(m_strServer);
  m_pChannel->setValue(m_nChannel);
}

void CColpexSetup::FromControls() {
  // A number typed beyond its range is taken at the nearest limit.
  m_pPortBase->interpretText();
  m_pChannel->interpretText();
  m_nPortBase = m_pPortBase->value();
  m_strHandle = m_pHandle->text();
  m_strServer = m_pServer->text();
  m_nChannel = m_pChannel->value();
}

void CColpexSetup::accept() {
  FromControls();
  QDialog::accept();
}
