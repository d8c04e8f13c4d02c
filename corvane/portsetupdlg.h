#pragma once
// CInstrumentOptionsDlg: corvane's "Communciations Port Setup" dialog (142)
// of Tools > "&Serial Port": the transmitter's port and baud, with a text on
// whether a port is free. CTransmitter::PortSetup fills its fields, shows it
// and applies what it holds afterwards.
//
// Opening the port list (1005) replaces its items by the listed ports;
// choosing a port other than the open one makes it the port text at once
// (so it counts even after Cancel) and tells whether it is free, through the
// availability test the transmitter hands in. OK reads the three controls;
// Cancel reads nothing. Host's main thread only.
#include <QComboBox>
#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QLabel;

class CInstrumentOptionsDlg : public QDialog {
 public:
  // A drop-down list that says when its list is about to open.
  class PortList : public QComboBox {
   public:
    std::function<void()> onOpening;
    void showPopup() override;
  };

  explicit CInstrumentOptionsDlg(std::function<QString(const QString&)> portAvailable, QWidget* parent = nullptr);

  // true: the controls into the fields; false: the fields into the controls.
  void UpdateData(bool save);
  void accept() override;

  int m_nPortCount = 0;
  std::vector<std::string> m_PortNames;  // the listed ports, in order
  QString m_strOpenPort;                 // "COM<n>" of the open main port ("COM-1": none)
  QString m_strConfiguredPort;           // "COM<n>" of the configured port
  QString m_strBaud;                     // 1003
  QString m_strPort;                     // 1005
  QString m_strInfo;                     // 1006

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnListOpening();
  void OnPortChosen();

  std::function<QString(const QString&)> m_portAvailable;
  PortList* m_pPort;
  QComboBox* m_pBaud;
  QLabel* m_pInfo;
  bool m_bInitialised = false;
};
