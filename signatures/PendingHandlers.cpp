// Signature commands whose handlers are not built yet: each is connected
// already and does nothing.

#include "Unit1.h"

void TForm1::AssinarCodigoClick() {}
void TForm1::VerificarsAssinaturaDeCodigoClick() {}
