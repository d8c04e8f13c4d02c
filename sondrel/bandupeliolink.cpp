#include "sondrel/bandupeliolink.h"

#include <QString>

#include "ostrel/ostrel.h"
#include "platform/msgbox.h"

namespace {
constexpr char kLibrary[] = "ostrel.dll";
}  // namespace

CBanduPelioLink::~CBanduPelioLink() {
  if (m_hLib) plat::freeLibrary(m_hLib);
}

void CBanduPelioLink::Fail(const char* text) {
  if (!m_failing.insert(text).second) return;  // still the same failure
  plat::messageBox(QString::fromLatin1(text));
}

void CBanduPelioLink::LoadPelioLib() {
  if (m_hLib) return;
  m_hLib = plat::loadLibrary(kLibrary);
  if (!m_hLib) {
    Fail(kLoadFailed);
    return;
  }
  Worked(kLoadFailed);
  // Initialisation is tried once per load: without the export the library
  // stays loaded and its other exports are used all the same.
  auto init = reinterpret_cast<OstrelInit>(plat::getProcAddress(m_hLib, "InitPelioIF"));
  if (!init) {
    Fail(kInitMissing);
    return;
  }
  init();
  m_bInitialised = true;
}

void* CBanduPelioLink::Export(const char* name) {
  LoadPelioLib();
  return m_hLib ? plat::getProcAddress(m_hLib, name) : nullptr;
}

int CBanduPelioLink::ReadFullMsg(int* clientId, char* head, char* body) {
  auto read = reinterpret_cast<OstrelReadFullMsg>(Export("ReadFullMsg"));
  if (!read) {
    Fail(kReadMissing);
    return -1;
  }
  Worked(kReadMissing);
  return read(clientId, head, body);
}

void CBanduPelioLink::LinkMessageCONT(int clientId, char* text) {
  auto cont = reinterpret_cast<OstrelMessage>(Export("MessageCONT"));
  if (!cont) {
    Fail(kContMissing);
    return;
  }
  Worked(kContMissing);
  cont(clientId, text);
}

void CBanduPelioLink::LinkMessageRQST(int clientId, char* text) {
  auto rqst = reinterpret_cast<OstrelMessage>(Export("MessageRQST"));
  if (!rqst) {
    Fail(kRqstMissing);
    return;
  }
  Worked(kRqstMissing);
  rqst(clientId, text);
}
