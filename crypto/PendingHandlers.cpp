// Hashing and encryption commands whose handlers are not built yet: each is
// connected already and does nothing.

#include "Unit1.h"

void TForm1::CalcularClick() {}
void TForm1::CriptografarArquivoClick() {}
void TForm1::DescriptografarArquivoClick() {}
void TForm1::CriarEnvelopeClick() {}
void TForm1::AbrirEnvelopeClick() {}
