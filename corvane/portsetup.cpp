// The transmitter's port setup (Tools > "&Serial Port"): the dialog filled
// from the transmitter, then its port and baud stored and applied to an open
// main port. Host's main thread; the port is touched only under "Access to
// COM", which this waits for without limit (a running Iridium session holds
// it for up to about a minute).
#include <cstdio>

#include "corvane/portsetupdlg.h"
#include "corvane/serialcomm.h"
#include "corvane/transmitter.h"

namespace {

QString comName(int n) { return QStringLiteral("COM%1").arg(n); }

// "COM<n>" to n; false when the text is not that (a bounded read: at most
// six digits).
bool readComNumber(const QString& text, int* n) {
  if (!text.startsWith(QLatin1String("COM"))) return false;
  bool ok = false;
  const int value = text.mid(3, 6).toInt(&ok);
  if (!ok || value < 0) return false;
  *n = value;
  return true;
}

// The leading whole number of a baud text.
bool readBaud(const QString& text, int* baud) {
  bool ok = false;
  const int value = text.trimmed().left(9).toInt(&ok);
  if (!ok || value <= 0) return false;
  *baud = value;
  return true;
}

}  // namespace

std::string CTransmitter::PortAvailable(const std::string& portName) {
  CSerialComm port;
  const bool free = port.Open(portName);
  if (free) port.Close();
  return "No COM is currently open for Transmitter\r\n\n" + portName + (free ? " is available\r\n" : " is NOT available\r\n");
}

void CTransmitter::PortSetup(QWidget* parent) {
  CInstrumentOptionsDlg dlg([](const QString& name) { return QString::fromStdString(PortAvailable(name.toStdString())); },
                            parent);
  dlg.m_strBaud = QString::number(m_nBaud);
  dlg.m_strPort = comName(m_nComPort);
  dlg.m_strConfiguredPort = dlg.m_strPort;
  dlg.m_strOpenPort = comName(m_pMainPort->PortNumber());
  if (m_pMainPort->IsOpen()) {
    char text[300];
    std::snprintf(text, sizeof text,
                  "WARNING:\r\nCOM%d is currently open\r\nand configured for %s\r\n\nSelecting a different COM port "
                  "or Baud rate\r\nmay affect any currently transmitting data",
                  m_pMainPort->PortNumber(), m_strKind.c_str());
    dlg.m_strInfo = QString::fromLatin1(text);
  } else {
    dlg.m_strInfo = QString::fromStdString(PortAvailable(dlg.m_strConfiguredPort.toStdString()));
  }
  int count = CSerialComm::GetPortCount();
  if (count > 0) CSerialComm::ListPorts(count, dlg.m_PortNames);
  dlg.m_nPortCount = count > 0 ? count : 0;

  // Applied whichever button closed it: a port chosen from the list is in
  // the port text even after Cancel.
  dlg.exec();

  int baud = m_nBaud;
  int port = m_nComPort;
  readBaud(dlg.m_strBaud, &baud);
  readComNumber(dlg.m_strPort, &port);
  const bool changed = baud != m_nBaud || port != m_nComPort;
  m_nBaud = baud;
  m_nComPort = port;
  SaveComSettings();
  if (!changed) return;

  const std::string name = comName(port).toStdString();
  const std::string definition = std::to_string(baud) + ",N,8,1";
  plat::NamedMutex* com = ComLock();
  if (!com || !plat::owns(com->wait(plat::NamedMutex::kInfinite))) return;
  if (m_pMainPort->IsOpen() && m_pMainPort->PortNumber() != port) {
    if (!m_pMainPort->Close() || !m_pMainPort->Open(name)) {
      com->release();
      return;
    }
  }
  if (m_pMainPort->Configure(definition)) m_pMainPort->Purge();
  com->release();
}
