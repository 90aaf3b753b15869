#pragma once
// Information about the installed program.

#include "korvel/config.h"

#include <QString>

namespace plugins {

class PackageInfo {
 public:
  static constexpr char kKey[] = "package_info";
  static constexpr char kName[] = "package information";
  // The program's version string, compiled in from the project's version.
  QString version() const { return QString::fromLatin1(korvel::config::kVersion); }
};

}  // namespace plugins
