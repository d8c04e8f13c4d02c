#include "corvane/transmitteroptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "hostfw/options.h"

namespace {

constexpr char kAutoFind[] = "Auto find Comport, overide setting in Tools->Serial Port settings";

QCheckBox* box(const char* id, const char* text) {
  auto* b = new QCheckBox(QString::fromLatin1(text));
  b->setObjectName(QString::fromLatin1(id));
  return b;
}

QComboBox* combo(const char* id, bool editable) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(id));
  c->setEditable(editable);
  c->setInsertPolicy(QComboBox::NoInsert);  // a typed text is a value, not a new item
  return c;
}

}  // namespace

const QStringList& CTransmitterOptions::periodItems() {
  static const QStringList items = {QStringLiteral(" 10 %"), QStringLiteral(" 25%"), QStringLiteral(" 50%"),
                                    QStringLiteral(" 75%"), QStringLiteral("100%")};
  return items;
}

QString CTransmitterOptions::periodText(double fraction) {
  // To the nearest percent: 0.29 x 100 is 28.999... in binary and must not
  // come back as 28.
  const long percent = std::lround(fraction * 100.0);
  return QString::asprintf("%3ld", percent);
}

bool CTransmitterOptions::readPercent(const QString& text, int* percent) {
  int i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  int value = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits) {
    value = value * 10 + (text[i].unicode() - u'0');
    if (value > 100) return false;
  }
  if (digits == 0) return false;
  *percent = value;
  return true;
}

CTransmitterOptions::CTransmitterOptions(COptions& dlg) : QObject(&dlg), m_dlg(dlg) {
  m_pRapidTest = box("1007", "Argos WildCat PTT rapid test mode");
  m_pSwManaged = box("1011", "Software managed cycling of 4 Argos WildCat messages");
  m_pTransmitPeriod = combo("1013", true);
  m_pTransmitPeriod->addItems(periodItems());
  m_pWildcatAutoFind = box("1016", kAutoFind);
  m_pIridiumAutoFind = box("1017", kAutoFind);
  m_pIridiumLog = box("1020", "Log Iridium SBD activity");
  m_pSbdMode = box("1012", "Iridium SBD (checked) or Dialup mode (unchecked)");
  m_pSbdMode->setEnabled(false);
  QComboBox* dialUp = combo("1014", false);
  dialUp->addItem(QStringLiteral("Not specified"));
  dialUp->setEnabled(false);
  QComboBox* imei = combo("1015", false);
  imei->setEnabled(false);

  // Rapid test mode reads every control at once, as the test modes do.
  connect(m_pRapidTest, &QCheckBox::clicked, this, [this] { m_dlg.UpdateData(true); });

  auto* argos = new QGroupBox(QStringLiteral("ARGOS Modes"));
  auto* argosLayout = new QVBoxLayout(argos);
  argosLayout->addWidget(m_pRapidTest);
  argosLayout->addWidget(m_pSwManaged);
  auto* period = new QFormLayout;
  period->addRow(new QLabel(QStringLiteral("Transmit period per profile (% of max)")), m_pTransmitPeriod);
  argosLayout->addLayout(period);
  argosLayout->addWidget(m_pWildcatAutoFind);

  auto* iridium = new QGroupBox(QStringLiteral("Iridium Modes"));
  auto* iridiumLayout = new QVBoxLayout(iridium);
  iridiumLayout->addWidget(m_pSbdMode);
  auto* numbers = new QFormLayout;
  numbers->addRow(new QLabel(QStringLiteral("Iridium dial up number")), dialUp);
  numbers->addRow(new QLabel(QStringLiteral("Iridium sbd IMIE number")), imei);
  iridiumLayout->addLayout(numbers);
  iridiumLayout->addWidget(m_pIridiumAutoFind);
  iridiumLayout->addWidget(m_pIridiumLog);

  dlg.ProgramArea()->addWidget(argos);
  dlg.ProgramArea()->addWidget(iridium);
  dlg.AddDataExchange([this](bool save) { exchange(save); });
}

void CTransmitterOptions::exchange(bool save) {
  struct Bound {
    QCheckBox* box;
    int* field;
  };
  const Bound boxes[] = {{m_pRapidTest, &m_bRapidTest},         {m_pSwManaged, &m_bSwManaged},
                         {m_pWildcatAutoFind, &m_bWildcatAutoFind}, {m_pIridiumAutoFind, &m_bIridiumAutoFind},
                         {m_pIridiumLog, &m_bIridiumLog},       {m_pSbdMode, &m_bSbdMode}};
  if (save) {
    for (const Bound& b : boxes) *b.field = b.box->isChecked() ? 1 : 0;
    m_strTransmitPeriod = m_pTransmitPeriod->currentText();
    return;
  }
  for (const Bound& b : boxes) b.box->setChecked(*b.field != 0);
  // The first item that begins with the text, else the text itself.
  for (int i = 0; i < m_pTransmitPeriod->count(); ++i) {
    if (m_pTransmitPeriod->itemText(i).startsWith(m_strTransmitPeriod)) {
      m_pTransmitPeriod->setCurrentIndex(i);
      return;
    }
  }
  m_pTransmitPeriod->setCurrentIndex(-1);
  m_pTransmitPeriod->setEditText(m_strTransmitPeriod);
}
