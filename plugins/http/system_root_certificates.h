#pragma once
// How the HTTP client trusts the system's root certificates: looked up in the
// system's hashed certificate folder when a server's chain needs one, rather
// than every certificate read into memory at the first TLS connection.

#include <QByteArray>
#include <QList>

namespace plugins {

// Whether any of these folders holds an OpenSSL hash link ("5ad8a5d6.0")
// that leads to a file. Debian's links lead to files elsewhere, which is the
// case Qt 6.8 misses: it looks at the links themselves and sees no file.
bool holdsHashedRootCertificates(const QList<QByteArray>& folders);

// Before the first TLS connection: where the system's folders are hashed,
// Qt's TLS looks roots up there on demand, as it does itself where it sees the
// links. Without it, Qt 6.8 parses every system certificate (about 300 on
// Debian, 3 MB of heap) and keeps them for the life of the process, for a
// check that runs once a day.
void lookUpSystemRootsOnDemand();

}  // namespace plugins
