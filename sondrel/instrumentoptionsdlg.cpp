#include "sondrel/instrumentoptionsdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CInstrumentOptionsDlg::CInstrumentOptionsDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("142"));
  setWindowTitle(QStringLiteral("Instrument Setup"));
  auto* text = new QLabel(QStringLiteral("Instrument specific configuration and options"));
  text->setAlignment(Qt::AlignCenter);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("2"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addSpacing(16);
  layout->addLayout(buttons);
}
