#include "corvane/serialcomm.h"

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/serialmap.h"

bool CSerialComm::Open(const std::string& portName) {
  if (!m_port.open(QString::fromStdString(portName))) return false;
  m_nPortNumber.store(m_port.portNumber());
  return true;
}

bool CSerialComm::Configure(const std::string& definition) {
  if (!m_port.configure(QString::fromStdString(definition))) return false;
  m_nBaud = std::atoi(definition.c_str());
  return true;
}

bool CSerialComm::Purge() { return m_port.purgeOutput(); }

bool CSerialComm::Read(int max, char* buffer, int* count) {
  *count = 0;
  const int n = m_port.read(buffer, std::clamp(max, 0, kMaxRead));
  if (n < 0) return false;
  *count = n;
  return true;
}

bool CSerialComm::Write(const char* bytes, int count) { return m_port.write(bytes, count); }

bool CSerialComm::WriteString(const char* text) { return Write(text, static_cast<int>(std::strlen(text))); }

bool CSerialComm::Close() {
  if (!m_port.isOpen()) return false;
  m_nPortNumber.store(-1);
  return m_port.close();
}

int CSerialComm::GetPortCount() { return static_cast<int>(plat::SerialDeviceMap::entries().size()); }

void CSerialComm::ListPorts(int& count, std::vector<std::string>& names) {
  names.clear();
  const auto entries = plat::SerialDeviceMap::entries();
  const int limit = std::min({count, static_cast<int>(entries.size()), kMaxPorts});
  for (int i = 0; i < limit; ++i) {
    const std::string name = entries[static_cast<std::size_t>(i)].portName.toStdString();
    if (name.rfind("COM", 0) != 0 || name.size() > static_cast<std::size_t>(kMaxPortName)) continue;
    names.push_back(name);
  }
  count = static_cast<int>(names.size());
}
