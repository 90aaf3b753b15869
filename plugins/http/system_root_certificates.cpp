#include "plugins/http/system_root_certificates.h"

#include <QDir>
#include <QDirIterator>
#include <QtNetwork/private/qsslsocket_p.h>

namespace plugins {

bool holdsHashedRootCertificates(const QList<QByteArray>& folders) {
  static const QStringList hashLink{QStringLiteral("[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f].[0-9]")};
  for (const QByteArray& folder : folders) {
    // QDir::Files follows a link to what it names: a link to a file counts,
    // a dangling one does not.
    QDirIterator links(QString::fromLocal8Bit(folder), hashLink, QDir::Files);
    if (links.hasNext()) return true;
  }
  return false;
}

void lookUpSystemRootsOnDemand() {
  // Qt has no public switch for this; its TLS back end reads this private
  // one (exported by Qt 6.4 and 6.8 alike) once, at its first use.
  static const bool once = [] {
    if (!QSslSocketPrivate::rootCertOnDemandLoadingSupported() &&
        holdsHashedRootCertificates(QSslSocketPrivate::unixRootCertDirectories()))
      QSslSocketPrivate::setRootCertOnDemandLoadingSupported(true);
    return true;
  }();
  Q_UNUSED(once);
}

}  // namespace plugins
