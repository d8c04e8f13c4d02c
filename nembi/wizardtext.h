#pragma once
// Texts of the IP configuration wizard: reading a dotted address typed by
// the user or shown by the recorder, and reading the present address and
// DHCP setting from the recorder's status reply.
//
// Pure functions over bounded texts, called by the view on the
// user-interface thread.
#include <QString>
#include <array>

namespace nembi {

// Reads "%d.%d.%d.%d" at the start of `text` (blanks before each number
// allowed, a sign allowed, anything after the fourth number ignored), after
// `lead` (a character that must come first, or 0 for none). False when four
// numbers are not read; a number of more than nine digits is not read.
bool readDottedQuad(const QString& text, std::array<int, 4>* numbers, char lead = 0);
// A typed address: four numbers each 0 to 255; *address gets them as
// "%d.%d.%d.%d" (so 010.000.000.001 gives 10.0.0.1).
bool readTypedAddress(const QString& text, QString* address);

// What the status reply tells.
enum class DhcpSetting { On, Off, Unknown };
struct StatusSettings {
  QString address;  // "%d.%d.%d.%d"; 0.0.0.0 when the address line cannot be read
  DhcpSetting dhcp = DhcpSetting::Unknown;
  // The intermediate texts, in the order the wizard logs them.
  QString addressTail, addressValue, dhcpTail, dhcpValue, dhcpWord;
};
StatusSettings readStatusReply(const QString& received);
// The label shown beside the address box for the settings read.
QString addressLabel(const StatusSettings& settings);

}  // namespace nembi
