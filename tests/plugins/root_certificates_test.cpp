// Which certificate folders count as hashed, so that roots are looked up in
// them on demand. Debian's hash links lead to files in another folder.
#include "plugins/http/system_root_certificates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

void write(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("-----BEGIN CERTIFICATE-----\n");
}

TEST(RootCertificates, AFolderIsHashedWhenAHashLinkLeadsToAFile) {
  QTemporaryDir root;
  const QString elsewhere = root.filePath("mozilla");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  write(elsewhere + "/Some_Root.crt");
  struct Case {
    const char* name;
    std::function<void(const QString& folder)> fill;
    bool hashed;
  };
  const Case cases[] = {
      {"a link to a link to a file in another folder",
       [&](const QString& f) {
         QFile::link(elsewhere + "/Some_Root.crt", f + "/Some_Root.pem");
         QFile::link("Some_Root.pem", f + "/5ad8a5d6.0");
       },
       true},
      {"a hash-named file", [](const QString& f) { write(f + "/5ad8a5d6.1"); }, true},
      {"a dangling hash link", [](const QString& f) { QFile::link("gone.pem", f + "/5ad8a5d6.0"); }, false},
      {"certificates without hash links", [](const QString& f) { write(f + "/ca-certificates.crt"); }, false},
      {"a name that is not a hash", [](const QString& f) { write(f + "/5ad8a5dZ.0"); }, false},
      {"a folder named as a hash", [](const QString& f) { QDir().mkpath(f + "/5ad8a5d6.0"); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString folder = root.filePath(QString::number(++n));
    ASSERT_TRUE(QDir().mkpath(folder));
    c.fill(folder);
    EXPECT_EQ(plugins::holdsHashedRootCertificates({folder.toLocal8Bit() + "/"}), c.hashed) << c.name;
    // Any one hashed folder of the list is enough; a missing one is skipped.
    EXPECT_EQ(plugins::holdsHashedRootCertificates({"/nonexistent/certs/", folder.toLocal8Bit()}), c.hashed) << c.name;
  }
}

}  // namespace
