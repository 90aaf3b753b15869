// The names downloads are saved under.
#include "plugins/webview/qt/download_saver.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(DownloadName, NoFolderPartAndNeverAnExistingFile) {
  QTemporaryDir folder;
  for (const char* existing : {"report.pdf", "report (1).pdf", "notes.txt.part", "archive.tar.gz", ".hidden"}) {
    QFile f(folder.filePath(existing));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  struct Case {
    const char* suggested;
    const char* saved;
  };
  const Case cases[] = {
      {"report.pdf", "report (2).pdf"},
      {"new.pdf", "new.pdf"},
      {"notes.txt", "notes (1).txt"},  // a download of that name is still running
      {"archive.tar.gz", "archive (1).tar.gz"},
      {".hidden", ".hidden (1)"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/evil.sh", "evil.sh"},
      {"dir\\\\windows.exe", "windows.exe"},
      {"", "download"},
      {"..", "download"},
      {"folder/", "download"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plugins::qt::uniqueDownloadName(folder.path(), QString::fromUtf8(c.suggested)), c.saved) << c.suggested;
  EXPECT_EQ(plugins::qt::uniqueDownloadName(folder.path(), "new.pdf", {"new.pdf"}), "new (1).pdf");
}

}  // namespace
