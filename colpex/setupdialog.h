#pragma once
// The "Colpex Setup" dialog (130): where to connect. Port base, handle,
// server and channel with their limits; the connection goes to the server
// on port base + channel. Shown modally by the main window on the
// user-interface thread at start-up and on File > New.
#include <QDialog>
#include <QString>

class QLineEdit;
class QSpinBox;

class CColpexSetup : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDefaultPortBase = 58296;

  explicit CColpexSetup(QWidget* parent = nullptr);

  // Data exchange: the fields into the controls (before exec), and back
  // (after OK).
  void ToControls();
  void FromControls();

  int m_nPortBase = kDefaultPortBase;  // 700 to 65535
  QString m_strHandle;                 // at most 50 characters
  QString m_strServer = QStringLiteral("localhost");  // at most 255 characters
  int m_nChannel = 0;                  // 0 to 99

  void accept() override;

 private:
  QSpinBox* m_pPortBase;
  QLineEdit* m_pHandle;
  QLineEdit* m_pServer;
  QSpinBox* m_pChannel;
};
