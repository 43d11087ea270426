#pragma once
// Asking the system firewall to let phones reach the server. Only Windows
// needs (and offers) this: its firewall blocks a new program's inbound port
// until the person allows it.
#include <string>
#include <vector>

namespace ploverly::panel {

/// Whether this platform has the "Allow through firewall" button.
bool firewall_supported();

/// The program and arguments that ask, with one elevation prompt and no
/// console window, for an inbound rule "Ploverly" allowing `exe` on every
/// profile: powershell's Start-Process running netsh elevated. The program
/// path goes in as one single-quoted PowerShell literal, so no character of
/// it can become a command.
std::vector<std::string> firewall_rule_command(const std::string& exe);

}  // namespace ploverly::panel
