#include "nembi/configdlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "nembi/configtext.h"
#include "platform/msgbox.h"
#include "xbtprofile/probes.h"

namespace {
// Dialog units of the form to pixels of this window (8 pt font).
QRect du(int x, int y, int w, int h) { return {x * 3 / 2, y * 7 / 4, w * 3 / 2, h * 7 / 4}; }

template <class T>
T* make(QWidget* parent, int id, const QString& text, const QRect& at) {
  auto* w = new T(parent);
  if (id != -1) w->setObjectName(QString::number(id));
  if constexpr (!std::is_same_v<T, QComboBox> && !std::is_same_v<T, QLineEdit>) w->setText(text);
  w->setGeometry(at);
  return w;
}
}  // namespace

CConfigDlg::CConfigDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("130"));
  setWindowTitle(QStringLiteral("P1 Configuration"));
  setFixedSize(du(0, 0, 390, 119).size());
  m_location1025 = make<QLabel>(this, 1025, QStringLiteral("Device Location:  USB"), du(21, 15, 100, 12));
  for (auto [x, w, text] : {std::tuple{18, 73, "Select Probe Type"}, std::tuple{105, 78, "Depth Coefficient A"},
                            std::tuple{197, 76, "Depth Coefficient B"}, std::tuple{289, 72, "Maximum Depth"}}) {
    make<QLabel>(this, -1, QString::fromLatin1(text), du(x, 39, w, 12))->setAlignment(Qt::AlignCenter);
  }
  m_probe1015 = make<QComboBox>(this, 1015, {}, du(21, 57, 66, 14));
  m_probe1015->setEditable(true);
  m_probe1015->setInsertPolicy(QComboBox::NoInsert);
  m_a1016 = make<QLineEdit>(this, 1016, {}, du(111, 57, 66, 12));
  m_b1017 = make<QLineEdit>(this, 1017, {}, du(201, 57, 66, 12));
  m_max1018 = make<QLineEdit>(this, 1018, {}, du(291, 57, 66, 12));
  for (QLineEdit* e : {m_a1016, m_b1017, m_max1018}) e->setMaxLength(49);
  auto* cancel = make<QPushButton>(this, 2, QStringLiteral("Cancel"), du(250, 98, 50, 14));
  auto* ok = make<QPushButton>(this, 1, QStringLiteral("OK"), du(322, 98, 50, 14));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CConfigDlg::accept);
  connect(m_probe1015, &QComboBox::currentIndexChanged, this, &CConfigDlg::showProbe);
  connect(cancel, &QPushButton::clicked, this, &CConfigDlg::reject);
}

void CConfigDlg::showProbe(int index) {
  const auto& probes = xbtprofile::Probes();
  if (index < 0 || index >= static_cast<int>(probes.size())) return;
  const xbtprofile::ProbeInfo& p = probes[static_cast<std::size_t>(index)];
  if (p.maxDepth <= 0) return;  // the test box, the calibration load
  m_a1016->setText(p.HasEquation() ? QString::number(p.a, 'g', 10) : QString());
  m_b1017->setText(p.HasEquation() ? QString::number(p.b, 'g', 10) : QString());
  m_max1018->setText(QString::asprintf("%.0f", p.maxDepth));
}

int CConfigDlg::exec() {
  {
    // The view's values are shown as they are, not the probe's.
    const QSignalBlocker quiet(m_probe1015);
    m_probe1015->clear();
    m_probe1015->addItems(nembi::probeShownNames());
    m_probe1015->setCurrentIndex(m_probeType);
  }
  m_a1016->setText(m_coeffA);
  m_b1017->setText(m_coeffB);
  m_max1018->setText(m_maxDepth);
  m_location1025->setText(m_location);
  return QDialog::exec();
}

void CConfigDlg::accept() {
  // The box is editable: a typed name counts when it is one of the list's
  // (in any case); anything else is no probe type, and the dialog stays.
  const int index = m_probe1015->findText(m_probe1015->currentText().trimmed(), Qt::MatchFixedString);
  if (index < 0) {
    plat::messageBox(QStringLiteral("Select one of the listed probe types"));
    return;
  }
  // A probe without a standard equation needs the coefficients typed.
  const auto probe = xbtprofile::FindProbe(nembi::probeSentName(index));
  float a = 0, b = 0;
  if (probe && probe->maxDepth > 0 && !probe->HasEquation() &&
      !(nembi::readTypedNumber(m_a1016->text(), &a) && nembi::readTypedNumber(m_b1017->text(), &b))) {
    plat::messageBox(QStringLiteral("%1 has no standard fall-rate equation: type coefficients A and B")
                         .arg(QLatin1String(probe->shownName)));
    return;
  }
  m_probeType = index;
  m_coeffA = m_a1016->text().left(49);
  m_coeffB = m_b1017->text().left(49);
  m_maxDepth = m_max1018->text().left(49);
  QDialog::accept();
}
