#pragma once
// CPelioLink: nembi's binding of the recorder interface library.
//
// The library ("ostrel.dll", libostrel.so) is loaded by name through the
// platform loader and initialised once with InitPelioIF; every other export
// is looked up by name on every call, never kept. Every request and
// continuation goes with the client id 1, and answers are read with ReadMsg
// ("<head> <text>"). A link that could not load the library tries again at
// its next operation; a failure is shown in the platform's message box and
// the operation then does nothing more (reads give -1 and an empty text).
//
// Owned by the view (CPelioIFView) and called on the user-interface thread
// only; the library's calls block that thread for their exchange.
#include <QString>

#include "platform/dynlib.h"

class CPelioLink {
 public:
  static constexpr int kClientId = 1;
  // Longest text accepted by Direct.
  static constexpr int kDirectMax = 50;
  // The read buffers: larger than anything the library writes.
  static constexpr int kReadBuffer = 120000;

  static constexpr const char* kLoadFailed = "CPelioLink::LoadPelioLib\nfailed to Load Library (ostrel.dll)";
  static constexpr const char* kInitMissing = "CPelioLink::P0HardwareQuery\nGetProcAddress failed";
  static constexpr const char* kContMissing = "CPelioLink::LinkMessageCONT\nGetProcAddress MessageCONT failed";
  static constexpr const char* kRqstMissing = "CPelioLink::LinkMessageRQST\nGetProcAddress MessageRQST failed";
  static constexpr const char* kReadMissing = "CPelioLink::ReadMsg\nGetProcAddress ReadMsg failed";
  static constexpr const char* kDirectMissing = "CPelioLink::ReadDirectMsg\nGetProcAddress ReadDirectMsg failed";
  static constexpr const char* kCloseMissing = "CPelioLink::ReadMsg\nGetProcAddress Close failed";
  static constexpr const char* kAbortMissing = "CPelioLink::Abort\nGetProcAddress failed";

  // `library`: the suite name of the library (tests give another).
  explicit CPelioLink(const char* library = "ostrel.dll") : m_library(library) {}
  ~CPelioLink();
  CPelioLink(const CPelioLink&) = delete;
  CPelioLink& operator=(const CPelioLink&) = delete;

  void LoadPelioLib();
  // kind: 0 (Pelio), 'B'/'b' (Bandu on USB), 'N'/'n' (Bandu on the network);
  // any other kind sends nothing.
  void P0HardwareQuery(int kind);
  void P1Config(const QString& probe, double coeffB, double coeffA, double maxDepth);
  void P2preloadChk();
  void P3insertChk();
  void P4prelaunchChk();
  void P5launch();
  void RQSTconfig();
  void RQSTcoeff();
  void RQSThardware();
  void RQSTdata();
  void Xdirect();
  // Sends "Direct" + text; a text longer than kDirectMax is not sent.
  // False when it was not sent for its length.
  bool Direct(const QByteArray& text);
  // The next answer as "<head> <text>"; the library's result, -1 when
  // nothing was queued or the export is missing (text then empty).
  int ReadMsg(QString* text);
  // Raw bytes from the recorder since the last call (at most 49); the
  // library's result, -1 when the export is missing.
  int ReadDirectMsg(QString* text);
  void Close();
  // AbortUSB, only while the library is loaded.
  void Abort();
  // Exit: gives the library back; the next operation loads it again.
  void Release();

  bool Loaded() const { return m_hLib != nullptr; }

 private:
  // Loads the library if needed and looks `name` up; null (after showing
  // the failure texts) when either fails.
  void* exportFor(const char* name, const char* failure);
  void cont(const QByteArray& text);
  void rqst(const QByteArray& text);
  int read(const char* name, const char* failure, QString* text);

  const char* m_library;
  plat::LibHandle m_hLib = nullptr;
};
