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
  for (const char* existing : {"report.pdf", "report (1).pdf", "notes.txt.part", "archive.tar.gz", "hidden",
                               "slides.pdf.part.download", "my.v2.pdf", "my.v2%1.pdf"}) {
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
      {"archive.tar.gz", "archive.tar (1).gz"},
      {"my.v2.pdf", "my.v2 (1).pdf"},
      {"my.v2%1.pdf", "my.v2%1 (1).pdf"},
      {"slides.pdf", "slides (1).pdf"},  // the engine is still writing the first
      {".hidden", "hidden (1)"},
      {"Makefile", "Makefile"},
      {"../../etc/passwd", "passwd"},
      {"/tmp/evil.sh", "evil.sh"},
      {"dir\\\\windows.exe", "windows.exe"},
      {"", "download"},
      {"..", "download"},
      {"folder/", "download"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plugins::qt::uniqueDownloadName(folder.path(), QString::fromUtf8(c.suggested)), c.saved)
        << c.suggested;
  EXPECT_EQ(plugins::qt::uniqueDownloadName(folder.path(), "new.pdf", {"new.pdf"}), "new (1).pdf");
}

TEST(DownloadName, OutsideNamesBecomeSafeToSaveAndToShow) {
  struct Case {
    QString suggested;
    QString saved;
  };
  const Case cases[] = {
      {".evilrc", "evilrc"},
      {"...  .bashrc", "bashrc"},
      {QString::fromUtf8("invoice\u202Etxt.exe"), "invoicetxt.exe"},
      {QString::fromUtf8("a\u2066b\u200Fc\u061C.pdf"), "abc.pdf"},
      {QStringLiteral("bell\aand\x1b[31mred.txt"), "belland[31mred.txt"},
      {QString::fromUtf8("line\u2028break\u0085.txt"), "linebreak.txt"},
      {QString::fromUtf8("\u202E"), "download"},
      {QStringLiteral(".."), "download"},
      {QString::fromUtf8("привет 👋.txt"), QString::fromUtf8("привет 👋.txt")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plugins::qt::safeDownloadName(c.suggested), c.saved) << c.suggested.toStdString();
}

TEST(DownloadName, LongNamesLeaveRoomForTheNumberAndTheEnginesSuffixes) {
  const QString cyrillic = QString(130, QChar(0x0436)) + ".txt";  // 264 bytes
  const QString emoji = QString::fromUtf8("😀").repeated(80) + ".pdf";
  const QString longExtension = "a." + QString(300, QLatin1Char('x'));
  for (const QString& suggested : {cyrillic, emoji, longExtension}) {
    const QString name = plugins::qt::safeDownloadName(suggested);
    const QByteArray inProgress = (name + " (9999).part.download").toUtf8();
    EXPECT_LE(inProgress.size(), 255) << suggested.toStdString();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name) << "a character was cut in half";
  }
  EXPECT_TRUE(plugins::qt::safeDownloadName(cyrillic).endsWith(".txt"));
  EXPECT_TRUE(plugins::qt::safeDownloadName(emoji).endsWith(".pdf"));
  // The whole name fits an existing folder as a real file.
  QTemporaryDir folder;
  const QString name = plugins::qt::uniqueDownloadName(folder.path(), cyrillic);
  QFile f(QDir(folder.path()).filePath(name + " (9999).part.download"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
}

}  // namespace
