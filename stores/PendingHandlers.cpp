// Store commands whose handlers are not built yet: each is connected already
// and does nothing.

#include "Unit1.h"

void TForm1::btnImportarClick() {}
void TForm1::btnExportarClick() {}
void TForm1::btnRemoverClick() {}
void TForm1::ExportarRepositrioDeCertificadosClick() {}
