#pragma once

// Unsigned files of the signable kinds, made by the tests: small PE images
// (32 and 64 bit) from a writer of our own or the MinGW cross compiler when
// it is installed, cabinets from gcab, catalogs (a SignedData without signers
// over a certificate trust list) and scripts.

#include <QByteArray>
#include <QString>

namespace codefiles {

enum class PeBits { Pe32, Pe32Plus };

// A PE image with one code section of codeSize bytes (a pattern, not
// zeros), its checksum field left 0.
QByteArray WritePeImage(PeBits bits, qsizetype codeSize = 0x400);

// The cross compiler for bits, or an empty string when it is not installed.
QString MingwCompiler(PeBits bits);
// Compiles a small C program into outputFile; false (with the reason in
// error) when the compiler fails.
bool CompileWithMingw(PeBits bits, const QString& outputFile, QString& error);

// A cabinet with two small files made by gcab in folder; empty when gcab is
// missing or fails.
QByteArray MakeCabinet(const QString& folder);

// An unsigned catalog listing one member digest.
QByteArray WriteCatalog();

// A VBScript of a few lines, CR LF, with non-ASCII text in it.
QByteArray WriteScript();

}  // namespace codefiles
