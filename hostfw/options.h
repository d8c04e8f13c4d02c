#pragma once
// COptions: the Options dialog (dialog 140) with the framework's three
// options, the server message format and the two test modes. While either
// test mode is set the format is held at "ASCII".
//
// A program adds its own groups into ProgramArea() and its own fields to the
// dialog's data exchange with AddDataExchange(); a click that must read all
// controls at once (as the test-mode boxes do) calls UpdateData(true).
#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

#include "hostfw/programvalues.h"

class QCheckBox;
class QComboBox;
class QVBoxLayout;

class COptions : public QDialog {
 public:
  explicit COptions(hostfw::OptionsLayout layout, QWidget* parent = nullptr);

  // true: the controls into the fields; false: the fields into the controls.
  void UpdateData(bool save);
  void AddDataExchange(std::function<void(bool save)> exchange);
  // Where a program puts its own groups.
  QVBoxLayout* ProgramArea() const { return m_pProgramArea; }

  // OK: reads the controls, then closes.
  void accept() override;

  QString m_strMsgFormat;        // 1009
  int m_bServerTestMode = 0;     // 1000
  int m_bControllerTestMode = 0; // 1008

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnTestModeClicked();
  void OnFormatChosen();

  QCheckBox* m_pServerTestMode;
  QCheckBox* m_pControllerTestMode;
  QComboBox* m_pFormat;
  QVBoxLayout* m_pProgramArea;
  std::vector<std::function<void(bool)>> m_exchanges;
  bool m_bInitialised = false;
};
