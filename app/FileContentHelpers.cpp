// Whole files between the disk and the service: read under a lock that keeps
// writers out, written whole through the service's one writer. The
// content string holds one character per byte, so reading, widening and
// narrowing give back every byte of every file.

#include "Unit1.h"

#include "Dialogs.h"
#include "ExclusiveRead.h"
#include "WholeFileWriter.h"

using certservice::CertServiceError;
using certservice::ErrorKind;
using certservice::FileAccess;
using certservice::TDinByteArray;
using certservice::WriteWholeFile;

bool TForm1::LerArquivoComoTexto(const QString& fileName, certservice::ContentString& text) {
    text = {};
    try {
        text = commands::OpenContentExclusively(fileName);
    } catch (const CertServiceError& failure) {
        dialogs_.ShowError(failure.message());
        return false;
    }
    return true;
}

bool TForm1::LerArquivoComoBytes(const QString& fileName, TDinByteArray& Bytes) {
    Bytes.clear();
    try {
        Bytes = commands::ReadWholeFileExclusively(fileName);
    } catch (const CertServiceError& failure) {
        dialogs_.ShowError(failure.message());
        return false;
    }
    return true;
}

void TForm1::SalvarBytes(const QString& fileName, const TDinByteArray& Bytes) {
    WriteWholeFile(fileName, Bytes, FileAccess::Usual);
}

void TForm1::GravarTexto(const QString& fileName, const QString& text) {
    // Narrowed one character to one byte; a character with no byte would be
    // written as something else, so the file is refused instead.
    for (const QChar character : text) {
        if (character.unicode() > 0xFF) {
            throw CertServiceError(ErrorKind::Output, QStringLiteral("O texto a gravar em \"%1\" tem o caractere \"%2\", que não cabe "
                                                  "num byte; o arquivo não foi gravado.")
                                       .arg(fileName, QString(character)));
        }
    }
    WriteWholeFile(fileName, text.toLatin1(), FileAccess::Usual);
}

void TForm1::GravarTexto(const QString& fileName, const certservice::ContentString& text,
                         FileAccess access) {
    WriteWholeFile(fileName, text, access);
}
