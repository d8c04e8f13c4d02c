#pragma once
// CCountTimeDlg: the "Time stamp" dialog (143) of Tools > "&Count && Time
// Stamp". It asks what the time variable of the recorder's data output
// refers to: the sample time (m_nSample 1) or the processing time in the
// computer (0). Its two check boxes act as a pair of radio buttons: a click
// chooses the box clicked, and a click on the box already chosen keeps it.
#include <QDialog>

class QCheckBox;

class CCountTimeDlg : public QDialog {
 public:
  static constexpr const char* kSample = "Sample time";
  static constexpr const char* kProcess = "Processing time in computer";

  explicit CCountTimeDlg(QWidget* parent = nullptr);

  int m_nSample = 0;  // 1 sample time, 0 processing time in computer

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnSample();
  void OnProcess();

  QCheckBox* m_pSample;   // 1002
  QCheckBox* m_pProcess;  // 1005
};
