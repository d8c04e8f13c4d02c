#pragma once
// CConfigDlg: the "P1 Configuration" dialog (dialog 130), in which the
// operator picks the probe type and edits the two fall-rate coefficients
// and the maximum depth. The view fills the members before exec() and reads
// them after OK; the dialog only shows and collects texts. The list is the
// profile library's probe table; choosing a probe shows its own standard
// coefficients and rated depth. A probe without a standard equation (the
// XSV probes) empties the coefficients, and OK waits until both are typed;
// the test box and the calibration load, which do not fall, keep what is
// shown.
//
// Opened modally by the view's "P1config(.....)" button on the
// user-interface thread. Controls carry their ids as object names.
#include <QDialog>
#include <QString>

#include "nembi/configtext.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CConfigDlg : public QDialog {
 public:
  explicit CConfigDlg(QWidget* parent = nullptr);

  // Data exchange, in the dialog's order.
  QString m_coeffA;
  QString m_coeffB;
  QString m_maxDepth;
  int m_probeType = nembi::probeIndex(QStringLiteral("DEEPBLUE"));
  QString m_location;

  int exec() override;
  void accept() override;

 private:
  // The chosen probe's coefficients and depth into the boxes.
  void showProbe(int index);

  QLabel* m_location1025;
  QComboBox* m_probe1015;
  QLineEdit *m_a1016, *m_b1017, *m_max1018;
};
