#pragma once
// What a server program built on the host framework supplies: the values in
// which the two servers differ and the switches of their few differing rules.
// Behaviour that belongs to a program (its Tools menu entry, its extra view
// timers, its Options groups, its internal client) is supplied by the
// program's own document class, which overrides the hooks of CTamselDocBase.
#include <QString>

namespace hostfw {

// When the framework's options (message format, test modes) go back to
// "ASCII", off, off.
enum class OptionsReset {
  AtConstruction,   // once, when the document is made: File > New keeps them
  AtNewDocument,    // at every new document: start-up and File > New
};

// How the Options dialog is laid out.
enum class OptionsLayout {
  ServerOnly,  // the two check boxes with separate labels, the format combo, OK
  Grouped,     // "Data" and "Diagnostics" groups below the program's own groups, OK and Cancel
};

struct ProgramValues {
  QString appTitle;         // application title, also the settings key name: "Sondrel"
  QString docTemplate;      // document template strings: "Sondrel\n\nTamsl\n\n\nTamsel.Document\nTamsl Document"
  int port = 0;             // the server port handed to SetNextPortNo
  QString hostName;         // SetHostName and the lock-file name
  QString trayTip;          // the tray icon's tip (at most 127 characters are used)
  QString aboutCaption;     // dialog 100
  QString aboutText;
  QString toolsEntry;       // Tools menu command 32776: "&Instrument"
  QString consoleCaption;   // dialog 136

  // A "CONT" from the authority holder whose body holds "shutdown" (any
  // case) shuts the program down instead of reaching the instrument.
  bool contShutdown = false;
  // Exit from the tray menu (and SIGTERM/SIGINT) removes the lock file.
  bool exitRemovesLock = false;
  // Replies to a negative client id go to the document's OnInternalReply
  // instead of the socket server.
  bool internalClients = false;
  // The Tools menu's "&Count && Time Stamp" entry carries a check mark.
  bool countTimeStampChecked = false;

  OptionsReset optionsReset = OptionsReset::AtConstruction;
  OptionsLayout optionsLayout = OptionsLayout::ServerOnly;
};

}  // namespace hostfw
