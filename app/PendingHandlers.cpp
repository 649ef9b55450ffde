// Commands whose handlers are not built yet: each is connected already and
// does nothing. A handler moves to its subsystem's folder when it is built.

#include "Unit1.h"

void TForm1::btnImportarClick() {}
void TForm1::btnExportarClick() {}
void TForm1::btnRemoverClick() {}
void TForm1::ExportarRepositrioDeCertificadosClick() {}

void TForm1::AssinarDocumentoClick() {}
void TForm1::CoAssinarDocumentoClick() {}
void TForm1::VerificarsAssinaturaDeDocumentoClick() {}
void TForm1::AssinarCodigoClick() {}
void TForm1::VerificarsAssinaturaDeCodigoClick() {}

void TForm1::CalcularClick() {}
void TForm1::CriptografarArquivoClick() {}
void TForm1::DescriptografarArquivoClick() {}
void TForm1::CriarEnvelopeClick() {}
void TForm1::AbrirEnvelopeClick() {}
