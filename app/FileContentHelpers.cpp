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

bool TForm1::LerArquivoComoTexto(const QString& NomeDoArquivo, certservice::ContentString& Texto) {
    Texto = {};
    try {
        Texto = commands::OpenContentExclusively(NomeDoArquivo);
    } catch (const CertServiceError& falha) {
        dialogs_.ShowError(falha.message());
        return false;
    }
    return true;
}

bool TForm1::LerArquivoComoBytes(const QString& NomeDoArquivo, TDinByteArray& Bytes) {
    Bytes.clear();
    try {
        Bytes = commands::ReadWholeFileExclusively(NomeDoArquivo);
    } catch (const CertServiceError& falha) {
        dialogs_.ShowError(falha.message());
        return false;
    }
    return true;
}

void TForm1::SalvarBytes(const QString& NomeDoArquivo, const TDinByteArray& Bytes) {
    WriteWholeFile(NomeDoArquivo, Bytes, FileAccess::Usual);
}

void TForm1::GravarTexto(const QString& NomeDoArquivo, const QString& Texto) {
    // Narrowed one character to one byte; a character with no byte would be
    // written as something else, so the file is refused instead.
    for (const QChar caractere : Texto) {
        if (caractere.unicode() > 0xFF) {
            throw CertServiceError(ErrorKind::Output, QStringLiteral("O texto a gravar em \"%1\" tem o caractere \"%2\", que não cabe "
                                                  "num byte; o arquivo não foi gravado.")
                                       .arg(NomeDoArquivo, QString(caractere)));
        }
    }
    WriteWholeFile(NomeDoArquivo, Texto.toLatin1(), FileAccess::Usual);
}

void TForm1::GravarTexto(const QString& NomeDoArquivo, const certservice::ContentString& Texto,
                         FileAccess acesso) {
    WriteWholeFile(NomeDoArquivo, Texto, acesso);
}
