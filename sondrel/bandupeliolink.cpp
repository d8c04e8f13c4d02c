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

bool CBanduPelioLink::Loaded() const {
  const std::lock_guard<std::mutex> lock(m_mutex);
  return m_hLib != nullptr;
}

void CBanduPelioLink::failLocked(const char* text, Texts* show) {
  if (m_failing.insert(text).second) show->push_back(text);  // not while the same failure lasts
}

void CBanduPelioLink::showAll(const Texts& show) {
  for (const char* text : show) plat::messageBox(QString::fromLatin1(text));
}

void CBanduPelioLink::LoadPelioLib() {
  Texts show;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    loadLocked(&show);
  }
  showAll(show);
}

void CBanduPelioLink::loadLocked(Texts* show) {
  if (m_hLib) return;
  m_hLib = plat::loadLibrary(kLibrary);
  if (!m_hLib) {
    failLocked(kLoadFailed, show);
    return;
  }
  workedLocked(kLoadFailed);
  // Initialisation is tried once per load: without the export the library
  // stays loaded and its other exports are used all the same. A caller on
  // another thread waits here until the library is initialised.
  auto init = reinterpret_cast<OstrelInit>(plat::getProcAddress(m_hLib, "InitPelioIF"));
  if (!init) {
    failLocked(kInitMissing, show);
    return;
  }
  init();
  m_bInitialised = true;
}

void* CBanduPelioLink::exportFor(const char* name, const char* failure, Texts* show) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  loadLocked(show);
  void* address = m_hLib ? plat::getProcAddress(m_hLib, name) : nullptr;
  if (address)
    workedLocked(failure);
  else
    failLocked(failure, show);
  return address;
}

int CBanduPelioLink::ReadFullMsg(int* clientId, char* head, char* body) {
  Texts show;
  auto read = reinterpret_cast<OstrelReadFullMsg>(exportFor("ReadFullMsg", kReadMissing, &show));
  showAll(show);
  return read ? read(clientId, head, body) : -1;
}

void CBanduPelioLink::LinkMessageCONT(int clientId, char* text) {
  Texts show;
  auto cont = reinterpret_cast<OstrelMessage>(exportFor("MessageCONT", kContMissing, &show));
  showAll(show);
  if (cont) cont(clientId, text);
}

void CBanduPelioLink::LinkMessageRQST(int clientId, char* text) {
  Texts show;
  auto rqst = reinterpret_cast<OstrelMessage>(exportFor("MessageRQST", kRqstMissing, &show));
  showAll(show);
  if (rqst) rqst(clientId, text);
}
