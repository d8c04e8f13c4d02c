#pragma once
// CColpexDoc: colpex's one connection to the transmitter server. Connects
// (through the client library's AsyncLink, which makes sure the server is
// corvane), sends typed lines as frames (the rules of typedline.h), hands
// every block the server sends up to the window as it arrives, and closes
// the connection politely (the sending side first, then whatever still
// comes is read and dropped).
//
// Lives on the user-interface thread; receiving is driven by the socket's
// read notifications. Owns the link.
#include <QObject>
#include <QString>
#include <memory>
#include <string>

namespace xbtclient {
class AsyncLink;
}

class CColpexDoc : public QObject {
  Q_OBJECT
 public:
  // The most bytes one read takes (a block shown as one line).
  static constexpr int kReceiveBlock = 6000;

  CColpexDoc();
  ~CColpexDoc() override;

  enum class ConnectResult { Connected, Failed, NoSocket };
  // Connects to server:port: Failed when the server does not accept within
  // ten seconds or is not corvane (then Notice says what answered),
  // NoSocket when the system gives no socket. A connection already open is
  // closed first. Waits (user input held back meanwhile).
  ConnectResult Connect(const QString& server, int port);
  // Closes the connection, if any (see above).
  void Close();
  bool Connected() const;
  // Whether lines still go out on this connection (not after a failed
  // write).
  bool CanSend() const { return m_pLink && m_bCanSend; }

  // Sends a line as typed in the input pane (normal or test mode); nothing
  // without a connection, or after a failed write.
  void SendLine(const std::string& line);

  bool NormalMode() const { return m_bNormalMode; }
  void SetNormalMode(bool normal) { m_bNormalMode = normal; }
  int SentCount() const { return m_nSentCount; }
  QString m_strHandle;  // the operator's name of the last connection

 signals:
  // One block as it arrived (frames exactly as received, several together
  // in one block when they came together).
  void Received(const QString& block);
  // Something colpex itself has to say in the received-messages pane.
  void Notice(const QString& text);

 private:
  void OnBlock(const QByteArray& block);
  std::unique_ptr<xbtclient::AsyncLink> m_pLink;
  bool m_bCanSend = false;
  bool m_bNormalMode = true;
  int m_nSentCount = 0;
};
