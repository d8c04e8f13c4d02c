#pragma once
// CTransmitterOptions: corvane's share of the host's Options dialog (140),
// the "ARGOS Modes" and "Iridium Modes" groups. It puts its controls into the
// dialog's program area and its fields into the dialog's data exchange, so
// OK, and a click on a box that reads every control (rapid test mode here,
// the framework's test modes), fill its fields as they fill the dialog's.
//
// Made by the document when the dialog opens (CTamselDoc::OnOptionsOpening),
// as a child of the dialog, which it lives and dies with; the document reads
// its fields back after the dialog closed. Host's main thread only.
#include <QObject>
#include <QString>

class COptions;
class QCheckBox;
class QComboBox;

class CTransmitterOptions : public QObject {
 public:
  // The items of the period combo box (1013), in their sorted order.
  static const QStringList& periodItems();
  // The period as the combo box is given it: the percent (fraction x 100,
  // to the nearest whole percent) written with "%3d", " 50" for 0.5.
  static QString periodText(double fraction);
  // The percent a period text begins with (blanks skipped); false when it
  // does not begin with a whole number from 0 to 100.
  static bool readPercent(const QString& text, int* percent);

  explicit CTransmitterOptions(COptions& dlg);

  // The dialog's fields (the document copies them in before and out after).
  int m_bRapidTest = 0;         // 1007
  int m_bSwManaged = 1;         // 1011
  QString m_strTransmitPeriod;  // 1013, its text
  int m_bWildcatAutoFind = 1;   // 1016
  int m_bIridiumAutoFind = 1;   // 1017
  int m_bIridiumLog = 0;        // 1020
  int m_bSbdMode = 1;           // 1012, shown ticked and disabled; not used

 private:
  void exchange(bool save);

  COptions& m_dlg;
  QCheckBox* m_pRapidTest;
  QCheckBox* m_pSwManaged;
  QComboBox* m_pTransmitPeriod;
  QCheckBox* m_pWildcatAutoFind;
  QCheckBox* m_pIridiumAutoFind;
  QCheckBox* m_pIridiumLog;
  QCheckBox* m_pSbdMode;
};
