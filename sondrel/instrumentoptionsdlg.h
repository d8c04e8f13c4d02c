#pragma once
// CInstrumentOptionsDlg: the "Instrument Setup" dialog (142) of Tools >
// "&Instrument". It holds no settings: OK and Cancel only close it.
#include <QDialog>

class CInstrumentOptionsDlg : public QDialog {
 public:
  explicit CInstrumentOptionsDlg(QWidget* parent = nullptr);
};
