#include "nembi/peliolink.h"

#include <cstring>
#include <vector>

#include "nembi/configtext.h"
#include "ostrel/ostrel.h"
#include "platform/msgbox.h"
#include "xbtclient/wiretexts.h"

namespace {
void show(const char* text) { plat::messageBox(QString::fromLatin1(text)); }
}  // namespace

CPelioLink::~CPelioLink() { Release(); }

void CPelioLink::Release() {
  if (m_hLib) plat::freeLibrary(m_hLib);
  m_hLib = nullptr;
}

void CPelioLink::LoadPelioLib() {
  if (m_hLib) return;
  m_hLib = plat::loadLibrary(m_library);
  if (!m_hLib) {
    show(kLoadFailed);
    return;
  }
  auto init = reinterpret_cast<OstrelInit>(plat::getProcAddress(m_hLib, "InitPelioIF"));
  if (!init) {
    show(kInitMissing);  // the library stays loaded; its other exports still serve
    return;
  }
  init();
}

void* CPelioLink::exportFor(const char* name, const char* failure) {
  LoadPelioLib();
  void* address = m_hLib ? plat::getProcAddress(m_hLib, name) : nullptr;
  if (!address) show(failure);
  return address;
}

void CPelioLink::cont(const QByteArray& text) {
  if (auto f = reinterpret_cast<OstrelMessage>(exportFor("MessageCONT", kContMissing))) f(kClientId, text.constData());
}

void CPelioLink::rqst(const QByteArray& text) {
  if (auto f = reinterpret_cast<OstrelMessage>(exportFor("MessageRQST", kRqstMissing))) f(kClientId, text.constData());
}

void CPelioLink::P0HardwareQuery(int kind) {
  if (kind == 0)
    cont("Hardware query");
  else if (kind == 'B' || kind == 'b')
    cont("Hardware query - B");
  else if (kind == 'N' || kind == 'n')
    cont("Hardware query - N");
}

void CPelioLink::P1Config(const QString& probe, double coeffB, double coeffA, double maxDepth) {
  cont(nembi::configureText(probe, coeffB, coeffA, maxDepth));
}

void CPelioLink::P2preloadChk() { cont(wire::kPreloadChecks); }
void CPelioLink::P3insertChk() { cont(wire::kTestInsertion); }
void CPelioLink::P4prelaunchChk() { cont(wire::kPrelaunchChecks); }
void CPelioLink::P5launch() { cont(wire::kCommenceLaunch); }
void CPelioLink::RQSTconfig() { rqst(wire::kConfigurationQuery); }
void CPelioLink::RQSTcoeff() { rqst(wire::kRequestCoefficients); }
void CPelioLink::RQSThardware() { rqst(wire::kSerialNumber); }
void CPelioLink::RQSTdata() { rqst(wire::kRequestData); }
void CPelioLink::Xdirect() { cont("Xdirect"); }

bool CPelioLink::Direct(const QByteArray& text) {
  if (text.size() > kDirectMax) return false;
  cont("Direct" + text);
  return true;
}

int CPelioLink::read(const char* name, const char* failure, QString* text) {
  text->clear();
  auto f = reinterpret_cast<OstrelReadMsg>(exportFor(name, failure));
  if (!f) return -1;
  // Zeroed, and the text taken only up to the buffer's end: whatever the
  // library writes, no read runs past it.
  std::vector<char> buffer(kReadBuffer, '\0');
  const int result = f(buffer.data());
  *text = QString::fromLatin1(buffer.data(), static_cast<qsizetype>(strnlen(buffer.data(), buffer.size() - 1)));
  return result;
}

int CPelioLink::ReadMsg(QString* text) { return read("ReadMsg", kReadMissing, text); }

int CPelioLink::ReadDirectMsg(QString* text) { return read("ReadDirectMsg", kDirectMissing, text); }

void CPelioLink::Close() {
  if (auto f = reinterpret_cast<OstrelCall>(exportFor("Close", kCloseMissing))) f();
}

void CPelioLink::Abort() {
  if (!m_hLib) return;
  if (auto f = reinterpret_cast<OstrelCall>(plat::getProcAddress(m_hLib, "AbortUSB")))
    f();
  else
    show(kAbortMissing);
}
