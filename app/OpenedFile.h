#pragma once

// Files the program is started with ("chancela FILE", a file manager's
// "open with"): each is opened as the window's own command for its kind
// would open it, found from its content. A failure is an error box naming
// the file, and the window stays open.

#include "CertificateFile.h"

#include <QByteArray>
#include <QStringList>

class Dialogs;
class TForm1;

// What the file is opened as. Its content decides; its name only breaks the
// one tie content leaves: a signed message carries certificates too, and one
// named as a certificate bundle (.p7b, .p7c) is opened for them.
certservice::FileContentKind KindOfOpenedFile(const QString& fileName, const QByteArray& bytes);

// Opens one file: a certificate shows its certificate dialog, a signed
// message is verified, a PFX, a PKCS #7 bundle or a serialized store is
// offered for import, an envelope or an encrypted file is opened to a file
// the user picks (known by its first fields, so a large one is never read
// whole). Reports its own failure through dialogs; never throws.
void OpenFile(TForm1& form, Dialogs& dialogs, const QString& fileName);

// The files named by the program's arguments (Qt's own options already
// taken out by QApplication): every argument after the program's name,
// those after "--" too.
QStringList FilesToOpen(const QStringList& arguments);

// Opens each of them in turn once the event loop runs, so the window is up
// first; none leaves the window as it starts.
void OpenFilesWhenShown(TForm1& form, Dialogs& dialogs, const QStringList& fileNames);
