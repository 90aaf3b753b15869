/*
 * Prints Qt strings in quotes, and lists with one item a line.
 */
#pragma once
// Readable GoogleTest output for Qt strings.

#include <QDebug>
#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds these by argument-dependent lookup, so they must sit in Qt's namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "[\n";
  for (const QString& s : list) *os << "  \"" << s.toStdString() << "\"\n";
  *os << "]";
}
QT_END_NAMESPACE
