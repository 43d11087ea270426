#include "panel/firewall.h"

namespace ploverly::panel {

namespace {

// A PowerShell single-quoted literal: quotes are doubled, nothing else is special.
std::string ps_literal(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

bool firewall_supported() {
#if defined(_WIN32)
  return true;
#else
  return false;
#endif
}

std::vector<std::string> firewall_rule_command(const std::string& exe) {
  // netsh receives its arguments as one list; the program path is the only
  // outside value and is passed as its own quoted element (a Windows path
  // cannot hold a double quote, so netsh sees it whole even with spaces).
  std::string args = "@('advfirewall','firewall','add','rule','name=Ploverly','dir=in','action=allow'," +
                     ps_literal("program=\"" + exe + "\"") + ",'enable=yes','profile=any')";
  std::string script = "Start-Process -FilePath 'netsh' -ArgumentList " + args +
                       " -Verb runAs -WindowStyle Hidden -Wait";
  return {"powershell", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script};
}

}  // namespace ploverly::panel
